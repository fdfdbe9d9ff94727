// Named pipes and FUSE mounts, where whoever holds the other end (of the
// pipe, or of the mount's connection) can stall a root run or take what it
// writes. Root's own pipes that others may open are refused at once; those
// only root may open keep working. On a FUSE mount of another user nothing
// the daemon says about owners is believed, and a daemon that never
// answers never holds a run.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fuse_mount.h"
#include "real_runs.h"
#include "trust_fixture.h"

namespace kestav::testing {
namespace {

namespace fs = std::filesystem;

// A refusal comes at once; a run still going after this has waited.
constexpr std::chrono::seconds NoWait{5};

// A process of root's that opens `fifo` for writing (waiting for a
// reader), writes `bytes` and closes it.
class FifoWriter {
public:
    FifoWriter(const fs::path& fifo, const Bytes& bytes) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (fd < 0) ::_exit(1);
            const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            ::_exit(written == static_cast<ssize_t>(bytes.size()) ? 0 : 1);
        }
    }
    ~FifoWriter() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

private:
    pid_t pid_ = -1;
};

// Drains `fifo` on a thread of its own, from before the run starts until
// received() is called after it.
class FifoReader {
public:
    explicit FifoReader(const fs::path& fifo)
        : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { drain(); }) {}
    ~FifoReader() { received(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    bool opened() const { return fd_ >= 0; }
    const Bytes& received() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return bytes_;
    }

private:
    void drain() {
        while (fd_ >= 0) {
            const bool last = done_;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(fd_, buffer, sizeof buffer);
                if (n > 0) {
                    bytes_.insert(bytes_.end(), buffer, buffer + n);
                    continue;
                }
            }
            if (last) return;
        }
    }

    int fd_;
    std::atomic<bool> done_{false};
    Bytes bytes_;
    std::thread thread_;
};

