// The built programs in surroundings that someone may have set up against
// them: the environment, links made by other users, named pipes and
// devices in the place of the list file, bytes that cannot be read, and a
// directory where names must be looked for. A run never hangs, never writes
// where the job did not mean it to, and never reports a failure as success.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "another_user.h"
#include "child_process.h"
#include "real_runs.h"

namespace kestav::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds ShortWait{10};

// The test directory holds the job's directory, where the programs run,
// and "elsewhere", a directory the job never names.
class HostileSurroundings : public RealFault {
protected:
    void SetUp() override {
        RealFault::SetUp();
        job = dir / "job";
        elsewhere = dir / "elsewhere";
        fs::create_directory(job);
        fs::create_directory(elsewhere);
    }

    RunResult run(const fs::path& program, std::vector<std::string> args,
                  std::chrono::milliseconds timeout = ShortWait) const {
        return runChild(childOptions(program, std::move(args), job), timeout);
    }
    RunResult listBuilderHere() const { return run(listBuilderProgram(), {"ABC"}); }
    RunResult entryWriterHere() const { return run(entryWriterProgram(), {"ABC", "hi"}); }

    // A symbolic link that belongs to another user; false when this process
    // may not give it away (only root may).
    static bool foreignLink(const fs::path& target, const fs::path& link) {
        fs::create_symlink(target, link);
        return ::lchown(link.c_str(), anotherUser().uid, anotherUser().gid) == 0;
    }

    // strace notes on standard error how it resolved the path of -P.
    static void withoutTracerNotes(RunResult& result) {
        std::string& text = result.standardError;
        while (text.substr(0, text.find('\n')).find("strace: Requested path") != std::string::npos)
            text.erase(0, text.find('\n') + 1);
    }

    fs::path job;
    fs::path elsewhere;
};

// The time zone would be read from TZ and /etc/localtime by the C
// library's calendar; a TZ naming a pipe nobody writes would hang it.
TEST_F(HostileSurroundings, ReadsNoTimeZone) {
    ASSERT_EQ(::mkfifo((dir / "zone").c_str(), 0600), 0);
    writeBytes(job / "flistabc.wrk", scanFile(3));
    for (const fs::path& program : {listBuilderProgram(), entryWriterProgram()}) {
        ChildOptions options = childOptions(program, {"ABC", "hi"}, job);
        options.environment =
            std::vector<std::string>{"TZ=:" + (dir / "zone").string(), "PATH=/usr/bin:/bin"};
        const RunResult result = runChild(options, ShortWait);
        EXPECT_TRUE(quietRun(result, program == listBuilderProgram() ? 3 : 0)) << program;
    }
}

// Every path a run names is the program itself, its two files, or what the
// C library's start-up looks at (the program's own name).
TEST_F(HostileSurroundings, TouchesNoFileButItsOwn) {
    writeBytes(job / "FLISTABC.WRK", scanFile(3));
    writeBytes(job / "KESTAVL.ABC", OldList);
    const fs::path log = dir / "trace";
    const std::set<std::string> allowed{listBuilderProgram().string(),
                                        entryWriterProgram().string(), "/proc/self/exe",
                                        // the mount of the job's directory
                                        "/proc/self/mountinfo", "", ".", "flistabc.wrk",
                                        "FLISTABC.WRK", "kestavl.abc", "KESTAVL.ABC"};
    for (const fs::path& program : {listBuilderProgram(), entryWriterProgram()}) {
        const auto traced = underStrace(childOptions(program, {"ABC", "hi"}, job),
                                        {"-f", "-qq", "-e", "trace=%file", "-o", log.string()});
        if (!traced) GTEST_SKIP() << whyNotTraced();
        EXPECT_EQ(traced->exitStatus, program == listBuilderProgram() ? 3 : 0)
            << traced->standardError;
        const Bytes trace = readBytes(log);
        const std::string calls(trace.begin(), trace.end());
        std::size_t seen = 0;
        for (std::size_t at = 0; at < calls.size();) {
            const std::size_t end = std::min(calls.find('\n', at), calls.size());
            const std::string line = calls.substr(at, end - at);
            at = end + 1;
            // The first quoted argument of each call is the path it names.
            const std::size_t open = line.find('"');
            if (open == std::string::npos) continue;
            const std::size_t close = line.find('"', open + 1);
            if (close == std::string::npos) continue;
            ++seen;
            EXPECT_TRUE(allowed.count(line.substr(open + 1, close - open - 1)))
                << program.filename() << " names " << line;
        }
        EXPECT_GT(seen, 3u) << "the trace shows no file calls:\n" << calls;
    }
}

