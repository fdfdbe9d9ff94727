// --help and --version of the three built programs: the usage, ended by
// where to report bugs, or the version as GNU tools give it, on standard
// output, exit status 0, no file touched; a tail that is anything else
// keeps its DOS meaning.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "disk_files.h"
#include "list_file_oracle.h"
#include "platform.h"
#include "programs.h"
#include "run_checks.h"

namespace kestav::testing {
namespace {

struct ProgramUnderTest {
    const char* label;
    const std::filesystem::path& (*path)();
    const char* name;  // as the usage and the version line give it
};
void PrintTo(const ProgramUnderTest& row, std::ostream* out) { *out << row.label; }

class InfoRequest : public ::testing::TestWithParam<ProgramUnderTest> {
protected:
    // A directory with a file of each kind the programs read or write, so
    // that a run that touched any of them shows.
    void SetUp() override {
        writeBytes(directory.path() / "flist--h.wrk", Bytes(129, 'x'));
        writeBytes(directory.path() / "kestavl.--h", Bytes{'o', 'l', 'd'});
        writeBytes(directory.path() / "kestavl.--v", Bytes{'o', 'l', 'd'});
    }

    RunResult run(std::string_view tail) const {
        return runBuiltProgram(GetParam().path(), directory.path(), tail);
    }

    ::testing::AssertionResult untouched() const {
        const std::vector<std::string> names{"flist--h.wrk", "kestavl.--h", "kestavl.--v"};
        if (entriesOf(directory.path()) != names)
            return ::testing::AssertionFailure() << "files added or removed";
        if (readBytes(directory.path() / "kestavl.--h") != Bytes{'o', 'l', 'd'} ||
            readBytes(directory.path() / "kestavl.--v") != Bytes{'o', 'l', 'd'}) {
            return ::testing::AssertionFailure() << "a list file was written";
        }
        return ::testing::AssertionSuccess();
    }

    TemporaryDirectory directory;
};

TEST_P(InfoRequest, HelpPrintsTheUsage) {
    const RunResult result = run(" --help");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.standardOutput.starts_with(std::string("Usage: ") + GetParam().name + " "))
        << result.standardOutput;
    EXPECT_TRUE(result.standardOutput.ends_with(".\n\nReport bugs to: " KESTAV_BUG_REPORT "\n"))
        << result.standardOutput;
    EXPECT_EQ(result.standardError, "");
    EXPECT_TRUE(untouched());
}

TEST_P(InfoRequest, VersionPrintsNameAndVersion) {
    const RunResult result = run(" --version");
    EXPECT_EQ(result.exitStatus, 0);
    const std::string firstLines = std::string(GetParam().name) +
                                   " (kestav) " KESTAV_PROJECT_VERSION "\n" KESTAV_COPYRIGHT "\n";
    EXPECT_TRUE(result.standardOutput.starts_with(firstLines)) << result.standardOutput;
    EXPECT_TRUE(result.standardOutput.ends_with(
        "\nThere is NO WARRANTY, to the extent permitted by law.\n"))
        << result.standardOutput;
    EXPECT_EQ(result.standardError, "");
    EXPECT_TRUE(untouched());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, InfoRequest,
    ::testing::Values(ProgramUnderTest{"KESTAV1", &listBuilderProgram, "KESTAV1"},
                      ProgramUnderTest{"KESTAV0", &entryWriterProgram, "KESTAV0"},
                      ProgramUnderTest{"kestavshow", &listShowProgram, "kestavshow"}),
    ByLabel());

// Other tails that look like options are DOS command tails as ever: the key
// is tail bytes 2 to 4, the text of KESTAV0 what follows.
struct DosTail {
    const char* label;
    std::string_view tail;
    const char* file;
    std::string_view text;  // the entry's text before the scramble
};
void PrintTo(const DosTail& row, std::ostream* out) { *out << row.label; }

class OptionLikeTail : public ::testing::TestWithParam<DosTail> {};

TEST_P(OptionLikeTail, KeepsItsDosMeaningInKestav0) {
    TemporaryDirectory directory;
    const RunResult result =
        runBuiltProgram(entryWriterProgram(), directory.path(), GetParam().tail);
    EXPECT_TRUE(quietRun(result, 0));
    EXPECT_EQ(entriesOf(directory.path()), std::vector<std::string>{GetParam().file});

    // Read back through the viewer: the text after the key.
    const RunResult shown =
        runBuiltProgram(listShowProgram(), directory.path(), std::string(" ") + GetParam().file);
    EXPECT_EQ(shown.exitStatus, 0) << shown.standardError;
    EXPECT_EQ(shown.standardOutput, std::string(GetParam().text) + std::string(ConsoleLineEnd));
}

INSTANTIATE_TEST_SUITE_P(
    Tails, OptionLikeTail,
    ::testing::Values(DosTail{"ShortHelp", " --h", "kestavl.--h", ""},
                      DosTail{"HelpRunOn", " --helpme", "kestavl.--h", "elpme"},
                      DosTail{"HelpWithAnArgument", " --help x", "kestavl.--h", "elp x"},
                      DosTail{"VersionWithAnArgument", " --version 2", "kestavl.--v", "ersion 2"},
                      DosTail{"SingleDash", " -h", "kestavl.-h", ""}),
    ByLabel());

TEST(OptionLikeKey, KeepsItsDosMeaningInKestav1) {
    TemporaryDirectory directory;
    writeBytes(directory.path() / "flist--h.wrk",
               scanFile(std::vector<Bytes>{scanRecord("C:\\A.GIF")}));
    EXPECT_TRUE(quietRun(runBuiltProgram(listBuilderProgram(), directory.path(), " --h"), 1));
    EXPECT_EQ(entriesOf(directory.path()),
              (std::vector<std::string>{"flist--h.wrk", "kestavl.--h"}));
}

}  // namespace
}  // namespace kestav::testing
