// kestavshow on the fake host: lists and entries written by the programs
// themselves are printed line by line; files of another shape, missing or
// unreadable files and bad arguments end with a message and their status;
// and whatever it reads, it never writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "case_names.h"
#include "dos_names.h"
#include "list_file_oracle.h"
#include "list_show.h"
#include "program_on_fake.h"
#include "programs.h"
#include "runsupport/run_frame.h"
#include "scramble_oracle.h"
#include "text_output.h"

namespace kestav::testing {
namespace {

using namespace listshow;

using namespace std::string_view_literals;

class ListShowRun : public ProgramOnFake<ListShow> {
protected:
    // Runs kestavshow with `tail`; keeps its exit status and checks that it
    // wrote nothing and left nothing open.
    void show(const std::string& tail) {
        const std::size_t callsBefore = fake.callCount();
        status = run(tail);
        const std::vector<HostCall> calls(
            fake.calls().begin() + static_cast<std::ptrdiff_t>(callsBefore), fake.calls().end());
        for (const HostCall writing : {HostCall::Create, HostCall::CreateNew, HostCall::Write}) {
            EXPECT_EQ(std::count(calls.begin(), calls.end(), writing), 0)
                << "a host call that writes";
        }
        EXPECT_TRUE(nothingHeld(fake));
    }