// A link that another user put where the list file goes, in a directory
// that others may write into (sticky, as /tmp), is never followed: not to a
// file, not to a missing one, not as a directory of it. The run ends with
// the report and nothing outside the job's directory changes.
TEST_F(HostileSurroundings, RefusesListFileLinksOfOtherUsers) {
    fs::permissions(job, fs::perms(01777));
    writeBytes(elsewhere / "victim", OldList);
    writeBytes(job / "flistabc.wrk", scanFile(3));
    if (!foreignLink(elsewhere / "victim", job / "kestavl.abc"))
        GTEST_SKIP() << "needs root to give a link away";
    EXPECT_TRUE(fatalFileReport(entryWriterHere(), "37", "kestavl.abc", "KESTAV0"));
    EXPECT_TRUE(fatalFileReport(listBuilderHere(), "37", "kestavl.abc", "KESTAV1"));
    EXPECT_EQ(readBytes(elsewhere / "victim"), OldList);

    fs::remove(job / "kestavl.abc");
    ASSERT_TRUE(foreignLink(elsewhere / "planted", job / "kestavl.abc"));
    EXPECT_TRUE(fatalFileReport(entryWriterHere(), "37", "kestavl.abc", "KESTAV0"));
    EXPECT_TRUE(fatalFileReport(listBuilderHere(), "37", "kestavl.abc", "KESTAV1"));
    EXPECT_FALSE(fs::exists(elsewhere / "planted"));

    ASSERT_TRUE(foreignLink(elsewhere, job / "kestavl.a"));
    EXPECT_TRUE(
        fatalFileReport(run(entryWriterProgram(), {"A\\B", "hi"}), "37", "kestavl.a/b", "KESTAV0"));
    EXPECT_FALSE(fs::exists(elsewhere / "b"));
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}

// The job's own links are followed, on both sides, in a sticky directory
// that others may write into; another user's link on the input side is a
// scan file refused: the run ends with the report, never with the quiet 0
// of a missing scan file, and the list stays as it was.
TEST_F(HostileSurroundings, FollowsTheJobsOwnLinksOnly) {
    fs::permissions(job, fs::perms(01777));
    writeBytes(elsewhere / "list", OldList);
    fs::create_symlink(elsewhere / "list", job / "kestavl.abc");
    EXPECT_TRUE(quietRun(entryWriterHere(), 0));
    EXPECT_EQ(readBytes(elsewhere / "list"), entryFileFor(" ABC hi"));
    EXPECT_TRUE(fs::is_symlink(job / "kestavl.abc"));

    writeBytes(elsewhere / "scan", scanFile(3));
    fs::create_symlink(elsewhere / "scan", job / "flistabc.wrk");
    EXPECT_TRUE(quietRun(listBuilderHere(), 3));
    EXPECT_EQ(readBytes(elsewhere / "list"), listFileFor(scanFile(3)));

    writeBytes(elsewhere / "list", OldList);
    if (::lchown((job / "flistabc.wrk").c_str(), anotherUser().uid, anotherUser().gid) != 0)
        GTEST_SKIP() << "needs root to give a link away";
    EXPECT_TRUE(fatalFileReport(listBuilderHere(), "97", "flistabc.wrk", "KESTAV1"));
    EXPECT_EQ(readBytes(elsewhere / "list"), OldList);
}

// A named pipe with no reader is a failure at once, whatever the program.
TEST_F(HostileSurroundings, ListFileThatIsAPipeWithoutReader) {
    writeBytes(job / "flistabc.wrk", scanFile(600));
    ASSERT_EQ(::mkfifo((job / "kestavl.abc").c_str(), 0600), 0);
    EXPECT_TRUE(fatalFileReport(listBuilderHere(), "97", "kestavl.abc", "KESTAV1"));
    EXPECT_TRUE(fatalFileReport(entryWriterHere(), "97", "kestavl.abc", "KESTAV0"));
    EXPECT_TRUE(fs::is_fifo(job / "kestavl.abc"));
}

