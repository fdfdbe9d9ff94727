/*
 * Builds scan files of known content and runs the programs under test as child processes, handing
 * back their exit status and standard error. A run goes from childOptions through runChild to
 * finished, which strips the lines a coverage build adds, so tests compare only the program's own
 * output. underStrace rewrites the options to put strace in front and then takes the same path.
 * The fixture's mounted flag links mountTmpfs to TearDown, which unmounts only what was mounted.
 */
#include "real_runs.h"

#include <sys/mount.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "list_file_oracle.h"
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
// say so on standard error when a limit of the test stops them: those
// lines are the build's, not the program's.
RunResult withoutBuildNoise(RunResult run) {
#ifdef KESTAV_COVERAGE_BUILD
    std::string kept;
    std::size_t at = 0;
    while (at < run.standardError.size()) {
        std::size_t end = run.standardError.find('\n', at);
        // The end takes in the newline, so kept lines stay byte for byte; a last line without one
        // runs to the end of the text.
        end = end == std::string::npos ? run.standardError.size() : end + 1;
        const std::string line = run.standardError.substr(at, end - at);
        if (line.rfind("libgcov profiling error:", 0) != 0) kept += line;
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

std::optional<RunResult> underStrace(ChildOptions options, std::vector<std::string> straceArguments,
                                     std::chrono::milliseconds timeout) {
#ifndef KESTAV_STATIC_PROGRAMS_BUILD
    return std::nullopt;
#endif
    if (!programEmulator().empty()) return std::nullopt;
    std::optional<std::filesystem::path> strace;
    for (const char* candidate : {"/usr/bin/strace", "/bin/strace"}) {
        if (::access(candidate, X_OK) == 0) {
            strace = candidate;
            break;
        }
    }
    if (!strace) return std::nullopt;
    // The traced program and its own arguments must follow strace's: {"-f"} with program P and
    // {"ABC"} becomes strace -f P ABC. This has to be done before options.program is overwritten
    // below.
    straceArguments.push_back(options.program.string());
    straceArguments.insert(straceArguments.end(), options.arguments.begin(),
                           options.arguments.end());
    options.program = *strace;
    options.arguments = std::move(straceArguments);
    return runChild(options, timeout);
}

std::string whyNotTraced() {
    if (!programEmulator().empty()) {
        return "the programs run under qemu-user: strace would see the emulator's own "
               "system calls among the program's, and inject its faults into them too";
    }
    return "needs strace and statically linked programs";
}

// Single quotes keep the shell from splitting or expanding a path; no word may itself contain one.
// An emulator E and program /t/p give 'E' '/t/p'.
std::string shellWordsOf(const std::filesystem::path& program) {
    std::string words;
    for (const std::string& word : programEmulator()) words += "'" + word + "' ";
    return words + "'" + program.string() + "'";
}

}  // namespace kestav::testing
