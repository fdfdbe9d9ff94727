// The built programs run as root against another user (see anotherUser) who can
// write into the job's directory or a directory on its way: links swapped
// while the run looks at them, links, pipes and files of that user, names
// twinned in another case, hard links, locks, a file changed under the
// run, and a standard handle closed at the start. Nothing outside the job's
// own files is ever written, no run hangs, and a refusal is never a
// success.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "real_runs.h"
#include "trust_fixture.h"

namespace kestav::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds ShortWait{10};
constexpr int SwapRuns = 300;

class TrustRule : public TrustFixture {
protected:
    static void attackerLink(const fs::path& target, const fs::path& link) {
        otherUsersLink(target, link);
    }

    // The host's calls seen or failed from outside, with the time a delayed
    // call needs.
    static std::optional<RunResult> underStrace(ChildOptions options,
                                                std::vector<std::string> straceArguments) {
        return kestav::testing::underStrace(std::move(options), std::move(straceArguments),
                                            std::chrono::seconds(30));
    }
};

// Root's own link and the attacker's link swap names for ever, in a
// directory the attacker can write (not sticky, so the swap is allowed):
// over hundreds of runs nothing outside is ever written, whether the link
// names the list file or a directory on its way. Since anyone may rename
// any entry there, no link there is followed, root's own included.
TEST_F(TrustRule, SwappedLinksNeverSendTheRunOutside) {
    makeShared(job, fs::perms(0777));
    fs::create_directory(dir / "own");
    writeBytes(dir / "own" / "list", OldList);
    writeBytes(dir / "own" / "b", OldList);
    writeBytes(elsewhere / "victim", OldList);
    const struct {
        const char* link;    // root's, to a place of its own
        fs::path ownTarget;  // where root's link leads
        fs::path evilTarget;
        std::string key;
    } cases[] = {
        {"kestavl.xyz", dir / "own" / "list", elsewhere / "victim", "XYZ"},
        {"kestavl.a", dir / "own", elsewhere, "A\\B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        fs::create_symlink(c.ownTarget, job / c.link);
        attackerLink(c.evilTarget, job / "evil");
        const std::string a = (job / c.link).string();
        const std::string b = (job / "evil").string();
        int followed = 0;
        {
            const OtherUserProcess swapper(Attacker, [&a, &b] {
                for (;;) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
            });
            for (int i = 0; i < SwapRuns; ++i) {
                const RunResult result = entryWriterIn(job, c.key);
                ASSERT_TRUE(result.exitStatus == 0 || result.exitStatus == 99)
                    << result.standardError;
                if (result.exitStatus == 0) ++followed;
            }
        }
        EXPECT_EQ(readBytes(elsewhere / "victim"), OldList);
        EXPECT_FALSE(fs::exists(elsewhere / "b"));
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
        EXPECT_EQ(followed, 0) << "runs followed a link that anyone may rename";
        EXPECT_EQ(readBytes(dir / "own" / "list"), OldList);
        EXPECT_EQ(readBytes(dir / "own" / "b"), OldList);
        fs::remove(job / "kestavl.xyz");
        fs::remove(job / "kestavl.a");
        fs::remove(job / "evil");
    }
}

// In a sticky shared directory the attacker's own scan file and the
// attacker's named pipe, which nobody writes, swap names for ever: the
// pipe met by the open after the look at the file never holds the run, and
// neither is listed: each run is refused with the report.
TEST_F(TrustRule, APipeSwappedInForTheScanFileNeverHoldsTheRun) {
    makeShared(job);
    writeBytes(job / "flistabc.wrk", scanFile(3));
    giveAway(job / "flistabc.wrk");
    ASSERT_EQ(::mkfifo((job / "pipe").c_str(), 0666), 0);
    giveAway(job / "pipe");
    const std::string a = (job / "flistabc.wrk").string();
    const std::string b = (job / "pipe").string();
    const OtherUserProcess swapper(Attacker, [&a, &b] {
        for (;;) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    });
    for (int i = 0; i < SwapRuns / 3; ++i) {
        const RunResult result =
            runChild(childOptions(listBuilderProgram(), {"ABC"}, job), std::chrono::seconds(3));
        ASSERT_FALSE(result.timedOut) << "run " << i << " waited on the attacker's pipe";
        ASSERT_TRUE(result.exitStatus == 99 && !result.standardError.empty())
            << "run " << i << ": exit status " << result.exitStatus << ", " << result.standardError;
    }
}

// The owner of a directory vouches for nothing: the attacker's directory
// (the job's own, or one on the way) and the attacker's links in it are
// refused, and a block device is never written, not even through root's
// own link.
TEST_F(TrustRule, DirectoriesAndDevicesOfOtherUsers) {
    writeBytes(elsewhere / "victim", OldList);
    giveAway(job);
    attackerLink(elsewhere / "victim", job / "kestavl.abc");
    EXPECT_TRUE(fatalFileReport(entryWriterIn(job), "37", "kestavl.abc", "KESTAV0"));

    const fs::path mine = dir / "mine";
    fs::create_directory(mine);
    fs::create_directory(mine / "kestavl.a");
    giveAway(mine / "kestavl.a");
    attackerLink(elsewhere / "victim", mine / "kestavl.a" / "b");
    EXPECT_TRUE(fatalFileReport(entryWriterIn(mine, "A\\B"), "37", "kestavl.a/b", "KESTAV0"));
    EXPECT_EQ(readBytes(elsewhere / "victim"), OldList);

    if (::mknod((elsewhere / "disk").c_str(), S_IFBLK | 0600, ::makedev(7, 250)) != 0)
        GTEST_SKIP() << "cannot make a block device here";
    fs::create_symlink(elsewhere / "disk", mine / "kestavl.abc");
    EXPECT_TRUE(fatalFileReport(entryWriterIn(mine), "37", "kestavl.abc", "KESTAV0"));
}

// The attacker's named pipe, never read or never written, neither blocks
// a run nor takes its list: the list's open fails with the report, the
// scan file's is a refusal with the report (never the quiet end of a
// missing scan file).
TEST_F(TrustRule, PipesOfOtherUsers) {
    makeShared(job);
    ASSERT_EQ(::mkfifo((job / "kestavl.big").c_str(), 0666), 0);
    giveAway(job / "kestavl.big");
    const int held = ::open((job / "kestavl.big").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    writeBytes(job / "flistbig.wrk", scanFile(600));
    EXPECT_TRUE(fatalFileReport(listBuilderIn(job, "BIG"), "37", "kestavl.big", "KESTAV1"));
    EXPECT_TRUE(fatalFileReport(entryWriterIn(job, "BIG"), "37", "kestavl.big", "KESTAV0"));
    ::close(held);

    ASSERT_EQ(::mkfifo((job / "flistabc.wrk").c_str(), 0666), 0);
    giveAway(job / "flistabc.wrk");
    EXPECT_TRUE(scanSideRefusal(listBuilderIn(job), "flistabc.wrk"));
    EXPECT_FALSE(fs::exists(job / "kestavl.abc"));
}

// On the input side the attacker's links, in a directory that anyone may
// add to, lead nowhere: not to a file the attacker may not read, not to a
// device that would hang the run. Each is a refusal with the report.
TEST_F(TrustRule, ScanFileLinksOfOtherUsers) {
    makeShared(job);
    writeBytes(elsewhere / "private", scanFile(3));
    fs::permissions(elsewhere / "private", fs::perms(0600));
    writeBytes(job / "kestavl.abc", OldList);
    for (const fs::path& target : {elsewhere / "private", fs::path("/dev/ptmx")}) {
        SCOPED_TRACE(target);
        attackerLink(target, job / "flistabc.wrk");
        EXPECT_TRUE(scanSideRefusal(listBuilderIn(job), "flistabc.wrk"));
        EXPECT_EQ(readBytes(job / "kestavl.abc"), OldList);
        fs::remove(job / "flistabc.wrk");
    }
}

// In a shared directory a name that two entries match in any case is
// never taken: the scan file's open fails (not as "no scan file", see the
// host's tests), the list's open ends with the report, and neither twin
// is written.
TEST_F(TrustRule, CaseTwinsInASharedDirectory) {
    makeShared(job);
    writeBytes(job / "FLISTABC.WRK", scanFile(3));
    writeBytes(job / "flistabc.wrk", scanFile(2));
    giveAway(job / "flistabc.wrk");
    const RunResult listed = listBuilderIn(job);
    EXPECT_NE(listed.exitStatus, 2) << "the attacker's twin was listed";
    EXPECT_FALSE(fs::exists(job / "kestavl.abc"));

    writeBytes(job / "KESTAVL.ABC", OldList);
    writeBytes(job / "kestavl.abc", OldList);
    giveAway(job / "kestavl.abc");
    fs::remove(job / "flistabc.wrk");
    EXPECT_TRUE(fatalFileReport(entryWriterIn(job), "37", "kestavl.abc", "KESTAV0"));
    EXPECT_TRUE(fatalFileReportOnAnyName(listBuilderIn(job), "37", "KESTAV1"));
    EXPECT_EQ(readBytes(job / "KESTAVL.ABC"), OldList);
    EXPECT_EQ(readBytes(job / "kestavl.abc"), OldList);

    // Not shared: the job's own twins are told apart as before.
    fs::permissions(job, fs::perms(0755));
    fs::remove(job / "kestavl.abc");
    EXPECT_TRUE(quietRun(listBuilderIn(job), 3));
}

// In a shared directory the list file is written only when it is the
// running user's or root's and has no other name: not the attacker's own
// file, not a hard link to a file elsewhere, not a hard link to root's
// symbolic link.
TEST_F(TrustRule, FilesOfOtherUsersAndSecondNames) {
    makeShared(job);
    writeBytes(job / "flistabc.wrk", scanFile(3));
    writeBytes(job / "kestavl.abc", OldList);
    giveAway(job / "kestavl.abc");
    EXPECT_TRUE(fatalFileReport(entryWriterIn(job), "37", "kestavl.abc", "KESTAV0"));
    EXPECT_TRUE(fatalFileReport(listBuilderIn(job), "37", "kestavl.abc", "KESTAV1"));
    EXPECT_EQ(readBytes(job / "kestavl.abc"), OldList);
    fs::remove(job / "kestavl.abc");

    writeBytes(elsewhere / "victim", OldList);
    fs::create_hard_link(elsewhere / "victim", job / "kestavl.abc");
    EXPECT_TRUE(fatalFileReport(entryWriterIn(job), "37", "kestavl.abc", "KESTAV0"));
    EXPECT_EQ(readBytes(elsewhere / "victim"), OldList);
    fs::remove(job / "kestavl.abc");

    fs::create_symlink(elsewhere / "victim", elsewhere / "rootlink");
    ASSERT_EQ(::linkat(AT_FDCWD, (elsewhere / "rootlink").c_str(), AT_FDCWD,
                       (job / "kestavl.abc").c_str(), 0),
              0);
    EXPECT_TRUE(fatalFileReport(entryWriterIn(job), "37", "kestavl.abc", "KESTAV0"));
    EXPECT_EQ(readBytes(elsewhere / "victim"), OldList);

    // Root's own file with one name is replaced as always.
    fs::remove(job / "kestavl.abc");
    writeBytes(job / "kestavl.abc", OldList);
    EXPECT_TRUE(quietRun(entryWriterIn(job), 0));
    EXPECT_EQ(readBytes(job / "kestavl.abc"), entryFileFor(" ABC hi"));
}

// A lock that anyone who can read the scan file can take (flock, or a read
// lock of its own) does not stop the run; a write lock, which needs a
// descriptor open for writing, holds both files.
TEST_F(TrustRule, OnlyWritersCanHoldTheFiles) {
    writeBytes(job / "flistabc.wrk", scanFile(3));
    const int reader = ::open((job / "flistabc.wrk").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_EX | LOCK_NB), 0);
    struct flock shared {};
    shared.l_type = F_RDLCK;
    ASSERT_EQ(::fcntl(reader, F_OFD_SETLK, &shared), 0);
    EXPECT_TRUE(quietRun(listBuilderIn(job), 3));
    ::close(reader);

    writeBytes(job / "kestavl.abc", OldList);
    const int writer = ::open((job / "kestavl.abc").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    struct flock exclusive {};
    exclusive.l_type = F_WRLCK;
    ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &exclusive), 0);
    const RunResult held = entryWriterIn(job);
    EXPECT_EQ(held.exitStatus, 99) << held.standardError;
    EXPECT_EQ(readBytes(job / "kestavl.abc"), OldList);
    ::close(writer);
}

