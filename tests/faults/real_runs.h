#pragma once
// What the tests of the built programs under real conditions share: the
// programs, scan files and the lists they give, runs as child processes,
// the two ways a run may end, and a scratch directory for each test.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "fake_program_run.h"

namespace faults {

extern const std::filesystem::path ListBuilderProgram;  // KESTAV1
extern const std::filesystem::path EntryWriterProgram;  // KESTAV0

Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const Bytes& bytes);

// A scan file of `matches` matching records, each followed by one that
// does not match.
Bytes scanFile(std::size_t matches);
// The list file KESTAV1 writes for `scan`.
Bytes listFor(const Bytes& scan);
// The list file KESTAV0 writes for the command tail `tail`.
Bytes entryFor(const std::string& tail);

inline const Bytes OldList = bytesOf("old list\r\x1a");

posix::ChildResult finished(posix::Child& child, std::chrono::milliseconds timeout = std::chrono::seconds(60));
posix::ChildResult runChild(const posix::ChildOptions& options,
                            std::chrono::milliseconds timeout = std::chrono::seconds(60));
posix::ChildOptions childOptions(const std::filesystem::path& program, std::vector<std::string> arguments,
                                 const std::filesystem::path& directory,
                                 std::optional<std::uint64_t> fileSizeLimit = {});

// A run that ended with `status` and printed nothing.
::testing::AssertionResult quiet(const posix::ChildResult& run, int status);
// Exit status 99 and exactly the two lines of the report of a file
// operation that gave `status`; the file's name is checked when given.
::testing::AssertionResult fatalReport(const posix::ChildResult& run, const std::string& status,
                                       const std::string& file, const std::string& program);
// The four hexadecimal digits of the location line of such a report.
std::string reportOffset(const posix::ChildResult& run);

class RealFault : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    posix::ChildResult listBuilder(const std::vector<std::string>& args,
                                   std::optional<std::uint64_t> limit = {}) const {
        return runChild(childOptions(ListBuilderProgram, args, dir, limit));
    }
    posix::ChildResult entryWriter(const std::vector<std::string>& args,
                                   std::optional<std::uint64_t> limit = {}) const {
        return runChild(childOptions(EntryWriterProgram, args, dir, limit));
    }

    // Mounts a tmpfs of `bytes` over the test directory; false when this
    // process may not or cannot.
    bool mountTmpfs(std::size_t bytes);

    std::filesystem::path dir;
    bool mounted = false;
};

}  // namespace faults
