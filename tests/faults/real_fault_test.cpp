// The built programs under real faults of a POSIX system: a full disk, by
// the file-size limit and by a small tmpfs; files that cannot be written,
// directories and pipes in the place of files, the null device; and two
// runs on the same key at once. A run either does its whole work and says
// so, or ends with 99 and the report, and never harms a file it was not
// asked to replace.

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "list_file_oracle.h"
#include "real_runs.h"

namespace kestav::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(RealFault, FileSizeLimitIsADiskFull) {
    const Bytes scan = scanFile(60);
    const Bytes list = listFileFor(scan);
    ASSERT_GT(list.size(), 4096u) << "the list must take more than one buffer";
    writeBytes(dir / "flistabc.wrk", scan);

    writeBytes(dir / "kestavl.abc", OldList);
    EXPECT_TRUE(fatalFileReport(listBuilder({"ABC"}, 1000), "34", "kestavl.abc", "KESTAV1"));
    EXPECT_EQ(readBytes(dir / "flistabc.wrk"), scan);

    // The last buffer, written at close, one byte short of the limit.
    writeBytes(dir / "kestavl.abc", OldList);
    EXPECT_TRUE(
        fatalFileReport(listBuilder({"ABC"}, list.size() - 1), "34", "kestavl.abc", "KESTAV1"));

    // A limit the whole list fits in.
    writeBytes(dir / "kestavl.abc", OldList);
    EXPECT_TRUE(quietRun(listBuilder({"ABC"}, list.size()), 60));
    EXPECT_EQ(readBytes(dir / "kestavl.abc"), list);

    EXPECT_TRUE(fatalFileReport(entryWriter({"XYZ", "hello"}, 10), "34", "kestavl.xyz", "KESTAV0"));
    EXPECT_TRUE(fatalFileReport(entryWriter({"XYZ", "hello"}, 64), "34", "kestavl.xyz", "KESTAV0"));
    EXPECT_TRUE(quietRun(entryWriter({"XYZ", "hello"}, 65), 0));
    EXPECT_EQ(readBytes(dir / "kestavl.xyz"), entryFileFor(" XYZ hello"));
}

TEST_F(RealFault, SmallTmpfsFillsUp) {
    const Bytes scan = scanFile(40);       // 10320 bytes: three pages
    const Bytes list = listFileFor(scan);  // 5440 bytes: two pages
    if (!mountTmpfs(std::size_t{4} * 4096)) GTEST_SKIP() << "needs root and a tmpfs mount";
    writeBytes(dir / "flistabc.wrk", scan);
    ASSERT_EQ(readBytes(dir / "flistabc.wrk"), scan);

    EXPECT_TRUE(fatalFileReport(listBuilder({"ABC"}), "34", "kestavl.abc", "KESTAV1"));
    EXPECT_EQ(readBytes(dir / "flistabc.wrk"), scan);

    // Full to the last byte: the entry writer's one record cannot go.
    fs::remove(dir / "kestavl.abc");
    {
        const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::vector<char> block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {}
        ::close(fd);
    }
    EXPECT_TRUE(fatalFileReport(entryWriter({"XYZ", "hello"}), "34", "kestavl.xyz", "KESTAV0"));
    EXPECT_EQ(readBytes(dir / "flistabc.wrk"), scan);
}

TEST_F(RealFault, ReadOnlyListFileIsLeftAlone) {
    writeBytes(dir / "flistabc.wrk", scanFile(3));
    writeBytes(dir / "kestavl.abc", OldList);
    ASSERT_EQ(::chmod((dir / "kestavl.abc").c_str(), 0444), 0);

    EXPECT_TRUE(fatalFileReport(listBuilder({"ABC"}), "37", "kestavl.abc", "KESTAV1"));
    EXPECT_EQ(readBytes(dir / "kestavl.abc"), OldList);
    EXPECT_TRUE(fatalFileReport(entryWriter({"ABC", "hello"}), "37", "kestavl.abc", "KESTAV0"));
    EXPECT_EQ(readBytes(dir / "kestavl.abc"), OldList);
}

