// Runs that need what only a POSIX system offers: file names whose case
// counts, a link to /dev/null, a named pipe, arguments that carry any byte
// but NUL, and a standard output that takes nothing.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "built_program_run.h"
#include "case_names.h"
#include "child_process.h"
#include "disk_files.h"
#include "list_file_oracle.h"
#include "platform.h"
#include "programs.h"
#include "run_checks.h"

namespace kestav::testing {
namespace {

class PosixRun : public BuiltProgramRun {
protected:
    RunResult runListBuilder() const { return runIn(listBuilderProgram(), " ABC"); }
};

Bytes catGifList() {
    std::vector<ListPair> pairs;
    pairs.push_back({"C:\\PICS\\CAT.GIF", "CAT.GIF"});
    return listFileOf(pairs);
}

Bytes catGifScan() { return scanFile(std::vector<Bytes>{scanRecord("C:\\PICS\\CAT.GIF")}); }

// --help and --version on a standard output that takes nothing (a full
// disk, a pipe whose reader has gone): exit status 1, and standard error
// says what failed. kestavshow, whose output is meant for a pipe, stops
// quietly by SIGPIPE when its reader goes, as the usual tools do.
TEST(InfoRequestOutput, ThatCannotBeWrittenIsAFailureSaidOnStandardError) {
    const std::vector<std::pair<const char*, const std::filesystem::path& (*)()>> programs{
        {"KESTAV1", &listBuilderProgram},
        {"KESTAV0", &entryWriterProgram},
        {"kestavshow", &listShowProgram}};
    for (const auto& [name, program] : programs) {
        for (const OutputSink sink : {OutputSink::FullDevice, OutputSink::ReaderGone}) {
            for (const char* option : {"--help", "--version"}) {
                TemporaryDirectory directory;
                ChildOptions options;
                options.program = program();
                options.arguments = {option};
                options.workingDirectory = directory.path();
                options.standardOutput = sink;
                const RunResult result = Child(options).finish();
                if (std::string_view(name) == "kestavshow" && sink == OutputSink::ReaderGone) {
                    EXPECT_EQ(result.signal, SIGPIPE) << name << " " << option;
                    EXPECT_EQ(result.standardError, "") << name << " " << option;
                    continue;
                }
                const std::string expected =
                    std::string(name) +
                    ": write error: standard output did not take all of the text\n";
                EXPECT_EQ(result.exitStatus, 1) << name << " " << option;
                EXPECT_EQ(result.standardError, expected) << name << " " << option;
                EXPECT_TRUE(entriesOf(directory.path()).empty()) << name << " " << option;
            }
        }
    }
}

TEST_F(PosixRun, FindsTheScanFileNamedInUpperCase) {
    writeBytes(at("FLISTABC.WRK"), catGifScan());

    EXPECT_TRUE(quietRun(runListBuilder(), 1));

    EXPECT_EQ(entriesOf(directory()), (std::vector<std::string>{"FLISTABC.WRK", "kestavl.abc"}));
    EXPECT_TRUE(sameBytes(readBytes(at("kestavl.abc")), catGifList()));
}

TEST_F(PosixRun, ReplacesAnUpperCaseListFileInPlace) {
    writeBytes(at("flistabc.wrk"), catGifScan());
    writeBytes(at("KESTAVL.ABC"), bytesOf("C:\\OLD.GIF\r\nOLD.GIF\r\x1A"));

    EXPECT_TRUE(quietRun(runListBuilder(), 1));

    EXPECT_EQ(entriesOf(directory()), (std::vector<std::string>{"KESTAVL.ABC", "flistabc.wrk"}));
    EXPECT_TRUE(sameBytes(readBytes(at("KESTAVL.ABC")), catGifList()));
}

TEST_F(PosixRun, ListFileLinkedToDevNullTakesTheListAndTheCountStands) {
    writeBytes(at("flistabc.wrk"),
               scanFile(std::vector<Bytes>{scanRecord("C:\\A.GIF"), scanRecord("C:\\B.GIF"),
                                           scanRecord("C:\\C.GIF")}));
    linkToNullDevice(at("kestavl.abc"));

    EXPECT_TRUE(quietRun(runListBuilder(), 3));

    EXPECT_TRUE(std::filesystem::is_symlink(at("kestavl.abc")));
    EXPECT_EQ(std::filesystem::read_symlink(at("kestavl.abc")), "/dev/null");
}

// The scan file is a named pipe that a thread of the test fills while the
// program reads it; the data spans more than one 4096-byte buffer.
TEST_F(PosixRun, ReadsAScanFileThatIsANamedPipe) {
    std::vector<Bytes> scan;
    std::vector<ListPair> expected;
    for (int i = 0; i < 40; ++i) {
        const std::string path = "C:\\PIPE\\P" + std::to_string(i) + (i % 2 == 0 ? ".GIF" : ".TXT");
        scan.push_back(scanRecord(path));
        if (i % 2 == 0) expected.push_back({path, path.substr(8)});
    }
    const Bytes data = scanFile(scan);
    const std::string pipe = at("flistabc.wrk").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    std::signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not end the test
    std::thread writer([&] {
        const int fd = ::open(pipe.c_str(), O_WRONLY);  // waits for a reader
        if (fd < 0) return;
        std::size_t done = 0;
        while (done < data.size()) {
            // Small pieces, so that the program meets a pipe that is not yet full.
            const std::size_t piece = std::min<std::size_t>(1000, data.size() - done);
            const ssize_t n = ::write(fd, data.data() + done, piece);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    const RunResult result = runListBuilder();
    // Should the program never have opened the pipe, this lets the writer go.
    const int unblock = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (unblock >= 0) ::close(unblock);

    EXPECT_TRUE(quietRun(result, 20));
    EXPECT_TRUE(sameBytes(readBytes(at("kestavl.abc")), listFileOf(expected)));
}

// Bytes 0x80 to 0xFF pass through the tail and the scramble like any other.
struct HighText {
    const char* label;
    std::string tail;
};
void PrintTo(const HighText& row, std::ostream* out) { *out << row.label; }

std::string byteRun(unsigned from, unsigned to) {
    std::string text;
    for (unsigned b = from; b <= to; ++b) text += static_cast<char>(b);
    return text;
}

class EntryWriterHighBytes : public PosixRun, public ::testing::WithParamInterface<HighText> {};

TEST_P(EntryWriterHighBytes, ScramblesEveryByteValue) {
    EXPECT_TRUE(quietRun(runBuiltProgram(entryWriterProgram(), directory(), GetParam().tail), 0));
    EXPECT_TRUE(sameBytes(readBytes(at("kestavl.abc")), entryFileFor(GetParam().tail)));
}

INSTANTIATE_TEST_SUITE_P(Texts, EntryWriterHighBytes,
                         ::testing::Values(HighText{"From80ToBE", " ABC" + byteRun(0x80, 0xBE)},
                                           HighText{"FromC1ToFF", " ABC" + byteRun(0xC1, 0xFF)},
                                           HighText{"BF_C0_AndControlsBetweenLetters",
                                                    " ABC x\xBF\xC0y\x01z\x1F" +
                                                        byteRun(0xF0, 0xFF) + "\x7F"}),
                         ByLabel());

}  // namespace
}  // namespace kestav::testing
