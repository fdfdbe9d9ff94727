#pragma once
// Runs a built program as a child process on a POSIX system, with the
// limits and surroundings a test puts on it, and collects how it ended.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "run_result.h"

namespace kestav::testing {

// Where the child's standard error goes.
enum class ErrorSink { Captured, FullDevice, Closed };
// Where the child's standard output goes: captured, a pipe whose reader
// has gone already, or /dev/full, which takes no byte.
enum class OutputSink { Captured, ReaderGone, FullDevice };

struct ChildOptions {
    // A program of this build (one under its binary directory) runs through
    // the build's emulator when the build is for another machine.
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::filesystem::path workingDirectory;          // the test's own when empty
    std::optional<std::uint64_t> fileSizeLimit;      // RLIMIT_FSIZE, in bytes
    std::optional<std::uint64_t> openFileLimit;      // RLIMIT_NOFILE
    std::optional<std::uint64_t> addressSpaceLimit;  // RLIMIT_AS, in bytes
    ErrorSink standardError = ErrorSink::Captured;
    bool standardInputClosed = false;  // empty /dev/null input when false
    OutputSink standardOutput = OutputSink::Captured;
    // The child's whole environment, "NAME=value" each; the test's own
    // when not given.
    std::optional<std::vector<std::string>> environment;
    // Takes from the child root's power to open any file whatever its mode
    // (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so that a test run as root
    // sees file modes as any other user does. A child that cannot give them
    // up ends with CannotDropOverride before the program starts.
    bool withoutAccessOverride = false;
};

inline constexpr int CannotDropOverride = 125;

// The emulator, with its arguments, that runs the programs of a build for
// another machine (qemu-aarch64, say); empty when they run natively. A
// test that looks at the program's system calls from outside sees the
// emulator's instead, and says so when it skips.
const std::vector<std::string>& programEmulator();

// A started child. Standard input is empty, the outputs are captured, and
// of the test's descriptors only the three standard ones reach the program.
class Child {
public:
    explicit Child(const ChildOptions& options);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits for the end, at most `timeout`; a child still running then is
    // killed and reported as timed out. A child that could not become the
    // program (no such program, no such working directory) is a test
    // failure: std::system_error with the reason.
    RunResult finish(std::chrono::milliseconds timeout = std::chrono::seconds(60));

private:
    std::string starting_;  // "starting <program> in <directory>", for that failure
    pid_t pid_ = -1;
    int output_ = -1;
    int error_ = -1;
    int startReport_ = -1;  // the errno of a child that did not get as far as the program
};

}  // namespace kestav::testing
