#pragma once
// What the tests of the built programs under real conditions share beyond
// the test-support library: scan files and the lists they give, runs as
// child processes with the noise of a coverage build taken out, and a
// scratch directory for each test that a tmpfs can be mounted over.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "child_process.h"
#include "disk_files.h"
#include "fatal_report.h"
#include "list_file_oracle.h"
#include "platform.h"
#include "programs.h"
#include "run_checks.h"

namespace kestav::testing {

// A scan file of `matches` matching records, each followed by one that
// does not match.
Bytes scanFile(std::size_t matches);

inline const Bytes OldList = bytesOf("old list\r\x1a");

RunResult finished(Child& child, std::chrono::milliseconds timeout = std::chrono::seconds(60));
RunResult runChild(const ChildOptions& options,
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));
ChildOptions childOptions(const std::filesystem::path& program, std::vector<std::string> arguments,
                          const std::filesystem::path& directory,
                          std::optional<std::uint64_t> fileSizeLimit = {});

// Runs `options` under strace with `straceArguments` first, with
// `timeout`. For programs linked dynamically, injections count from the
// program's own calls and a trace to a file (-o) shows none of the
// loader's (loader_calls.h). Nothing when strace is not installed, when the
// programs carry a sanitizer's or a coverage run-time, or when they run
// under an emulator (see whyNotTraced).
std::optional<RunResult> underStrace(ChildOptions options, std::vector<std::string> straceArguments,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(60));
// Why underStrace gave nothing, for the test's skip.
std::string whyNotTraced();

// `program` as a word of a /bin/sh command line, quoted, with the emulator
// in front when the programs of this build run under one (a shell cannot
// start a program of another machine by itself).
std::string shellWordsOf(const std::filesystem::path& program);

class RealFault : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    RunResult listBuilder(const std::vector<std::string>& args,
                          std::optional<std::uint64_t> limit = {}) const {
        return runChild(childOptions(listBuilderProgram(), args, dir, limit));
    }
    RunResult entryWriter(const std::vector<std::string>& args,
                          std::optional<std::uint64_t> limit = {}) const {
        return runChild(childOptions(entryWriterProgram(), args, dir, limit));
    }

    // Mounts a tmpfs of `bytes` over the test directory; false when this
    // process may not or cannot.
    bool mountTmpfs(std::size_t bytes);

    TemporaryDirectory scratch;
    const std::filesystem::path dir = scratch.path();
    bool mounted = false;
};

}  // namespace kestav::testing