// With a reader, the reader gets exactly the list, however long it is,
// and the exit status is the program's own.
TEST_F(HostileSurroundings, ListFileThatIsAPipeWithAReader) {
    const Bytes scan = scanFile(600);  // more than a pipe holds
    writeBytes(job / "flistabc.wrk", scan);
    const fs::path pipe = job / "kestavl.abc";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const bool listBuilder : {true, false}) {
        SCOPED_TRACE(listBuilder ? "KESTAV1" : "KESTAV0");
        const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        std::atomic<bool> done{false};
        Bytes received;
        std::thread drain([&] {
            for (;;) {
                const bool last = done;
                pollfd p{reader, POLLIN, 0};
                if (::poll(&p, 1, 10) > 0) {
                    char buffer[4096];
                    const ssize_t n = ::read(reader, buffer, sizeof buffer);
                    if (n > 0) received.insert(received.end(), buffer, buffer + n);
                    if (n > 0) continue;
                }
                if (last) return;
            }
        });
        const RunResult result = listBuilder ? listBuilderHere() : entryWriterHere();
        done = true;
        drain.join();
        ::close(reader);
        EXPECT_TRUE(quietRun(result, listBuilder ? 255 : 0));
        EXPECT_EQ(received, listBuilder ? listFileFor(scan) : entryFileFor(" ABC hi"));
    }
}

// kestavshow reads a pipe once, as it comes: a named pipe that KESTAV1
// writes, and its standard input through a link to /dev/stdin. It prints
// what it prints for the same list in a file.
TEST_F(HostileSurroundings, ListShowReadsAPipeOnce) {
    const Bytes scan = scanFile(600);  // more than a pipe holds
    writeBytes(job / "flistabc.wrk", scan);
    writeBytes(job / "kestavl.reg", listFileFor(scan));
    const RunResult fromFile = run(listShowProgram(), {"REG"});
    ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.standardError;

    ASSERT_EQ(::mkfifo((job / "kestavl.abc").c_str(), 0600), 0);
    Child show(childOptions(listShowProgram(), {"ABC"}, job));
    // The list builder fails at once while the pipe has no reader yet.
    RunResult built;
    for (int tries = 0; tries < 250; ++tries) {
        built = listBuilderHere();
        if (built.exitStatus != 99) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const RunResult shown = finished(show, ShortWait);
    EXPECT_TRUE(quietRun(built, 255));
    EXPECT_EQ(shown.exitStatus, 0) << shown.standardError;
    EXPECT_EQ(shown.standardOutput, fromFile.standardOutput);

    fs::create_symlink("/dev/stdin", job / "kestavl.sti");
    const RunResult piped =
        run("/bin/sh", {"-c", "cat kestavl.reg | " + shellWordsOf(listShowProgram()) + " STI"});
    EXPECT_EQ(piped.exitStatus, 0) << piped.standardError;
    EXPECT_EQ(piped.standardOutput, fromFile.standardOutput);
}

// kestavshow takes a host path as well as a key or a DOS name: the file
// is the one named after the last slash, in the directory before it.
TEST_F(HostileSurroundings, ListShowTakesAHostPath) {
    writeBytes(job / "kestavl.abc", listFileFor(scanFile(3)));
    const RunResult byKey = run(listShowProgram(), {"ABC"});
    ASSERT_EQ(byKey.exitStatus, 0) << byKey.standardError;
    // Each path, and the directory it is given in.
    const std::vector<std::pair<std::string, fs::path>> paths{
        {"./kestavl.abc", job}, {"../job/ABC", elsewhere}, {(job / "kestavl.abc").string(), dir}};
    for (const auto& [path, in] : paths) {
        SCOPED_TRACE(path);
        const RunResult shown = runChild(childOptions(listShowProgram(), {path}, in));
        EXPECT_EQ(shown.exitStatus, 0) << shown.standardError;
        EXPECT_EQ(shown.standardOutput, byKey.standardOutput);
    }
    const RunResult missing = run(listShowProgram(), {(dir / "none" / "kestavl.abc").string()});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.standardOutput, "");
    EXPECT_EQ(missing.standardError,
              "kestavshow: " + (dir / "none").string() + ": no such directory\n");
}

// When the reader of the listing goes away, kestavshow stops at once and
// says nothing, ended by SIGPIPE as the standard tools are; a listing
// that a full device refuses is still a failure it reports.
TEST_F(HostileSurroundings, ListShowStopsQuietlyWhenItsReaderGoes) {
    writeBytes(job / "kestavl.abc", listFileFor(scanFile(600)));
    ChildOptions options = childOptions(listShowProgram(), {"ABC"}, job);
    options.standardOutput = OutputSink::ReaderGone;
    const RunResult gone = runChild(options, ShortWait);
    EXPECT_EQ(gone.signal, SIGPIPE);
    EXPECT_EQ(gone.standardError, "");

    const RunResult full =
        run("/bin/sh", {"-c", shellWordsOf(listShowProgram()) + " ABC >/dev/full"});
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_EQ(full.standardError,
              "kestavshow: standard output: the listing could not be written\n");
}

