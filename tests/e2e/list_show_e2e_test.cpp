// kestavshow run as a program on the files that the built KESTAV1 and
// KESTAV0 write: one line per entry, the entry texts unscrambled, and the
// directory as it was afterwards.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built_program_run.h"
#include "disk_files.h"
#include "list_file_oracle.h"
#include "platform.h"
#include "programs.h"
#include "run_checks.h"
#include "text_output.h"

namespace kestav::testing {
namespace {

// Lets the list builder and the entry writer produce their files, then runs the viewer on them and
// compares its output, error text and exit status. Control goes through run for whichever program
// is named, and through show for the viewer, which also checks that viewing changed nothing. Files
// must therefore be in place before show is called, because it takes its picture of the directory
// first.
class ListShowRun : public BuiltProgramRun {
protected:
    RunResult run(const std::filesystem::path& program, std::string_view tail) const {
        return runIn(program, tail);
    }

    // kestavshow with `tail`; checks that the directory is as it was.
    RunResult show(std::string_view tail) const {
        const std::vector<std::string> names = entriesOf(directory());
        std::vector<Bytes> contents;
        for (const std::string& name : names) contents.push_back(readBytes(at(name)));

        RunResult result = run(listShowProgram(), tail);

        // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
        // void. The result thus reaches the caller even when the directory changed.
        EXPECT_EQ(entriesOf(directory()), names);
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(sameBytes(readBytes(at(names[i])), contents[i])) << names[i];
        }
        return result;
    }
};

TEST_F(ListShowRun, PrintsTheListOfTheBundledExample) {
    writeBytes(at("FLISTABC.WRK"), readBytes(KESTAV_EXAMPLE_SCAN_FILE));
    ASSERT_TRUE(quietRun(run(listBuilderProgram(), " ABC"), 4));

    const std::string lines = shownLines("C:\\PICS\\CAT.GIF\tCAT.GIF\n"
                                         "C:\\PICS\\HOLIDAY\\BEACH.GIF\tBEACH.GIF\n"
                                         "C:\\DOCS\\LOGO.GIF\tLOGO.GIF\n"
                                         "C:LOGO.GIF\tC:LOGO.GIF\n");
    // The viewer takes either the three-byte key or the name of the list file, each in capitals or
    // small letters, and must print the same lines for all four.
    for (const char* tail : {" ABC", " abc", " kestavl.abc", " KESTAVL.ABC"}) {
        SCOPED_TRACE(tail);
        const RunResult result = show(tail);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.standardOutput, lines);
        EXPECT_EQ(result.standardError, "");
    }
}

// The round trip through both programs: what KESTAV0 scrambles, kestavshow
// gives back, up to the trailing blanks that the entry writer trims.
TEST_F(ListShowRun, GivesBackTheTextOfKestav0) {
    struct Case {
        std::string tail;
        std::string shown;
    };
    // The key takes tail bytes 2 to 4 and the text starts right after it, so the blank behind
    // "XYZ" belongs to the text. Of 80 letters z, 62 are left, since that blank is the first of
    // the 63 bytes. An empty text still gives one empty line.
    const std::vector<Case> cases = {
        {" XYZ hello", " hello"},
        {" XYZhello", "hello"},
        {" XYZ the quick brown fox, 0123456789 ~!@#$%^&*()",
         " the quick brown fox, 0123456789 ~!@#$%^&*()"},
        {" XYZ " + std::string(80, 'z'), " " + std::string(62, 'z')},
        {" XYZ", ""},
    };
    // All cases use the key XYZ, so each run of the entry writer replaces the entry of the case
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        ASSERT_TRUE(quietRun(run(entryWriterProgram(), c.tail), 0));
        const RunResult result = show(" XYZ");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.standardOutput, shownLines(c.shown + "\n"));
        EXPECT_EQ(result.standardError, "");
    }
}

TEST_F(ListShowRun, RefusesAFileOfAnotherShape) {
    // A scan file is present and readable but is neither kind of list, which gives status 2; a
    // missing file gives status 1.
    writeBytes(at("FLISTABC.WRK"), readBytes(KESTAV_EXAMPLE_SCAN_FILE));
    const RunResult result = show(" FLISTABC.WRK");
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_TRUE(result.standardError.starts_with("kestavshow: "));
    EXPECT_NE(result.standardError.find("not a list of KESTAV1 or an entry of KESTAV0"),
              std::string::npos)
        << result.standardError;
}

TEST_F(ListShowRun, AMissingFileEndsWithStatus1) {
    const RunResult result = show(" XYZ");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_NE(result.standardError.find("no such file"), std::string::npos) << result.standardError;
    EXPECT_TRUE(entriesOf(directory()).empty());
}

}  // namespace
}  // namespace kestav::testing
