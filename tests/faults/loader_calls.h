#pragma once
// What lets a test that runs a program under strace hold for a program
// linked dynamically: the loader maps the program's libraries with system
// calls of its own (openat, read, pread64, newfstatat, mmap, close, ...)
// before the program's first step, where a static program makes none.
// A fault injected at the n-th call of a kind must count from the
// program's own calls, and a trace of the program's calls must not show
// the loader's.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestav::testing {

// How often the loader calls each system call before `program` starts,
// by name: the calls of a run of `program --version` under `strace` before
// the first munmap, which is the loader's unmapping of its cache of library
// paths, its last step before the C library starts. Nothing when the run
// shows no such munmap. Found once for each program.
std::optional<std::map<std::string, unsigned>> loaderCalls(const std::filesystem::path& strace,
                                                           const std::filesystem::path& program);

// strace's arguments for a program linked dynamically.
struct PastTheLoader {
    std::vector<std::string> arguments;
    // The file of -o that a trace goes to, which dropLoaderCalls cleans.
    std::optional<std::filesystem::path> log;
    // munmap was added to the traced calls to show where the loader ends.
    bool tracesUnmapsToo = false;
};

// `straceArguments` with each injection's count (when=) moved on past the
// loader's calls of that kind, a rule for calls the loader makes in
// different numbers split into one rule per call, and munmap added to a
// trace that goes to a file. An injection under -P is left as it is: it
// meets only the calls on that path, which the loader never makes.
PastTheLoader pastTheLoader(std::vector<std::string> straceArguments,
                            const std::map<std::string, unsigned>& loader);

// Takes out of a trace what the loader did: every call after the first
// (the program's execve) up to the first munmap, and, when they were added
// only to find it, the munmap calls.
void dropLoaderCalls(const PastTheLoader& traced);

// The name of the system call on a line of strace's output, after the
// process number that -f may put in front; empty for a line of another kind.
std::string callNameOf(const std::string& line);

}  // namespace kestav::testing
