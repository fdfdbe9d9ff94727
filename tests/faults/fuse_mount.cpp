#include "fuse_mount.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kestav::testing {

namespace fs = std::filesystem;

namespace {

// The test file system's program, when the build has it.
#ifdef KESTAV_FUSE_TEST_FS
constexpr const char* TestFileSystem = KESTAV_FUSE_TEST_FS;
#else
constexpr const char* TestFileSystem = nullptr;
#endif

// Everything `fd` gives until its end or `limit`.
std::string readAll(int fd, std::chrono::milliseconds limit, std::string_view until = {}) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (!until.empty() && text.find(until) != std::string::npos) return text;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return text;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return text;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::string whyNoFuse() {
    if (TestFileSystem == nullptr) {
        return "libfuse3 (libfuse3-dev and pkg-config) was not found when the tests were built, "
               "so the test file system was not built";
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "there is no usable /dev/fuse here";
    if (::access("/usr/bin/fusermount3", X_OK) != 0 && ::access("/bin/fusermount3", X_OK) != 0)
        return "fusermount3 (package fuse3) is not installed";
    return "";
}

FuseMount::FuseMount(Mode mode, const fs::path& mountpoint, uid_t user, const fs::path& target)
    : mountpoint_(mountpoint) {
    failure_ = whyNoFuse();
    if (!failure_.empty()) return;
    std::vector<std::string> words{TestFileSystem, mode == Mode::Liar ? "liar" : "mute",
                                   mountpoint.string(), std::to_string(user), target.string()};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        failure_ = "pipe2 failed";
        return;
    }
    daemon_ = ::fork();
    if (daemon_ == 0) {
        if (::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    const std::string said = readAll(out[0], std::chrono::seconds(10), "ready\n");
    ::close(out[0]);
    if (daemon_ < 0 || said.find("ready\n") == std::string::npos) {
        if (daemon_ > 0) ::kill(daemon_, SIGKILL);
        failure_ =
            "the test file system did not mount: " + readAll(err[0], std::chrono::seconds(2));
    }
    ::close(err[0]);
    if (!failure_.empty()) tearDown();
}

FuseMount::~FuseMount() { tearDown(); }

void FuseMount::tearDown() {
    if (daemon_ > 0) {
        // The connection ends with the daemon: every waiting request fails.
        ::kill(daemon_, SIGKILL);
        while (::waitpid(daemon_, nullptr, 0) < 0 && errno == EINTR) {}
        daemon_ = -1;
        ::umount2(mountpoint_.c_str(), MNT_DETACH);
    }
}

std::string FuseMount::superOptions() const {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    const std::string point = mountpoint_.string();
    std::string found;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, at;
        fields >> id >> parent >> device >> root >> at;
        if (at != point) continue;
        // The fields after " - " are the type, the source and the options.
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream rest(line.substr(dash + 3));
        std::string type, source, options;
        rest >> type >> source >> options;
        found = options;  // the last mount over the point is the one seen
    }
    return found;
}

FuseMount::Run FuseMount::run(const ChildOptions& options, std::chrono::milliseconds limit) {
    Run outcome;
    std::mutex lock;
    std::condition_variable ended;
    bool over = false;
    const pid_t daemon = daemon_;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> held(lock);
        if (!ended.wait_for(held, limit, [&] { return over; })) {
            outcome.hung = true;
            if (daemon > 0) ::kill(daemon, SIGKILL);
        }
    });
    try {
        Child child(options);
        outcome.result = child.finish(limit + std::chrono::seconds(20));
    } catch (const std::exception& e) {
        // Not started (no working directory there, say): the test says so.
        outcome.result.standardError = std::string("not started: ") + e.what();
    }
    {
        const std::lock_guard<std::mutex> held(lock);
        over = true;
    }
    ended.notify_one();
    watchdog.join();
    return outcome;
}

}  // namespace kestav::testing
