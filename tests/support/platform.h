#pragma once
// What the tests of the built programs need from the operating system, kept
// behind one narrow interface so that the test cases themselves stay free
// of system calls: a scratch directory, a run of a program with a command
// tail, a read-only file and a link to the null device. Each platform
// supplies these in a file of its own.

#include <filesystem>
#include <string_view>

#include "run_result.h"

namespace kestav::testing {

// How the built programs end a line on the console (kestavshow's listing
// and messages): CR LF on Windows, LF elsewhere.
#ifdef _WIN32
inline constexpr std::string_view ConsoleLineEnd = "\r\n";
#else
inline constexpr std::string_view ConsoleLineEnd = "\n";
#endif

// A fresh, empty directory in the system's temporary directory, removed
// with everything in it when the object goes away.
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
RunResult runBuiltProgram(const std::filesystem::path& program,
                          const std::filesystem::path& workingDirectory, std::string_view tail);

// Makes an existing regular file read-only.
void makeReadOnly(const std::filesystem::path& file);

// Makes `link` a name for the system's null device.
void linkToNullDevice(const std::filesystem::path& link);

}  // namespace kestav::testing