    std::uint8_t status = 0xEE;
};

TEST_F(ListShowRun, PrintsTheListThatKestav1Wrote) {
    Bytes scan;
    for (const char* path : {"C:\\PICS\\CAT.GIF", "C:\\PICS\\README.TXT",
                             "C:\\PICS\\HOLIDAY\\BEACH.GIF", "C:LOGO.GIF"}) {
        const Bytes record = scanRecord(path);
        scan.insert(scan.end(), record.begin(), record.end());
    }
    fake.addFile(ScanFileABC, scan);
    run(ListBuilder, " ABC");
    const Bytes list = *fake.file(ListFileABC);

    show(" ABC");

    EXPECT_EQ(status, exit_status::Shown);
    EXPECT_EQ(fake.standardOutput(), "C:\\PICS\\CAT.GIF\tCAT.GIF\n"
                                     "C:\\PICS\\HOLIDAY\\BEACH.GIF\tBEACH.GIF\n"
                                     "C:LOGO.GIF\tC:LOGO.GIF\n");
    EXPECT_EQ(fake.standardError(), "");
    EXPECT_EQ(fake.file(ListFileABC), list);
}

// Each text through KESTAV0 and back: the text up to its trailing blanks,
// with what is not printable escaped.
TEST_F(ListShowRun, PrintsTheEntryThatKestav0WroteUnscrambled) {
    struct Case {
        std::string tail;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {" XYZ hello", " hello\n"},
        {" XYZhello   ", "hello\n"},
        {" XYZ", "\n"},
        {" XYZ a\tb ~\x7F\xE9", " a\\x09b ~\\x7F\\xE9\n"},
        {" XYZ " + std::string(70, 'w'), " " + std::string(62, 'w') + "\n"},
        {" XYZ C:\\x", " C:\\x5Cx\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        run(EntryWriter, c.tail);
        const std::size_t before = fake.standardOutput().size();
        show(" XYZ");
        EXPECT_EQ(status, exit_status::Shown);
        EXPECT_EQ(fake.standardOutput().substr(before), c.shown);
        EXPECT_EQ(fake.standardError(), "");
    }
}

TEST_F(ListShowRun, ReadsAFileByItsName) {
    // KESTAV0 without a key writes kestavl, with no extension.
    run(EntryWriter, "    hi");
    ASSERT_TRUE(fake.file("C:kestavl").has_value());
    show(" kestavl");
    EXPECT_EQ(status, exit_status::Shown);
    EXPECT_EQ(fake.standardOutput(), "hi\n");
}

TEST_F(ListShowRun, AFullPathRecordAndBytesOfEveryKindAreShown) {
    const std::string full(62, 'P');
    fake.addFile(ListFileABC,
                 listFileOf({{full + ".GIF", "X\r\n\x1A\xFF.GIF"}, {"C:\\x\\A.GIF", "A.GIF"}}));
    show(" ABC");
    EXPECT_EQ(status, exit_status::Shown);
    EXPECT_EQ(fake.standardOutput(),
              full + ".GIF\tX\\x0D\\x0A\\x1A\\xFF.GIF\nC:\\x5Cx\\A.GIF\tA.GIF\n");
}

TEST_F(ListShowRun, AListOfManyPairsIsPrintedWhole) {
    std::vector<std::string> names;
    for (int i = 0; i < 500; ++i) names.push_back("P" + std::to_string(i) + ".GIF");
    std::vector<ListPair> pairs;
    std::string expected;
    for (const std::string& name : names) {
        pairs.push_back({name, name});
        expected += name + "\t" + name + "\n";
    }
    fake.addFile(ListFileABC, listFileOf(pairs));
    show(" ABC");
    EXPECT_EQ(status, exit_status::Shown);
    EXPECT_EQ(fake.standardOutput(), expected);
}

// Files of another shape: the message, status 2, nothing on standard output.
struct ShapeCase {
    const char* label;
    Bytes file;
    std::string why;
};
void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.label; }

class OtherShape : public ListShowRun, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(OtherShape, IsRefusedWithItsReason) {
    fake.addFile(ListFileABC, GetParam().file);
    show(" ABC");
    EXPECT_EQ(status, exit_status::OtherShape);
    EXPECT_EQ(fake.standardOutput(), "");
    EXPECT_EQ(fake.standardError(),
              "kestavshow: C:kestavl.abc: not a list of KESTAV1 or an entry of KESTAV0: " +
                  GetParam().why + "\n");
}

// The list file of an entry of KESTAV0 whose record starts with `record`.
Bytes entryOf(Bytes record) {
    record.resize(EntryRecordSize, 0);
    return listFileBytes('u', {record});
}

Bytes with(Bytes file, std::size_t at, std::uint8_t byte) {
    file.at(at) = byte;
    return file;
}

Bytes plus(Bytes file, std::string_view more) {
    file.insert(file.end(), more.begin(), more.end());
    return file;
}

const Bytes OnePair = listFileOf({{"C:\\A.GIF", "A.GIF"}});
const Bytes TwoPairs = listFileOf({{"C:\\A.GIF", "A.GIF"}, {"C:\\B.GIF", "B.GIF"}});
const Bytes Entry = entryOf(bytesOf(" x"));

INSTANTIATE_TEST_SUITE_P(
    Files, OtherShape,
    ::testing::Values(
        ShapeCase{"Empty", {}, "it is empty"},
        ShapeCase{"PairWithoutItsCR", with(OnePair, 66, 'x'),
                  "pair 1 (bytes 0 to 135) has no CR, LF or 0x1A where a list has them"},
        ShapeCase{"PairWithoutItsLF", with(OnePair, 67, 0x0D),
                  "pair 1 (bytes 0 to 135) has no CR, LF or 0x1A where a list has them"},
        ShapeCase{"SecondPairWithoutItsLastCR", with(TwoPairs, 136 + 134, 0),
                  "pair 2 (bytes 136 to 271) has no CR, LF or 0x1A where a list has them"},
        ShapeCase{"PairEndedByAByteOfItsOwn", with(OnePair, 135, '!'),
                  "pair 1 (bytes 0 to 135) has no CR, LF or 0x1A where a list has them"},
        ShapeCase{"ListWithoutItsEnd", with(OnePair, 135, 0x0A),
                  "pair 2 (bytes 136 to 271) is missing: the list stops after a line feed"},
        ShapeCase{"ByteAfterTheList", plus(OnePair, "\n"),
                  "pair 2 (bytes 136 to 271) is cut short"},
        ShapeCase{"PairAfterTheEnd", with(TwoPairs, 135, 0x1A),
                  "pair 2 (bytes 136 to 271) follows the end-of-file byte 0x1A"},
        ShapeCase{"EntryWithAByteMore", plus(Entry, " "),
                  "it is neither 65 bytes long nor made of pairs of 136 bytes"},
        ShapeCase{"EntryWithTwoBytesMore", plus(Entry, "\r\n"),
                  "it is neither 65 bytes long nor made of pairs of 136 bytes"},
        ShapeCase{"EntryCutShort", Bytes(Entry.begin(), Entry.end() - 1),
                  "it is neither 65 bytes long nor made of pairs of 136 bytes"},
        ShapeCase{"EntryWithoutItsEnd", with(Entry, 64, 0x0A),
                  "its 65 bytes do not end with CR and 0x1A"},
        ShapeCase{"EntryWithoutItsCR", with(Entry, 63, ' '),
                  "its 65 bytes do not end with CR and 0x1A"},
        ShapeCase{"TextFile", bytesOf("hello\r\nworld\r\n"),
                  "it is neither 65 bytes long nor made of pairs of 136 bytes"},
        ShapeCase{"FileOfAnotherKind", bytesOf("T\x1A\x42\x00 and so on"sv),
                  "it is neither 65 bytes long nor made of pairs of 136 bytes"}),
    ByLabel());

struct FailureCase {
    const char* label;
    std::string tail;
    std::string message;
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

class ShowFailure : public ListShowRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ShowFailure, EndsWithStatus1AndItsMessage) {
    fake.addFile(ListFileABC, OnePair);
    show(GetParam().tail);
    EXPECT_EQ(status, exit_status::Unreadable);
    EXPECT_EQ(fake.standardOutput(), "");
    EXPECT_EQ(fake.standardError(), "kestavshow: " + GetParam().message + "\n");
}

const std::string UsageLine =
    "name one list file: kestavshow KEY or kestavshow FILE (kestavshow --help tells more)";

INSTANTIATE_TEST_SUITE_P(
    Arguments, ShowFailure,
    ::testing::Values(FailureCase{"MissingFile", " XYZ", "C:kestavl.xyz: no such file"},
                      FailureCase{"NoArgument", "", UsageLine},
                      FailureCase{"TwoArguments", " ABC XYZ", UsageLine},
                      // Fits the name field, but a base name has at most 8 characters.
                      FailureCase{"LongBaseName", " KESTAVLIST.A",
                                  "KESTAVLIST.A: not a key or a DOS file name of the current "
                                  "directory (such as ABC or kestavl.abc)"},
                      FailureCase{"ControlInTheArgument", " \x01\x02.x",
                                  "\\x01\\x02.x: not a key or a DOS file name of the current "
                                  "directory (such as ABC or kestavl.abc)"}),
    ByLabel());

// A read that fails halfway through a list: nothing is printed of it.
TEST_F(ListShowRun, AFailedReadEndsWithStatus1) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("P" + std::to_string(i) + ".GIF");
    std::vector<ListPair> pairs;
    for (const std::string& name : names) pairs.push_back({name, name});
    fake.addFile(ListFileABC, listFileOf(pairs));  // 5440 bytes: more than one buffer
    // The look at the first two bytes, the first buffer, then the refill fails.
    fake.failNext(HostCall::Read, {}, 2);

