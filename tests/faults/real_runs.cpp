#include "real_runs.h"

#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "list_file_oracle.h"
#include "loader_calls.h"
#include "scramble_oracle.h"

namespace kestav::testing {

namespace fs = std::filesystem;

// Each match adds two records, a .GIF path the filter takes and a .DOC path it passes over. So
// scanFile(2) holds four records, 516 bytes, with matches at the first and third.
Bytes scanFile(std::size_t matches) {
    Bytes scan;
    for (std::size_t i = 0; i < matches; ++i) {
        for (const std::string& path : {"C:\\PICS\\IMG" + std::to_string(i) + ".GIF",
                                        "C:\\DOCS\\TEXT" + std::to_string(i) + ".DOC"}) {
            const Bytes record = scanRecord(path);
            scan.insert(scan.end(), record.begin(), record.end());
        }
    }
    return scan;
}

namespace {

// A build for coverage makes the programs write their counts at exit, and
// say so on standard error when a limit of the test stops them, or when
// they run as another user who may not write the counts ("profiling:
// ...gcda:Cannot open"): those lines are the build's, not the program's.
RunResult withoutBuildNoise(RunResult run) {
#ifdef KESTAV_COVERAGE_BUILD
    std::string kept;
    std::size_t at = 0;
    while (at < run.standardError.size()) {
        std::size_t end = run.standardError.find('\n', at);
        end = end == std::string::npos ? run.standardError.size() : end + 1;
        const std::string line = run.standardError.substr(at, end - at);
        if (line.rfind("libgcov profiling error:", 0) != 0 && line.rfind("profiling:", 0) != 0)
            kept += line;
        at = end;
    }
    run.standardError = kept;
#endif
    return run;
}

}  // namespace

// Apart from runChild so that a test can start two children before it waits for either.
RunResult finished(Child& child, std::chrono::milliseconds timeout) {
    return withoutBuildNoise(child.finish(timeout));
}

RunResult runChild(const ChildOptions& options, std::chrono::milliseconds timeout) {
    Child child(options);
    return finished(child, timeout);
}

ChildOptions childOptions(const fs::path& program, std::vector<std::string> arguments,
                          const fs::path& directory, std::optional<std::uint64_t> fileSizeLimit) {
    ChildOptions o;
    o.program = program;
    o.arguments = std::move(arguments);
    o.workingDirectory = directory;
    o.fileSizeLimit = fileSizeLimit;
    return o;
}

void RealFault::SetUp() {
    std::signal(SIGPIPE, SIG_IGN);  // a pipe the program left must not end the test
}

void RealFault::TearDown() {
    // Before the scratch directory goes: it cannot be removed while mounted over.
    if (mounted) ::umount2(dir.c_str(), MNT_DETACH);
}

// The mount hides whatever dir already holds, so call this before writing files there. False means
// nothing was mounted, and the caller can skip its test.
bool RealFault::mountTmpfs(std::size_t bytes) {
    if (::geteuid() != 0) return false;
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    mounted = true;
    return true;
}

namespace {

// A sanitizer's run-time does not work under a tracer, and a coverage
// run-time writes its counts at exit with calls of its own.
#if defined(__SANITIZE_ADDRESS__) || defined(KESTAV_COVERAGE_BUILD)
constexpr bool InstrumentedPrograms = true;
#else
constexpr bool InstrumentedPrograms = false;
#endif
#ifdef KESTAV_STATIC_PROGRAMS_BUILD
constexpr bool StaticPrograms = true;
#else
constexpr bool StaticPrograms = false;
#endif

// Set when a dynamically linked program showed no end of its loader's calls.
std::atomic<bool> loaderNotFound{false};

}  // namespace

std::optional<RunResult> underStrace(ChildOptions options, std::vector<std::string> straceArguments,
                                     std::chrono::milliseconds timeout) {
    if (InstrumentedPrograms) return std::nullopt;
    if (!programEmulator().empty()) return std::nullopt;
    std::optional<std::filesystem::path> strace;
    for (const char* candidate : {"/usr/bin/strace", "/bin/strace"}) {
        if (::access(candidate, X_OK) == 0) {
            strace = candidate;
            break;
        }
    }
    if (!strace) return std::nullopt;
    // A program linked dynamically: its faults and its trace start past
    // what the loader does.
    PastTheLoader traced;
    traced.arguments = std::move(straceArguments);
    if (!StaticPrograms) {
        const auto loader = loaderCalls(*strace, options.program);
        if (!loader) {
            loaderNotFound = true;
            return std::nullopt;
        }
        traced = pastTheLoader(std::move(traced.arguments), *loader);
    }
    traced.arguments.push_back(options.program.string());
    traced.arguments.insert(traced.arguments.end(), options.arguments.begin(),
                            options.arguments.end());
    options.program = *strace;
    options.arguments = traced.arguments;
    RunResult result = runChild(options, timeout);
    dropLoaderCalls(traced);
    return result;
}

std::string whyNotTraced() {
    if (!programEmulator().empty()) {
        return "the programs run under qemu-user: strace would see the emulator's own "
               "system calls among the program's, and inject its faults into them too";
    }
    if (InstrumentedPrograms) {
        return "the programs carry a sanitizer's or a coverage run-time, whose own system calls "
               "strace would see and fail too";
    }
    if (loaderNotFound) {
        return "the loader's system calls could not be told from the program's: a run of "
               "--version under strace showed no munmap of the loader's cache";
    }
    return "needs strace";
}

// Single quotes keep the shell from splitting or expanding a path; no word may itself contain one.
// An emulator E and program /t/p give 'E' '/t/p'.
std::string shellWordsOf(const std::filesystem::path& program) {
    std::string words;
    for (const std::string& word : programEmulator()) words += "'" + word + "' ";
    return words + "'" + program.string() + "'";
}

}  // namespace kestav::testing