// A key "A\B" puts the list file "KESTAVL.A\B" into a directory kestavl.a,
// which is not there; the scan file is flista\b.wrk.
TEST_F(RealFault, ListFileInMissingDirectory) {
    fs::create_directory(dir / "flista");
    writeBytes(dir / "flista" / "b.wrk", scanFile(2));

    EXPECT_TRUE(fatalFileReportOnAnyName(listBuilder({"A\\B"}), "92", "KESTAV1"));
    EXPECT_TRUE(fatalFileReportOnAnyName(entryWriter({"A\\B", "hello"}), "92", "KESTAV0"));
    EXPECT_FALSE(fs::exists(dir / "kestavl.a"));
    EXPECT_EQ(readBytes(dir / "flista" / "b.wrk"), scanFile(2));
}

TEST_F(RealFault, ScanFileThatIsADirectory) {
    fs::create_directory(dir / "flistabc.wrk");
    writeBytes(dir / "kestavl.abc", OldList);
    EXPECT_TRUE(quietRun(listBuilder({"ABC"}), 0));
    EXPECT_EQ(readBytes(dir / "kestavl.abc"), OldList);
}

// Run as root, the program is started without root's power to read any
// file, so that the mode counts.
TEST_F(RealFault, UnreadableScanFile) {
    writeBytes(dir / "flistabc.wrk", scanFile(3));
    ASSERT_EQ(::chmod((dir / "flistabc.wrk").c_str(), 0), 0);
    writeBytes(dir / "kestavl.abc", OldList);
    ChildOptions options = childOptions(listBuilderProgram(), {"ABC"}, dir);
    options.withoutAccessOverride = true;
    const RunResult run = runChild(options);
    if (run.exitStatus == CannotDropOverride)
        GTEST_SKIP() << "this process cannot give up root's file access";
    EXPECT_TRUE(quietRun(run, 0));
    EXPECT_EQ(readBytes(dir / "kestavl.abc"), OldList);
}

// Feeds `bytes` into the pipe at `path` in pieces of `piece` bytes, once a
// reader has opened it; gives up after a while when none comes.
std::thread feedPipe(const fs::path& path, Bytes bytes, std::size_t piece) {
    return std::thread([path, bytes = std::move(bytes), piece] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int fd = -1;
        while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
            fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, 0);
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const std::size_t n = std::min(piece, bytes.size() - at);
            if (::write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n)) break;
            if (piece < bytes.size()) std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        ::close(fd);
    });
}

TEST_F(RealFault, ScanFileThatIsANamedPipe) {
    const Bytes scan = scanFile(40);
    for (const std::size_t piece :
         {scan.size(), std::size_t{1}, std::size_t{100}, std::size_t{4097}}) {
        SCOPED_TRACE("fed in pieces of " + std::to_string(piece) + " bytes");
        fs::remove(dir / "flistabc.wrk");
        ASSERT_EQ(::mkfifo((dir / "flistabc.wrk").c_str(), 0600), 0);
        writeBytes(dir / "kestavl.abc", OldList);
        std::thread feeder =
            feedPipe(dir / "flistabc.wrk",
                     piece == 1 ? Bytes(scan.begin(), scan.begin() + 700) : scan, piece);
        const RunResult run = listBuilder({"ABC"});
        feeder.join();
        if (piece == 1) {
            const Bytes part(scan.begin(), scan.begin() + 700);  // five records and a short one
            EXPECT_TRUE(quietRun(run, static_cast<int>(filterScan(part).matches)));
            EXPECT_EQ(readBytes(dir / "kestavl.abc"), listFileFor(part));
        } else {
            EXPECT_TRUE(quietRun(run, 40));
            EXPECT_EQ(readBytes(dir / "kestavl.abc"), listFileFor(scan));
        }
    }
}

TEST_F(RealFault, ListFileLinkedToNullDevice) {
    writeBytes(dir / "flistabc.wrk", scanFile(3));
    fs::create_symlink("/dev/null", dir / "kestavl.abc");
    EXPECT_TRUE(quietRun(listBuilder({"ABC"}), 3));
    EXPECT_TRUE(quietRun(entryWriter({"ABC", "hello"}), 0));
    EXPECT_TRUE(fs::is_symlink(dir / "kestavl.abc"));
    EXPECT_EQ(fs::read_symlink(dir / "kestavl.abc"), "/dev/null");
    EXPECT_TRUE(fs::is_character_file("/dev/null")) << "the null device was replaced";
}