    show(" ABC");

    EXPECT_EQ(status, exit_status::Unreadable);
    EXPECT_EQ(fake.standardOutput(), "");
    EXPECT_EQ(fake.standardError(), "kestavshow: C:kestavl.abc: cannot be read (file status 30)\n");
}

// The lines of the first 1024 pairs are held back: a list that departs
// from its shape or cannot be read within them prints nothing on standard
// output. Past them each line is printed as its pair is read, so a later
// failure leaves the lines of the pairs before it, with the same message
// and status.
TEST_F(ListShowRun, HoldsBackTheLinesOfTheFirst1024Pairs) {
    constexpr std::size_t Pair = 136;
    std::vector<ListPair> pairs;
    std::vector<std::string> lines;
    for (int i = 1; i <= 1200; ++i) {
        const std::string name = "P" + std::to_string(i) + ".GIF";
        pairs.push_back({"C:\\" + name, name});
        lines.push_back("C:\\" + name + "\t" + name + "\n");
    }
    const auto listOf = [&](std::size_t count) {
        return listFileOf(std::vector<ListPair>(
            pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(count)));
    };
    const auto linesOf = [&](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += lines[i];
        return text;
    };
    const std::string otherShape = "C:kestavl.abc: not a list of KESTAV1 or an entry of KESTAV0: ";
    struct Case {
        const char* label;
        Bytes file;
        unsigned failedRead;  // the read that fails, counted from 1; 0 for none
        std::size_t linesShown;
        std::uint8_t status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the last of 1024 pairs without its CR", with(listOf(1024), 1023 * Pair + 66, 'x'), 0, 0,
         exit_status::OtherShape,
         otherShape + "pair 1024 (bytes 139128 to 139263) has no CR, LF or 0x1A where a list has "
                      "them"},
        {"the last of 1025 pairs without its CR", with(listOf(1025), 1024 * Pair + 66, 'x'), 0,
         1024, exit_status::OtherShape,
         otherShape + "pair 1025 (bytes 139264 to 139399) has no CR, LF or 0x1A where a list has "
                      "them"},
        {"1024 pairs, the last ended by LF", with(listOf(1024), 1024 * Pair - 1, 0x0A), 0, 1024,
         exit_status::OtherShape,
         otherShape + "pair 1025 (bytes 139264 to 139399) is missing: the list stops after a line "
                      "feed"},
        {"1025 pairs, shown whole", listOf(1025), 0, 1025, exit_status::Shown, ""},
        // The look at the first bytes, then 39 buffers of 4096 bytes: the
        // first 1174 pairs (159,664 bytes) are read whole.
        {"a read that fails past 1024 pairs", listOf(1200), 41, 1174, exit_status::Unreadable,
         "C:kestavl.abc: cannot be read (file status 30)"},
        {"a read that fails within 1024 pairs", listOf(1200), 30, 0, exit_status::Unreadable,
         "C:kestavl.abc: cannot be read (file status 30)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fake.addFile(ListFileABC, c.file);
        if (c.failedRead != 0) fake.failNext(HostCall::Read, {}, c.failedRead - 1);
        const std::size_t outputBefore = fake.standardOutput().size();
        const std::size_t errorBefore = fake.standardError().size();
        show(" ABC");
        EXPECT_EQ(status, c.status);
        // Thousands of lines: their count, then whether they are the right ones.
        const std::string shown = fake.standardOutput().substr(outputBefore);
        const std::string lineEnd = "\n";
        std::size_t count = 0;
        for (std::size_t at = shown.find(lineEnd); at != std::string::npos;
             at = shown.find(lineEnd, at + lineEnd.size())) {
            ++count;
        }
        EXPECT_EQ(count, c.linesShown);
        EXPECT_TRUE(shown == linesOf(c.linesShown)) << "not the lines of the first pairs";
        EXPECT_EQ(fake.standardError().substr(errorBefore),
                  c.message.empty() ? "" : "kestavshow: " + c.message + "\n");
    }
}

// A listing that standard output does not take was not shown.
TEST_F(ListShowRun, AListingThatCannotBeWrittenEndsWithStatus1) {
    fake.addFile(ListFileABC, listFileOf({{"C:\\PICS\\CAT.GIF", "CAT.GIF"}}));
    fake.refuseStandardOutput();

    show(" ABC");

    EXPECT_EQ(status, exit_status::Unreadable);
    EXPECT_EQ(fake.standardError(),
              "kestavshow: standard output: the listing could not be written\n");
}

// kestavshow asks to end at once and quietly when the reader of its
// listing goes: it stops at the first write that finds the reader gone,
// with no message. Where the host cannot end a run so (Windows), the write
// fails and the listing was not shown.
TEST_F(ListShowRun, AListingWhoseReaderWentEndsQuietly) {
    fake.addFile(ListFileABC, listFileOf({{"C:\\PICS\\CAT.GIF", "CAT.GIF"}}));
    fake.dropOutputReader();

    Program notAsking = ListShow;
    notAsking.beforeRun = nullptr;
    EXPECT_EQ(run(notAsking, " ABC"), exit_status::Unreadable);
    EXPECT_EQ(fake.standardError(),
              "kestavshow: standard output: the listing could not be written\n");

    const std::size_t errorBefore = fake.standardError().size();
    // Ended as by a signal, with the list file still open, as the process
    // leaves it to the system.
    EXPECT_EQ(run(" ABC"), FakeDosHost::EndedByBrokenOutput);
    EXPECT_EQ(fake.standardError().size(), errorBefore);
}

// A host path as the argument, run whole: its directory is entered before
// anything else, and the name after its last slash is the argument. A
// directory that cannot be entered is named in the message, and why, and
// nothing is shown.
TEST(ListShowHostPath, IsShownFromItsDirectory) {
    struct Case {
        std::string tail;
        bool refused;  // the host refuses to enter (access denied)
        std::string entered;
        std::uint8_t status;
        std::string message;
    };
    const std::string longName(256, 'a');
    const std::string longPath = "jobs/" + std::string(4091, 'b');
    const std::vector<Case> cases = {
        {" jobs/ABC", false, "jobs", exit_status::Shown, ""},
        {" jobs/kestavl.abc", false, "jobs", exit_status::Shown, ""},
        {" none/ABC", false, "", exit_status::Unreadable, "kestavshow: none: no such directory\n"},
        {" jobs/ABC", true, "", exit_status::Unreadable,
         "kestavshow: jobs: the directory cannot be entered\n"},
        {" " + longName + "/ABC", false, "", exit_status::Unreadable,
         "kestavshow: " + longName + ": the path is too long\n"},
        {" " + longPath + "/ABC", false, "", exit_status::Unreadable,
         "kestavshow: " + longPath + ": the path is too long\n"},
        {" jobs/", false, "jobs", exit_status::Unreadable,
         "kestavshow: name one list file: kestavshow KEY or kestavshow FILE (kestavshow --help "
         "tells more)\n"},
    };
    const Bytes list = listFileOf({{"C:\\PICS\\CAT.GIF", "CAT.GIF"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail.substr(0, 40));
        FakeDosHost fake;
        fake.addDirectory("C:jobs\\");
        fake.addFile(ListFileABC, list);
        if (c.refused)
            fake.failNext(HostCall::ChangeDirectory,
                          {.error = runsupport::dos_error::AccessDenied});
        const ProgramEnd end = runOnFakeHost(fake, ListShow, c.tail);
        EXPECT_TRUE(end.ended) << end.escaped;
        EXPECT_EQ(end.status, c.status);
        EXPECT_TRUE(nothingHeld(fake));
        EXPECT_EQ(fake.currentDirectory(), c.entered);
        EXPECT_EQ(fake.standardOutput(),
                  c.status == exit_status::Shown ? "C:\\PICS\\CAT.GIF\tCAT.GIF\n" : "");
        EXPECT_EQ(fake.standardError(), c.message);
    }
}

// Where the host takes no host path (Windows hands the command line over
// as it is), a slash is no part of a DOS name.
TEST_F(ListShowRun, ASlashIsNoPartOfADosName) {
    fake.takeNoHostPath();
    fake.addDirectory("C:tmp\\");
    show(" tmp/a");
    EXPECT_EQ(status, exit_status::Unreadable);
    EXPECT_EQ(fake.currentDirectory(), "");
    EXPECT_EQ(fake.standardError(),
              "kestavshow: tmp/a: not a key or a DOS file name of the current directory (such as "
              "ABC or kestavl.abc)\n");
}

// The directory is entered before the info request is answered: the name
// after the slash is what asks.
TEST_F(ListShowRun, AHostPathMayAskForHelp) {
    fake.addDirectory("C:jobs\\");
    EXPECT_EQ(run(" jobs/--help"), 0);
    EXPECT_EQ(fake.currentDirectory(), "jobs");
    EXPECT_EQ(fake.standardOutput().substr(0, 17), "Usage: kestavshow");

    EXPECT_EQ(run(" none/--help"), exit_status::Unreadable);
    EXPECT_EQ(fake.standardError(), "kestavshow: none: no such directory\n");
}

// On a console whose lines end with CR LF, every line of the listing and
// of the messages ends so.
TEST_F(ListShowRun, LinesEndAsTheConsoleEndsThem) {
    fake.useLineEnd("\r\n");
    fake.addFile(ListFileABC, listFileOf({{"C:\\A.GIF", "A.GIF"}, {"C:\\B.GIF", "B.GIF"}}));
    show(" ABC");
    EXPECT_EQ(status, exit_status::Shown);
    EXPECT_EQ(fake.standardOutput(), "C:\\A.GIF\tA.GIF\r\nC:\\B.GIF\tB.GIF\r\n");

    show(" XYZ");
    EXPECT_EQ(status, exit_status::Unreadable);
    EXPECT_EQ(fake.standardError(), "kestavshow: C:kestavl.xyz: no such file\r\n");
}

// Lists and entries that begin with a capital letter and 0x1A, as both
// programs write them, are shown as what they are.
TEST_F(ListShowRun, ShowsListsThatBeginWithACapitalAnd0x1A) {
    // The first path begins the scan file, and does not match; the second
    // begins the list.
    Bytes scan = scanRecord("C:\\NO.JPG");
    const Bytes second = scanRecord("A\x1A\\X.GIF");
    scan.insert(scan.end(), second.begin(), second.end());
    fake.addFile(ScanFileABC, scan);
    run(ListBuilder, " ABC");
    ASSERT_EQ(fake.file(ListFileABC)->at(1), 0x1A);
    show(" ABC");
    EXPECT_EQ(status, exit_status::Shown);
    EXPECT_EQ(fake.standardOutput(), "A\\x1A\\X.GIF\tX.GIF\n");

    // A printable text byte whose scrambled form is a capital letter,
    // then 0x1A, which the scramble leaves as it is.
    const auto& table = scrambleTable();
    char z = 0;
    for (std::size_t c = 0x21; c < 0x7F && z == 0; ++c) {
        if (table[c] >= 'A' && table[c] <= 'Z') z = static_cast<char>(c);
    }
    ASSERT_NE(z, 0);
    ASSERT_EQ(table[0x1A], 0x1A);
    run(EntryWriter, std::string(" XYZ") + z + "\x1A" + "abc");
    ASSERT_EQ(fake.file("C:kestavl.xyz")->at(1), 0x1A);
    const std::size_t before = fake.standardOutput().size();
    show(" XYZ");
    EXPECT_EQ(status, exit_status::Shown);
    EXPECT_EQ(fake.standardOutput().substr(before), std::string(1, z) + "\\x1Aabc\n");
    EXPECT_EQ(fake.standardError(), "");
}

// The file is opened once and read once to its end.
TEST_F(ListShowRun, OpensTheFileOnce) {
    fake.addFile(ListFileABC, listFileOf({{"C:\\A.GIF", "A.GIF"}, {"C:\\B.GIF", "B.GIF"}}));
    const std::size_t before = fake.callCount();
    show(" ABC");
    EXPECT_EQ(status, exit_status::Shown);
    EXPECT_EQ(std::count(fake.calls().begin() + static_cast<std::ptrdiff_t>(before),
                         fake.calls().end(), HostCall::Open),
              1);
}

}  // namespace
}  // namespace kestav::testing