class TrustFifo : public TrustFixture {
protected:
    void makeFifo(const fs::path& path, mode_t mode) {
        ASSERT_EQ(::mkfifo(path.c_str(), mode), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
};

// Root's 0644 pipe as the list file, which the other user opened for
// reading (while the job's directory was still open to it) and never
// reads: with a list bigger than any pipe holds, the open fails at once
// with "37"; the small entry of KESTAV0 is not handed to that reader
// either. As the scan file, root's 0644 pipe is refused with the report
// even with a writer: a reader of the other user's could take records.
TEST_F(TrustFifo, PipesThatOthersMayOpenAreRefusedAtOnce) {
    const Bytes scan = scanFile(1500);
    ASSERT_GT(listFileFor(scan).size(), 136u * 1024);
    writeBytes(job / "flistabc.wrk", scan);
    makeFifo(job / "kestavl.abc", 0644);
    int opened[2];
    ASSERT_EQ(::pipe(opened), 0);
    const std::string fifo = (job / "kestavl.abc").string();
    const OtherUserProcess holder(Attacker, [&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        const char said = fd >= 0 ? 'y' : 'n';
        (void)!::write(opened[1], &said, 1);
        for (;;) ::pause();
    });
    char said = 0;
    ASSERT_EQ(::read(opened[0], &said, 1), 1);
    ::close(opened[0]);
    ::close(opened[1]);
    ASSERT_EQ(said, 'y') << "the other user could not open root's 0644 pipe";
    fs::permissions(job, fs::perms(0700));

    EXPECT_TRUE(fatalFileReport(run(listBuilderProgram(), {"ABC"}, job, NoWait), "37",
                                "kestavl.abc", "KESTAV1"));
    EXPECT_TRUE(fatalFileReport(run(entryWriterProgram(), {"ABC", "hi"}, job, NoWait), "37",
                                "kestavl.abc", "KESTAV0"));

    fs::remove(job / "kestavl.abc");
    fs::remove(job / "flistabc.wrk");
    makeFifo(job / "flistabc.wrk", 0644);
    const FifoWriter writer(job / "flistabc.wrk", scanFile(3));
    EXPECT_TRUE(scanSideRefusal(run(listBuilderProgram(), {"ABC"}, job, NoWait), "flistabc.wrk"));
    EXPECT_FALSE(fs::exists(job / "kestavl.abc"));
}

// Root's 0600 pipes in its private directory serve as before: the reader
// of the list gets every byte, the scan file's writer is read to the end.
TEST_F(TrustFifo, PipesOnlyRootMayOpenStillServe) {
    fs::permissions(job, fs::perms(0700));
    const Bytes scan = scanFile(200);  // more than a pipe holds
    writeBytes(job / "flistabc.wrk", scan);
    makeFifo(job / "kestavl.abc", 0600);
    {
        FifoReader reader(job / "kestavl.abc");
        ASSERT_TRUE(reader.opened());
        const RunResult listed = listBuilderIn(job);
        EXPECT_TRUE(quietRun(listed, 200));
        EXPECT_TRUE(sameBytes(reader.received(), listFileFor(scan)));
    }
    fs::remove(job / "kestavl.abc");
    fs::remove(job / "flistabc.wrk");
    makeFifo(job / "flistabc.wrk", 0600);
    const FifoWriter writer(job / "flistabc.wrk", scanFile(3));
    EXPECT_TRUE(quietRun(listBuilderIn(job), 3));
    EXPECT_EQ(readBytes(job / "kestavl.abc"), listFileFor(scanFile(3)));
}

// The FUSE cases: the test file system mounted by the other user.
class TrustOnFuse : public TrustFixture {
protected:
    void SetUp() override {
        TrustFixture::SetUp();
        if (IsSkipped()) return;
        const std::string why = whyNoFuse();
        if (!why.empty()) GTEST_SKIP() << why;
        writeBytes(elsewhere / "victim", OldList);
    }

    // The test file system over the new directory `mountpoint`, checked to
    // be the other user's mount; null (and the test skipped or failed)
    // when it is not.
    std::unique_ptr<FuseMount> mount(FuseMount::Mode mode, const fs::path& mountpoint) {
        fs::create_directories(mountpoint);
        auto made =
            std::make_unique<FuseMount>(mode, mountpoint, anotherUser().uid, elsewhere / "victim");
        if (!made->failure().empty()) {
            ADD_FAILURE() << made->failure();
            return nullptr;
        }
        const std::string options = made->superOptions();
        if (options.find("user_id=" + std::to_string(anotherUser().uid) + ",") ==
            std::string::npos) {
            ADD_FAILURE() << "not the other user's mount: " << options;
            return nullptr;
        }
        return made;
    }
};

// A mount whose daemon says that everything is root's: its link to the
// victim, reached through the mount as a directory of the DOS path or
// with the mount as the current directory, is refused with "37" and the
// victim is not written.
TEST_F(TrustOnFuse, AMountThatSaysAllIsRootsIsNotBelieved) {
    const struct {
        const char* what;
        fs::path mountpoint;
        fs::path runIn;
        std::string key;
        const char* spelled;
    } cases[] = {
        {"a directory of the path", job / "kestavl.a", job, "A\\B", "kestavl.a/b"},
        {"the current directory", dir / "liar", dir / "liar", "ABC", "kestavl.abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(elsewhere / "victim", OldList);
        const auto liar = mount(FuseMount::Mode::Liar, c.mountpoint);
        if (!liar) continue;
        const FuseMount::Run ran =
            liar->run(childOptions(entryWriterProgram(), {c.key, "x"}, c.runIn), NoWait);
        EXPECT_FALSE(ran.hung) << "the run waited on the mount";
        EXPECT_TRUE(fatalFileReport(ran.result, "37", c.spelled, "KESTAV0"));
        EXPECT_EQ(readBytes(elsewhere / "victim"), OldList);
    }
}

// A mount whose daemon answers nothing after INIT: each program whose path
// leads into it ends within seconds with its refusal, never waiting on the
// daemon (a request once taken by the daemon cannot be ended by a signal).
TEST_F(TrustOnFuse, AMountThatNeverAnswersHoldsNoRun) {
    const struct {
        const char* what;
        fs::path program;
        std::vector<std::string> arguments;
        const char* mountpoint;
        std::function<::testing::AssertionResult(const RunResult&)> refused;
    } cases[] = {
        {"KESTAV0, the list's directory",
         entryWriterProgram(),
         {"A\\B", "hi"},
         "kestavl.a",
         [](const RunResult& r) { return fatalFileReport(r, "37", "kestavl.a/b", "KESTAV0"); }},
        {"KESTAV1, the scan file's directory",
         listBuilderProgram(),
         {"A\\B"},
         "flista",
         [](const RunResult& r) { return scanSideRefusal(r, "flista/b.wrk"); }},
        {"kestavshow, its argument's directory",
         listShowProgram(),
         {"kestavl.a/b"},
         "kestavl.a",
         [](const RunResult& r) {
             if (r.exitStatus > 0 && r.standardOutput.empty() && !r.standardError.empty())
                 return ::testing::AssertionSuccess();
             return ::testing::AssertionFailure()
                    << "exit status " << r.exitStatus << ", standard output \"" << r.standardOutput
                    << "\", standard error \"" << r.standardError << "\"";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto mute = mount(FuseMount::Mode::Mute, job / c.mountpoint);
        if (!mute) continue;
        const FuseMount::Run ran = mute->run(childOptions(c.program, c.arguments, job), NoWait);
        EXPECT_FALSE(ran.hung) << "the run waited on the daemon until it was killed";
        EXPECT_TRUE(c.refused(ran.result));
    }
}

}  // namespace
}  // namespace kestav::testing
