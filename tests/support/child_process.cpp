#include "child_process.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace kestav::testing {
namespace {

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The programs of this build lie under its binary directory; those of
// the build machine (a shell, strace) run as they are.
bool ofThisBuild(const std::string& program) {
#if defined(KESTAV_BINARY_DIR)
    const std::string tree = KESTAV_BINARY_DIR "/";
    return program.compare(0, tree.size(), tree) == 0;
#else
    static_cast<void>(program);
    return false;
#endif
}

// Root keeps the capabilities of its bounding set across exec, so they go
// from there; the ambient set must not bring them back. Other users have no
// such power to give up.
bool dropAccessOverride() {
    if (::geteuid() != 0) return true;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) return false;
    }
    return ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) == 0 || errno == EINVAL;
}

// Closes every descriptor from 3 on but `kept`.
void closeAllBut(int kept) {
    if (kept > 3) ::close_range(3, static_cast<unsigned>(kept - 1), 0);
    if (::close_range(static_cast<unsigned>(kept + 1), ~0U, 0) != 0) {
        for (int fd = 3; fd < 4096; ++fd) {
            if (fd != kept) ::close(fd);
        }
    }
}

// In the child, between fork and exec, where only async-signal-safe calls
// may be made: sends errno to the parent through `report` and ends.
[[noreturn]] void failStart(int report) {
    const int error = errno;
    [[maybe_unused]] const ssize_t sent = ::write(report, &error, sizeof error);
    ::_exit(126);
}

}  // namespace

const std::vector<std::string>& programEmulator() {
    static const std::vector<std::string> emulator = [] {
        std::vector<std::string> words;
#if defined(KESTAV_PROGRAM_EMULATOR)
        // The emulator, then its arguments, separated by '|'.
        const std::string list = KESTAV_PROGRAM_EMULATOR;
        for (std::size_t at = 0; at <= list.size();) {
            const std::size_t end = std::min(list.find('|', at), list.size());
            if (end > at) words.push_back(list.substr(at, end - at));
            at = end + 1;
        }
#endif
        return words;
    }();
    return emulator;
}

Child::Child(const ChildOptions& options) {
    // Everything the child needs is built before the fork: after it, only
    // calls that are safe in a forked child of a threaded process are made.
    const std::string program = options.program.string();
    const std::string directory = options.workingDirectory.string();
    starting_ = "starting " + program + (directory.empty() ? std::string() : " in " + directory);
    // Without binfmt_misc the kernel cannot start a program built for
    // another machine: its emulator starts it, by the program's own path.
    std::vector<std::string> words;
    if (ofThisBuild(program)) words = programEmulator();
    const std::string started = words.empty() ? program : words.front();
    words.push_back(program);
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = options.environment.value_or(std::vector<std::string>{});
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    char* const* const environment = options.environment ? envp.data() : environ;

    int out[2];
    int err[2];
    int report[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 ||
        ::pipe2(report, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    pid_ = ::fork();
    if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (pid_ == 0) {
        const int input = ::open("/dev/null", O_RDONLY);
        if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(out[1], 1) < 0) failStart(report[1]);
        if (options.standardOutput == OutputSink::ReaderGone) {
            int gone[2];
            if (::pipe(gone) != 0 || ::dup2(gone[1], 1) < 0) failStart(report[1]);
            ::close(gone[0]);
            ::close(gone[1]);
        }
        if (options.standardOutput == OutputSink::FullDevice) {
            const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            if (full < 0 || ::dup2(full, 1) < 0) failStart(report[1]);
        }
        switch (options.standardError) {
        case ErrorSink::Captured:
            if (::dup2(err[1], 2) < 0) failStart(report[1]);
            break;
        case ErrorSink::FullDevice: {
            const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            if (full < 0 || ::dup2(full, 2) < 0) failStart(report[1]);
            break;
        }
        case ErrorSink::Closed: ::close(2); break;
        }
        if (options.standardInputClosed) ::close(0);
        // Descriptors the test runner left open would take the program's
        // file handles. The report pipe closes itself at exec.
        closeAllBut(report[1]);
        if (!directory.empty() && ::chdir(directory.c_str()) != 0) failStart(report[1]);
        if (options.fileSizeLimit) {
            const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) failStart(report[1]);
        }
        if (options.openFileLimit) {
            const rlimit limit{*options.openFileLimit, *options.openFileLimit};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) failStart(report[1]);
        }
        if (options.withoutAccessOverride && !dropAccessOverride()) ::_exit(CannotDropOverride);
        // Set last: the calls above need memory of their own.
        if (options.addressSpaceLimit) {
            const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) failStart(report[1]);
        }
        ::execve(started.c_str(), argv.data(), environment);
        failStart(report[1]);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(report[1]);
    output_ = out[0];
    error_ = err[0];
    startReport_ = report[0];
}

Child::~Child() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    closeIfOpen(output_);
    closeIfOpen(error_);
    closeIfOpen(startReport_);
}

RunResult Child::finish(std::chrono::milliseconds timeout) {
    // The report pipe ends when the child becomes the program, or brings
    // the errno of what kept it from doing so.
    int startError = 0;
    ssize_t got;
    do {
        got = ::read(startReport_, &startError, sizeof startError);
    } while (got < 0 && errno == EINTR);
    closeIfOpen(startReport_);
    if (got == static_cast<ssize_t>(sizeof startError)) {
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
        throw std::system_error(startError, std::generic_category(), starting_);
    }

    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (output_ >= 0 || error_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd fds[2] = {{output_, POLLIN, 0}, {error_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        int* targets[2] = {&output_, &error_};
        std::string* sinks[2] = {&result.standardOutput, &result.standardError};
        for (int i = 0; i < 2; ++i) {
            if (*targets[i] < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(*targets[i], buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                closeIfOpen(*targets[i]);
            }
        }
    }
    if (result.timedOut) ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
    closeIfOpen(output_);
    closeIfOpen(error_);
    if (WIFEXITED(status) && !result.timedOut) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace kestav::testing