// A link to the program's own standard output: what reads it gets the
// entry; with nobody reading, the run fails instead of waiting.
TEST_F(HostileSurroundings, ListFileLinkedToStandardOutput) {
    fs::create_symlink("/dev/stdout", job / "kestavl.abc");
    const RunResult read = entryWriterHere();
    EXPECT_EQ(read.exitStatus, 0) << read.standardError;
    EXPECT_EQ(read.standardError, "");
    EXPECT_EQ(bytesOf(read.standardOutput), entryFileFor(" ABC hi"));

    ChildOptions options = childOptions(entryWriterProgram(), {"ABC", "hi"}, job);
    options.standardOutput = OutputSink::ReaderGone;
    EXPECT_TRUE(fatalFileReport(runChild(options, ShortWait), "97", "kestavl.abc", "KESTAV0"));
}

// A device that refuses the bytes is a failure; the null device takes them.
TEST_F(HostileSurroundings, ListFileLinkedToAFullDevice) {
    writeBytes(job / "flistabc.wrk", scanFile(3));
    fs::create_symlink("/dev/full", job / "kestavl.abc");
    EXPECT_TRUE(fatalFileReport(entryWriterHere(), "34", "kestavl.abc", "KESTAV0"));
    EXPECT_TRUE(fatalFileReport(listBuilderHere(), "34", "kestavl.abc", "KESTAV1"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A scan file that opens but whose bytes cannot be read is a failure,
// wherever the read happens; it is never taken for a missing one.
TEST_F(HostileSurroundings, ScanFileThatCannotBeRead) {
    writeBytes(job / "kestavl.abc", OldList);
    fs::create_symlink("/proc/self/mem", job / "flistabc.wrk");
    EXPECT_TRUE(fatalFileReport(listBuilderHere(), "97", "flistabc.wrk", "KESTAV1"));
    EXPECT_EQ(readBytes(job / "kestavl.abc"), OldList);

    // The first read is the look at the first bytes, at open; with no list
    // file to look at, the third is one in the middle of the scan.
    fs::remove(job / "flistabc.wrk");
    writeBytes(job / "flistabc.wrk", scanFile(2000));  // many transfers
    const std::map<std::string, std::string> byFailedRead{{"1", "97"}, {"3", "30"}};
    for (const auto& [when, status] : byFailedRead) {
        SCOPED_TRACE("read " + when + " fails");
        if (when != "1") fs::remove(job / "kestavl.abc");
        const auto traced = underStrace(
            childOptions(listBuilderProgram(), {"ABC"}, job),
            {"-f", "-qq", "-o", "/dev/null", "-e", "inject=pread64:error=EIO:when=" + when});
        if (!traced) GTEST_SKIP() << whyNotTraced();
        EXPECT_TRUE(fatalFileReport(*traced, status, "flistabc.wrk", "KESTAV1"));
        if (when == "1") {
            EXPECT_EQ(readBytes(job / "kestavl.abc"), OldList);
        }
    }
}

// Only a scan file that is missing, refused or held by another run means
// "nothing to do". An open that fails for any other reason (an I/O error, a
// stale handle, no lock, a failing fstat) ends the run with the report, and
// the earlier list stays as it was.
TEST_F(HostileSurroundings, ScanFileOpenThatFailsIsNotNothingToDo) {
    writeBytes(job / "flistabc.wrk", scanFile(4));
    const std::map<std::string, std::string> statusByFault{
        {"openat:error=EIO:when=1", "97"},
        {"openat:error=ESTALE:when=1", "97"},
        // The lock is taken with flock or with fcntl, by the host's build.
        {"flock,fcntl:error=ENOLCK", "97"},
        // The first stat is the look for the name; the second is of the
        // open file.
        {"fstat,newfstatat,statx:error=EIO:when=2+", "97"},
    };
    for (const auto& [fault, status] : statusByFault) {
        SCOPED_TRACE(fault);
        writeBytes(job / "kestavl.abc", OldList);
        auto traced = underStrace(
            childOptions(listBuilderProgram(), {"ABC"}, job),
            {"-f", "-qq", "-o", "/dev/null", "-P", "flistabc.wrk", "-e", "inject=" + fault});
        if (!traced) GTEST_SKIP() << whyNotTraced();
        withoutTracerNotes(*traced);
        EXPECT_TRUE(fatalFileReport(*traced, status, "flistabc.wrk", "KESTAV1"));
        EXPECT_EQ(readBytes(job / "kestavl.abc"), OldList);
    }

    // Refused: a file its user may not read.
    ::chmod((job / "flistabc.wrk").c_str(), 0);
    ChildOptions options = childOptions(listBuilderProgram(), {"ABC"}, job);
    options.withoutAccessOverride = true;
    const RunResult refused = runChild(options);
    if (refused.exitStatus != CannotDropOverride) {
        EXPECT_TRUE(quietRun(refused, 0));
        EXPECT_EQ(readBytes(job / "kestavl.abc"), OldList);
    }
}

// An interrupted open of the scan file is tried again, and the run lists
// what the file holds.
TEST_F(HostileSurroundings, InterruptedScanFileOpenIsTriedAgain) {
    writeBytes(job / "flistabc.wrk", scanFile(4));
    auto traced = underStrace(childOptions(listBuilderProgram(), {"ABC"}, job),
                              {"-f", "-qq", "-o", "/dev/null", "-P", "flistabc.wrk", "-e",
                               "inject=openat:error=EINTR:when=1"});
    if (!traced) GTEST_SKIP() << whyNotTraced();
    withoutTracerNotes(*traced);
    EXPECT_TRUE(quietRun(*traced, 4));
    EXPECT_EQ(readBytes(job / "kestavl.abc"), listFileFor(scanFile(4)));
}

// Under every address-space limit from the lowest at which a program gets
// as far as its own first step up to where it needs no more, a run either
// does its work or ends with 99 and a report: never an abort, never a
// message of the C++ library. The C library's own start-up, below that
// lowest limit, crashes before the program runs.
TEST_F(HostileSurroundings, NoMemoryIsAReportNeverAnAbort) {
#if !defined(KESTAV_STATIC_PROGRAMS_BUILD) || defined(KESTAV_COVERAGE_BUILD)
    GTEST_SKIP() << "needs statically linked programs without a coverage run-time: a loader or "
                    "sanitizer needs memory of its own before the program starts";
#endif
    if (!programEmulator().empty()) {
        GTEST_SKIP() << "the programs run under qemu-user, whose own memory the address-space "
                        "limit bounds: a run that runs short tells nothing of the program";
    }
    constexpr std::uint64_t Step = 4096;
    constexpr std::uint64_t SweptAbove = std::uint64_t{640} * 1024;
    // A scan file and a list file to replace in mixed case make the host
    // read the directory.
    writeBytes(job / "FlistAbc.Wrk", scanFile(4));
    const Bytes list = listFileFor(scanFile(4));
    struct LowMemoryRun {
        fs::path path;
        std::vector<std::string> arguments;
        int success;
        std::string listFile;
        Bytes written;
    };
    const LowMemoryRun programs[] = {
        {listBuilderProgram(), {"ABC"}, 4, "kestavl.abc", list},
        {entryWriterProgram(), {"BIG", "hello"}, 0, "KestavL.Big", entryFileFor(" BIG hello")},
    };
    for (const LowMemoryRun& program : programs) {
        SCOPED_TRACE(program.path.filename().string());
        ChildOptions probe = childOptions(program.path, {"--version"}, job);
        std::uint64_t lowest = std::uint64_t{1024} * 1024;
        for (;; lowest += Step) {
            ASSERT_LT(lowest, 16u * 1024 * 1024) << "never starts";
            probe.addressSpaceLimit = lowest;
            if (runChild(probe).exitStatus == 0) break;
        }
        std::set<int> seen;
        for (std::uint64_t limit = lowest; limit <= lowest + SweptAbove; limit += Step / 2) {
            SCOPED_TRACE("address space " + std::to_string(limit));
            writeBytes(job / program.listFile, OldList);
            ChildOptions options = childOptions(program.path, program.arguments, job);
            options.addressSpaceLimit = limit;
            const RunResult result = runChild(options);
            seen.insert(result.exitStatus);
            EXPECT_EQ(result.standardError.find("terminate called"), std::string::npos);
            if (result.exitStatus == 99) {
                // No memory in the run frame or the program is message 10;
                // in a file's open it is that file's status: "96" for its
                // buffer, "97" for the host's own bookkeeping.
                const std::string& report = result.standardError;
                const bool insufficientMemory =
                    report.rfind("JOV0010: Insufficient memory\r\n", 0) == 0;
                const bool openFailed = report.rfind("JOV0012: File status 96 on file ", 0) == 0 ||
                                        report.rfind("JOV0012: File status 97 on file ", 0) == 0;
                EXPECT_TRUE(insufficientMemory || openFailed) << report;
            } else {
                EXPECT_TRUE(quietRun(result, program.success));
                EXPECT_EQ(readBytes(job / program.listFile), program.written);
            }
        }
        // The sweep reaches both ends: runs that had too little and runs
        // that had enough.
        EXPECT_TRUE(seen.count(99)) << "no run ran out of memory";
        EXPECT_TRUE(seen.count(program.success)) << "no run had enough memory";
    }
}

// Names that are there in capitals are found without reading the
// directory; other spellings cost one reading of it per name.
TEST_F(HostileSurroundings, ReadsTheDirectoryAtMostOncePerName) {
    const fs::path log = dir / "trace";
    const auto directoryReads = [&]() -> std::optional<int> {
        const auto traced = underStrace(childOptions(listBuilderProgram(), {"ABC"}, job),
                                        {"-f", "-qq", "-e", "trace=openat", "-o", log.string()});
        if (!traced) return std::nullopt;
        EXPECT_EQ(traced->exitStatus, 3) << traced->standardError;
        const Bytes calls = readBytes(log);
        const std::string text(calls.begin(), calls.end());
        int reads = 0;
        for (std::size_t at = text.find("\".\""); at != std::string::npos;
             at = text.find("\".\"", at + 1))
            ++reads;
        return reads;
    };
    writeBytes(job / "FLISTABC.WRK", scanFile(3));
    writeBytes(job / "KESTAVL.ABC", OldList);
    const auto capitals = directoryReads();
    if (!capitals) GTEST_SKIP() << whyNotTraced();
    EXPECT_EQ(*capitals, 0);

    fs::rename(job / "FLISTABC.WRK", job / "FlistAbc.Wrk");
    fs::rename(job / "KESTAVL.ABC", job / "KestAvl.Abc");
    EXPECT_EQ(directoryReads(), 2);
    EXPECT_EQ(readBytes(job / "KestAvl.Abc"), listFileFor(scanFile(3)));
}

// Each list-file step reports from its own place: the location lines of
// the open, a write and the close differ, and each is the same run after run.
TEST_F(HostileSurroundings, EachStepHasItsOwnLocation) {
    writeBytes(job / "flistabc.wrk", scanFile(3));
    const auto offsetsOf = [&](const fs::path& program, std::vector<std::string> args,
                               std::uint64_t closeLimit) {
        std::vector<std::string> offsets;
        fs::remove(job / "kestavl.abc");
        writeBytes(job / "kestavl.abc", OldList);
        ::chmod((job / "kestavl.abc").c_str(), 0444);
        offsets.push_back(locationOffset(run(program, args).standardError));
        fs::remove(job / "kestavl.abc");
        fs::create_symlink("/dev/full", job / "kestavl.abc");
        offsets.push_back(locationOffset(run(program, args).standardError));
        fs::remove(job / "kestavl.abc");
        const RunResult closed = runChild(childOptions(program, args, job, closeLimit), ShortWait);
        offsets.push_back(locationOffset(closed.standardError));
        return offsets;
    };
    for (const bool listBuilder : {true, false}) {
        const fs::path program = listBuilder ? listBuilderProgram() : entryWriterProgram();
        const std::vector<std::string> args =
            listBuilder ? std::vector<std::string>{"ABC"} : std::vector<std::string>{"ABC", "hi"};
        const std::uint64_t closeLimit =
            (listBuilder ? listFileFor(scanFile(3)) : entryFileFor(" ABC hi")).size() - 1;
        const std::vector<std::string> first = offsetsOf(program, args, closeLimit);
        SCOPED_TRACE(program.filename().string() + ": open " + first[0] + ", write " + first[1] +
                     ", close " + first[2]);
        EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 3u);
        for (const std::string& offset : first) EXPECT_EQ(offset.size(), 4u);
        EXPECT_EQ(offsetsOf(program, args, closeLimit), first);
    }
}

}  // namespace
}  // namespace kestav::testing
