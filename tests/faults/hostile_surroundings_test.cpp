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
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "real_runs.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;
constexpr std::chrono::seconds ShortWait{10};

std::optional<fs::path> findStrace() {
    for (const char* candidate : {"/usr/bin/strace", "/bin/strace"}) {
        if (::access(candidate, X_OK) == 0) return fs::path(candidate);
    }
    return std::nullopt;
}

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
        return ::lchown(link.c_str(), Nobody, Nobody) == 0;
    }

    // Runs `options` under strace with `straceArguments` first; nothing
    // when strace is not installed, or when the programs are linked
    // dynamically: the loader's own calls would be traced too, and a
    // sanitizer's run-time does not work under a tracer.
    static std::optional<RunResult> underStrace(ChildOptions options,
                                                std::vector<std::string> straceArguments) {
#ifndef KESTAV_STATIC_PROGRAMS_BUILD
        return std::nullopt;
#endif
        const std::optional<fs::path> strace = findStrace();
        if (!strace) return std::nullopt;
        straceArguments.push_back(options.program.string());
        straceArguments.insert(straceArguments.end(), options.arguments.begin(),
                               options.arguments.end());
        options.program = *strace;
        options.arguments = std::move(straceArguments);
        return runChild(options);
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
                                        entryWriterProgram().string(),
                                        "/proc/self/exe",
                                        "",
                                        ".",
                                        "flistabc.wrk",
                                        "FLISTABC.WRK",
                                        "kestavl.abc",
                                        "KESTAVL.ABC"};
    for (const fs::path& program : {listBuilderProgram(), entryWriterProgram()}) {
        const auto traced = underStrace(childOptions(program, {"ABC", "hi"}, job),
                                        {"-f", "-qq", "-e", "trace=%file", "-o", log.string()});
        if (!traced) GTEST_SKIP() << "needs strace and statically linked programs";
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

// A link that another user put where the list file goes is never followed:
// not to a file, not to a missing one, not as a directory of it. The run
// ends with the report and nothing outside the job's directory changes.
TEST_F(HostileSurroundings, RefusesListFileLinksOfOtherUsers) {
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

// The job's own links are followed, on both sides; so is any link on the
// input side.
TEST_F(HostileSurroundings, FollowsTheJobsOwnLinksAndInputLinks) {
    writeBytes(elsewhere / "list", OldList);
    fs::create_symlink(elsewhere / "list", job / "kestavl.abc");
    EXPECT_TRUE(quietRun(entryWriterHere(), 0));
    EXPECT_EQ(readBytes(elsewhere / "list"), entryFor(" ABC hi"));
    EXPECT_TRUE(fs::is_symlink(job / "kestavl.abc"));

    writeBytes(elsewhere / "scan", scanFile(3));
    fs::create_symlink(elsewhere / "scan", job / "flistabc.wrk");
    // As root only; either way the link is followed, so the result does
    // not matter.
    [[maybe_unused]] const int changed = ::lchown((job / "flistabc.wrk").c_str(), Nobody, Nobody);
    EXPECT_TRUE(quietRun(listBuilderHere(), 3));
    EXPECT_EQ(readBytes(elsewhere / "list"), listFor(scanFile(3)));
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
        EXPECT_EQ(received, listBuilder ? listFor(scan) : entryFor(" ABC hi"));
    }
}

// A link to the program's own standard output: what reads it gets the
// entry; with nobody reading, the run fails instead of waiting.
TEST_F(HostileSurroundings, ListFileLinkedToStandardOutput) {
    fs::create_symlink("/dev/stdout", job / "kestavl.abc");
    const RunResult read = entryWriterHere();
    EXPECT_EQ(read.exitStatus, 0) << read.standardError;
    EXPECT_EQ(read.standardError, "");
    EXPECT_EQ(bytesOf(read.standardOutput), entryFor(" ABC hi"));

    ChildOptions options = childOptions(entryWriterProgram(), {"ABC", "hi"}, job);
    options.standardOutput = kestav::testing::OutputSink::ReaderGone;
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
        if (!traced) GTEST_SKIP() << "needs strace and statically linked programs";
        EXPECT_TRUE(fatalFileReport(*traced, status, "flistabc.wrk", "KESTAV1"));
        if (when == "1") {
            EXPECT_EQ(readBytes(job / "kestavl.abc"), OldList);
        }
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
    if (!capitals) GTEST_SKIP() << "needs strace and statically linked programs";
    EXPECT_EQ(*capitals, 0);

    fs::rename(job / "FLISTABC.WRK", job / "FlistAbc.Wrk");
    fs::rename(job / "KESTAVL.ABC", job / "KestAvl.Abc");
    EXPECT_EQ(directoryReads(), 2);
    EXPECT_EQ(readBytes(job / "KestAvl.Abc"), listFor(scanFile(3)));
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
            (listBuilder ? listFor(scanFile(3)) : entryFor(" ABC hi")).size() - 1;
        const std::vector<std::string> first = offsetsOf(program, args, closeLimit);
        SCOPED_TRACE(program.filename().string() + ": open " + first[0] + ", write " + first[1] +
                     ", close " + first[2]);
        EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 3u);
        for (const std::string& offset : first) EXPECT_EQ(offset.size(), 4u);
        EXPECT_EQ(offsetsOf(program, args, closeLimit), first);
    }
}

}  // namespace
}  // namespace faults