// The list file is looked at, held and emptied through one descriptor: a
// file renamed over it, or bytes written to it, while the look's read is
// held up fails the open, and neither is emptied.
TEST_F(TrustRule, AFileChangedAfterTheLookIsNotEmptied) {
    writeBytes(job / "kestavl.abc", OldList);
    const Bytes foreign = bytesOf("A\x1a written by another program");
    writeBytes(job / "other", foreign);
    const std::string list = (job / "kestavl.abc").string();
    const std::string other = (job / "other").string();
    const struct {
        const char* what;
        std::function<void()> change;
        Bytes expected;
    } cases[] = {
        {"renamed over", [&] { ::rename(other.c_str(), list.c_str()); }, foreign},
        {"written to",
         [&] {
             const int fd = ::open(list.c_str(), O_WRONLY | O_APPEND);
             (void)!::write(fd, "more", 4);
             ::close(fd);
         },
         [] {
             Bytes b = OldList;
             for (const char c : std::string("more")) b.push_back(static_cast<std::uint8_t>(c));
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(job / "kestavl.abc", OldList);
        writeBytes(job / "other", foreign);
        // The look's read of the first two bytes is held up for three
        // seconds; the change comes in the middle of it.
        std::thread changer([&c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            c.change();
        });
        const std::optional<RunResult> result =
            underStrace(childOptions(entryWriterProgram(), {"ABC", "hi"}, job),
                        {"-qq", "-o", "/dev/null", "-e", "inject=pread64:delay_exit=3000000"});
        changer.join();
        if (!result) GTEST_SKIP() << whyNotTraced();
        EXPECT_EQ(result->exitStatus, 99) << result->standardError;
        EXPECT_EQ(readBytes(job / "kestavl.abc"), c.expected);
    }
}

// A list file that reaches a standard handle which was closed when the run
// started (through /dev/stdout) is a failure in both programs, never a
// success written into a stand-in.
TEST_F(TrustRule, AClosedStandardOutputStaysClosed) {
    if (!programEmulator().empty()) {
        GTEST_SKIP() << "the programs run under qemu-user, which opens files of its own on a "
                        "standard handle that was closed at the start";
    }
    fs::create_symlink("/dev/stdout", job / "kestavl.big");
    writeBytes(job / "flistbig.wrk", scanFile(3));
    for (const fs::path& program : {entryWriterProgram(), listBuilderProgram()}) {
        SCOPED_TRACE(program.filename());
        ChildOptions options =
            childOptions("/bin/sh", {"-c", "exec \"$0\" BIG hi >&-", program.string()}, job);
        const RunResult result = runChild(options, ShortWait);
        EXPECT_EQ(result.exitStatus, 99) << result.standardError;
        EXPECT_NE(result.standardError.find("kestavl.big"), std::string::npos)
            << result.standardError;
        // The same when the host cannot make its stand-ins (the system's
        // file table full), for either of them.
        for (const char* injection :
             {"inject=pipe2:error=ENFILE:when=1", "inject=pipe2:error=ENFILE:when=2"}) {
            SCOPED_TRACE(injection);
            const auto traced = underStrace(options, {"-qq", "-o", "/dev/null", "-e", injection});
            if (!traced) GTEST_SKIP() << whyNotTraced();
            EXPECT_EQ(traced->exitStatus, 99) << traced->standardError;
        }
    }
}

// Every status taken of a file just opened is checked: with each one
// failing, no run reports success.
TEST_F(TrustRule, AFailingStatusFailsTheOpen) {
    writeBytes(job / "flistabc.wrk", scanFile(3));
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over a list" : "a new list");
        if (existing) writeBytes(job / "kestavl.abc", OldList);
        const auto result =
            underStrace(childOptions(entryWriterProgram(), {"ABC", "hi"}, job),
                        {"-qq", "-o", "/dev/null", "-e", "inject=fstat,newfstatat:error=EIO"});
        if (!result) GTEST_SKIP() << whyNotTraced();
        EXPECT_EQ(result->exitStatus, 99) << result->standardError;
    }
}

// A directory read that fails is never taken for a directory without the
// name: the list in mixed case is neither twinned by a new one in lower
// case nor reported written.
TEST_F(TrustRule, AFailingDirectoryReadFailsTheOpen) {
    writeBytes(job / "KestavL.Abc", OldList);
    const auto result =
        underStrace(childOptions(entryWriterProgram(), {"ABC", "hi"}, job),
                    {"-qq", "-o", "/dev/null", "-e", "inject=getdents64:error=EIO"});
    if (!result) GTEST_SKIP() << whyNotTraced();
    EXPECT_TRUE(fatalFileReport(*result, "97", "kestavl.abc", "KESTAV0"));
    EXPECT_FALSE(fs::exists(job / "kestavl.abc"));
    EXPECT_EQ(readBytes(job / "KestavL.Abc"), OldList);
}

// An interrupted open, status or lock is tried again: the run lists its
// paths as if nothing had happened.
TEST_F(TrustRule, InterruptedCallsAreTriedAgain) {
    for (const char* injection :
         {"inject=openat:error=EINTR:when=1..3", "inject=newfstatat:error=EINTR:when=1..3",
          "inject=fcntl:error=EINTR:when=1..2", "inject=getdents64:error=EINTR:when=1"}) {
        SCOPED_TRACE(injection);
        fs::remove(job / "kestavl.abc");
        fs::remove(job / "flistabc.wrk");
        fs::remove(job / "FlistAbc.Wrk");
        // In mixed case, so that the directory is read.
        writeBytes(job / "FlistAbc.Wrk", scanFile(4));
        const auto result = underStrace(childOptions(listBuilderProgram(), {"ABC"}, job),
                                        {"-qq", "-o", "/dev/null", "-e", injection});
        if (!result) GTEST_SKIP() << whyNotTraced();
        EXPECT_TRUE(quietRun(*result, 4));
        EXPECT_EQ(readBytes(job / "kestavl.abc"), listFileFor(scanFile(4)));
    }
}

// The report on a refused link (the attacker's, in a sticky directory)
// spells its name from the DOS path: the refused link is never entered to
// look for the name inside it.
TEST_F(TrustRule, ARefusedNameIsNotFollowedToSpellIt) {
    makeShared(job);
    fs::create_directory(elsewhere / "B");
    attackerLink(elsewhere, job / "kestavl.a");
    const fs::path log = dir / "trace";
    const auto result = underStrace(childOptions(entryWriterProgram(), {"A\\B", "hi"}, job),
                                    {"-qq", "-e", "trace=%file", "-o", log.string()});
    if (!result) GTEST_SKIP() << whyNotTraced();
    EXPECT_TRUE(fatalFileReport(*result, "37", "kestavl.a/b", "KESTAV0"));
    const Bytes trace = readBytes(log);
    const std::string calls(trace.begin(), trace.end());
    EXPECT_EQ(calls.find("\"b\""), std::string::npos) << calls;
    EXPECT_EQ(calls.find("\"B\""), std::string::npos) << calls;
}

// The job's own links to devices and pipes keep working: a link to the
// null device made by the job's user takes the list, in a private
// directory and in a sticky one, and so does a link to the run's own
// standard output, whoever owns what that is (a terminal of the user who
// started a job as root, a pipe of another user).
TEST_F(TrustRule, TheJobsOwnDeviceLinksStillWork) {
    fs::create_symlink("/dev/null", job / "kestavl.abc");
    writeBytes(job / "flistabc.wrk", scanFile(3));
    for (const fs::perms mode : {fs::perms(0700), fs::perms(01777)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        fs::permissions(job, mode);
        EXPECT_TRUE(quietRun(entryWriterIn(job), 0));
        EXPECT_TRUE(quietRun(listBuilderIn(job), 3));
        EXPECT_TRUE(fs::is_symlink(job / "kestavl.abc"));
    }

    const fs::path pipe = dir / "output";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    giveAway(pipe);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fs::create_symlink("/dev/stdout", job / "kestavl.out");
    const RunResult result = runChild(
        childOptions("/bin/sh",
                     {"-c", "exec " + shellWordsOf(entryWriterProgram()) + " OUT hi > \"$0\"",
                      pipe.string()},
                     job),
        ShortWait);
    std::vector<std::uint8_t> received(512);
    const ssize_t got = ::read(reader, received.data(), received.size());
    ::close(reader);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    received.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    EXPECT_EQ(Bytes(received.begin(), received.end()), entryFileFor(" OUT hi"));
}

}  // namespace
}  // namespace kestav::testing
