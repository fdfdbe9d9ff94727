#pragma once
// What the end-to-end tests need from the operating system, kept behind one
// narrow interface so that the test cases themselves stay free of system
// calls. Each platform supplies its own implementation of these functions.

#include <filesystem>
#include <string>
#include <string_view>

namespace e2e {

// A fresh, empty directory that is removed with everything in it when the
// object goes away.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct RunResult {
    // The process exit status, 0 to 255; -1 when the process did not end by
    // exiting (killed by a signal, for instance).
    int exitStatus = -1;
    std::string standardOutput;
    std::string standardError;
};

// Runs `program` in `workingDirectory` with the command-line tail `tail`:
// the raw text that follows the program name, its separating blank first,
// exactly as the program is to see it (empty for no tail). Standard input is
// empty; standard output and standard error are captured.
//
// Where a platform hands a program its arguments as separate words, the tail
// is split into those words at each single blank, so that a program joining
// its arguments with single blanks rebuilds the same tail (two blanks in a
// row become an empty word). Such a tail must therefore begin with a blank
// and cannot hold a NUL byte.
RunResult runProgram(const std::filesystem::path& program,
                     const std::filesystem::path& workingDirectory, std::string_view tail);

// Makes an existing regular file read-only.
void makeReadOnly(const std::filesystem::path& file);

// Makes `link` a name for the system's null device.
void linkToNullDevice(const std::filesystem::path& link);

}  // namespace e2e