TEST_F(RealFault, ScanFileLinkedToNullDevice) {
    fs::create_symlink("/dev/null", dir / "flistabc.wrk");
    writeBytes(dir / "kestavl.abc", OldList);
    EXPECT_TRUE(quietRun(listBuilder({"ABC"}), 0));
    EXPECT_EQ(readBytes(dir / "kestavl.abc"), OldList);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A list file that is a named pipe with a reader at its other end: the run
// must end, either with the list passed through the pipe or with the
// report; it must not wait for ever.
TEST_F(RealFault, ListFileThatIsANamedPipeWithAReader) {
    const Bytes scan = scanFile(3);
    writeBytes(dir / "flistabc.wrk", scan);
    ASSERT_EQ(::mkfifo((dir / "kestavl.abc").c_str(), 0600), 0);
    const int reader = ::open((dir / "kestavl.abc").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::atomic<bool> done{false};
    Bytes received;
    std::thread drain([&] {
        while (!done) {
            pollfd p{reader, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(reader, buffer, sizeof buffer);
                if (n > 0) received.insert(received.end(), buffer, buffer + n);
            }
        }
    });
    const RunResult run =
        runChild(childOptions(listBuilderProgram(), {"ABC"}, dir), std::chrono::seconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done = true;
    drain.join();
    ::close(reader);
    ASSERT_FALSE(run.timedOut) << "KESTAV1 waits for ever on a list file that is a pipe";
    if (run.exitStatus == 3) {
        EXPECT_TRUE(quietRun(run, 3));
        EXPECT_EQ(received, listFileFor(scan));
    } else {
        EXPECT_EQ(run.exitStatus, 99);
    }
}

// A file of more than 4 GiB is past what the 32-bit file positions of the
// record layer can reach: the run must end, not start over at byte 0.
// The file is sparse, all NUL but for two matching records past 4 GiB.
TEST_F(RealFault, ScanFilePastFourGigabytes) {
    // Record `below` ends short of 4 GiB, in the last buffer that reaches
    // it; the record after it runs past 4 GiB.
    constexpr std::uint64_t FourGigabytes = std::uint64_t{1} << 32;
    const std::uint64_t below = FourGigabytes / 129 - 1;  // the last record wholly below
    const std::uint64_t size = (below + 3) * 129;
    ASSERT_LE((below + 1) * 129, FourGigabytes);
    ASSERT_GT((below + 2) * 129, FourGigabytes);
    const Bytes last = scanRecord("C:\\BIG\\LAST.GIF");
    const Bytes beyond = scanFile({scanRecord("C:\\BIG\\END.GIF"), scanRecord("C:\\BIG\\END.GIF")});
    {
        const int fd = ::open((dir / "flistabc.wrk").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const bool made =
            ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
            ::pwrite(fd, last.data(), last.size(), static_cast<off_t>(below * 129)) == 129 &&
            ::pwrite(fd, beyond.data(), beyond.size(), static_cast<off_t>(size - 258)) == 258;
        ::close(fd);
        if (!made) GTEST_SKIP() << "this file system takes no sparse file of 4 GiB";
    }
    writeBytes(dir / "kestavl.abc", OldList);
    const RunResult run =
        runChild(childOptions(listBuilderProgram(), {"ABC"}, dir), std::chrono::seconds(90));
    ASSERT_FALSE(run.timedOut) << "KESTAV1 reads the scan file over and over";
    if (run.exitStatus == 2) {
        EXPECT_TRUE(quietRun(run, 2));
    } else {
        // Every record below 4 GiB is delivered; the one that runs past it
        // is a failed read, reported as such.
        EXPECT_TRUE(fatalFileReport(run, "30", "flistabc.wrk", "KESTAV1"));
        EXPECT_EQ(readBytes(dir / "kestavl.abc"), listFileFor(last));
    }
}

// A file of exactly 4 GiB is all within reach of 32-bit positions: every
// record is delivered, the byte at 0xFFFFFFFF with the last short one, and
// the scan ends as any other. The file is sparse, all NUL but for a
// matching record, the last whole one.
TEST_F(RealFault, ScanFileOfExactlyFourGigabytes) {
    constexpr std::uint64_t FourGigabytes = std::uint64_t{1} << 32;
    const std::uint64_t lastWhole = FourGigabytes / 129 - 1;
    const Bytes last = scanRecord("C:\\BIG\\LAST.GIF", 0);
    {
        const int fd = ::open((dir / "flistabc.wrk").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const bool made =
            ::ftruncate(fd, static_cast<off_t>(FourGigabytes)) == 0 &&
            ::pwrite(fd, last.data(), last.size(), static_cast<off_t>(lastWhole * 129)) == 129;
        ::close(fd);
        if (!made) GTEST_SKIP() << "this file system takes no sparse file of 4 GiB";
    }
    const RunResult run =
        runChild(childOptions(listBuilderProgram(), {"ABC"}, dir), std::chrono::seconds(90));
    EXPECT_TRUE(quietRun(run, 1));
    EXPECT_EQ(readBytes(dir / "kestavl.abc"), listFileFor(last));
}

// A umask that leaves a new file without write permission does not make
// the list file that a run has just created a read-only one.
TEST_F(RealFault, UmaskWithoutWriteBits) {
    writeBytes(dir / "flistabc.wrk", scanFile(2));
    const ::mode_t saved = ::umask(0277);
    const RunResult entry = runChild(childOptions(entryWriterProgram(), {"ABC", "hello"}, dir));
    ::umask(saved);
    EXPECT_TRUE(quietRun(entry, 0));
    EXPECT_EQ(readBytes(dir / "kestavl.abc"), entryFileFor(" ABC hello"));
    ASSERT_EQ(::unlink((dir / "kestavl.abc").c_str()), 0);

    ::umask(0277);
    const RunResult list = runChild(childOptions(listBuilderProgram(), {"ABC"}, dir));
    ::umask(saved);
    EXPECT_TRUE(quietRun(list, 2));
    EXPECT_EQ(readBytes(dir / "kestavl.abc"), listFileFor(scanFile(2)));
}

// The report goes to a standard error that takes nothing, or to none at
// all: the run still ends with 99.
TEST_F(RealFault, StandardErrorThatTakesNothing) {
    writeBytes(dir / "flistabc.wrk", scanFile(3));
    writeBytes(dir / "kestavl.abc", OldList);
    ASSERT_EQ(::chmod((dir / "kestavl.abc").c_str(), 0444), 0);
    for (const ErrorSink sink : {ErrorSink::FullDevice, ErrorSink::Closed}) {
        ChildOptions options = childOptions(listBuilderProgram(), {"ABC"}, dir);
        options.standardError = sink;
        EXPECT_EQ(runChild(options).exitStatus, 99);
        options.program = entryWriterProgram();
        options.arguments = {"ABC", "hello"};
        EXPECT_EQ(runChild(options).exitStatus, 99);
        EXPECT_EQ(readBytes(dir / "kestavl.abc"), OldList);
        EXPECT_EQ(readBytes(dir / "flistabc.wrk"), scanFile(3));
    }
}

// No file handle left for the program: the list builder cannot open its
// scan file, which ends the run with 0; with one handle it opens the scan
// file but not the list file, which is a failure.
TEST_F(RealFault, NoFileHandlesLeft) {
#ifndef KESTAV_STATIC_PROGRAMS_BUILD
    GTEST_SKIP()
        << "the programs are linked dynamically: loading them takes file handles of its own";
#endif
    if (!programEmulator().empty()) {
        GTEST_SKIP() << "the programs run under qemu-user, which needs file handles of its own "
                        "(to load its shared libraries) before the program starts";
    }
    const Bytes scan = scanFile(3);
    writeBytes(dir / "flistabc.wrk", scan);
    writeBytes(dir / "kestavl.abc", OldList);
    ChildOptions options = childOptions(listBuilderProgram(), {"ABC"}, dir);
    options.openFileLimit = 3;
    // Too many open files is a failure, never "no scan file".
    EXPECT_TRUE(fatalFileReport(runChild(options), "91", "flistabc.wrk", "KESTAV1"));
    EXPECT_EQ(readBytes(dir / "kestavl.abc"), OldList);
    options.program = entryWriterProgram();
    options.arguments = {"ABC", "hello"};
    EXPECT_TRUE(fatalFileReport(runChild(options), "91", "kestavl.abc", "KESTAV0"));
    EXPECT_EQ(readBytes(dir / "kestavl.abc"), OldList);

    options = childOptions(listBuilderProgram(), {"ABC"}, dir);
    options.openFileLimit = 4;
    EXPECT_TRUE(fatalFileReport(runChild(options), "91", "kestavl.abc", "KESTAV1"));
    EXPECT_EQ(readBytes(dir / "flistabc.wrk"), scan);
    // With standard input closed the scan file's open lands on handle 0 and
    // no handle above the standard ones is left to move it to: still too
    // many open files.
    options = childOptions(listBuilderProgram(), {"ABC"}, dir);
    options.openFileLimit = 3;
    options.standardInputClosed = true;
    EXPECT_TRUE(fatalFileReport(runChild(options), "91", "flistabc.wrk", "KESTAV1"));
    EXPECT_EQ(readBytes(dir / "kestavl.abc"), OldList);
}

TEST_F(RealFault, ListFileThatIsADirectory) {
    writeBytes(dir / "flistabc.wrk", scanFile(3));
    fs::create_directory(dir / "kestavl.abc");
    writeBytes(dir / "kestavl.abc" / "inside", OldList);
    EXPECT_TRUE(fatalFileReport(listBuilder({"ABC"}), "37", "kestavl.abc", "KESTAV1"));
    EXPECT_TRUE(fatalFileReport(entryWriter({"ABC", "hello"}), "37", "kestavl.abc", "KESTAV0"));
    EXPECT_EQ(readBytes(dir / "kestavl.abc" / "inside"), OldList);
}

// Two runs on the same key at once, many times over: afterwards the list
// file is what one whole run writes, never a mix of the two; a run that
// lost the race ends with 99 and the report of the sharing failure.
class TwoRunsAtOnce : public RealFault {
protected:
    struct Run {
        fs::path program;
        std::vector<std::string> args;
        int success;       // its exit status when it did its work
        Bytes listAfter;   // the list file it writes
        std::string name;  // for the report
    };

    void race(const Run& a, const Run& b, int rounds) {
        int clashes = 0;
        for (int round = 0; round < rounds && !HasFailure(); ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            writeBytes(dir / "kestavl.abc", OldList);
            Child first(childOptions(a.program, a.args, dir));
            Child second(childOptions(b.program, b.args, dir));
            const RunResult ra = finished(first);
            const RunResult rb = finished(second);
            const Bytes after = readBytes(dir / "kestavl.abc");
            const bool aDid = ra.exitStatus == a.success && ra.standardError.empty();
            const bool bDid = rb.exitStatus == b.success && rb.standardError.empty();
            for (const auto* r : {&ra, &rb}) {
                const Run& who = r == &ra ? a : b;
                if (r->exitStatus != who.success) {
                    EXPECT_TRUE(fatalFileReport(*r, "97", "kestavl.abc", who.name));
                    ++clashes;
                } else {
                    EXPECT_TRUE(quietRun(*r, who.success));
                }
            }
            if (aDid && bDid) {
                EXPECT_TRUE(after == a.listAfter || after == b.listAfter) << "a mix of two runs";
            } else if (aDid) {
                EXPECT_EQ(after, a.listAfter);
            } else if (bDid) {
                EXPECT_EQ(after, b.listAfter);
            }
        }
        std::printf("[ race     ] %d rounds, %d runs lost the race\n", rounds, clashes);
    }
};

TEST_F(TwoRunsAtOnce, ListBuilderTwice) {
    const Bytes scan = scanFile(500);
    writeBytes(dir / "flistabc.wrk", scan);
    const Run run{listBuilderProgram(), {"ABC"}, 255, listFileFor(scan), "KESTAV1"};
    race(run, run, 150);
}

TEST_F(TwoRunsAtOnce, EntryWriterTwice) {
    race(Run{entryWriterProgram(),
             {"ABC", "first", "text"},
             0,
             entryFileFor(" ABC first text"),
             "KESTAV0"},
         Run{entryWriterProgram(), {"ABC", "second"}, 0, entryFileFor(" ABC second"), "KESTAV0"},
         300);
}

TEST_F(TwoRunsAtOnce, ListBuilderAndEntryWriter) {
    const Bytes scan = scanFile(500);
    writeBytes(dir / "flistabc.wrk", scan);
    race(Run{listBuilderProgram(), {"ABC"}, 255, listFileFor(scan), "KESTAV1"},
         Run{entryWriterProgram(), {"ABC", "entry"}, 0, entryFileFor(" ABC entry"), "KESTAV0"},
         150);
}

}  // namespace
}  // namespace kestav::testing
