// The run frame: the parameter area, a host path given as the argument,
// the exit status EndRun makes of ReturnCode, the files EndRun closes, and
// the report of a fatal error.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dos_names.h"
#include "fatal_report.h"
#include "test_support.h"

namespace kestav::testing {
namespace {

using runsupport::CloseOption;
using runsupport::OpenMode;
using runsupport::ParmArea;

// Runs `step`, which must end the run, and gives the exit status.
template <typename Step>
std::optional<std::uint8_t> exitStatusOf(Step&& step) {
    // In these tests the end of a run arrives as a RunEnded exception that carries the status, so
    // the test goes on and can look at the files and the report afterwards.
    try {
        step();
    } catch (const RunEnded& end) {
        return end.status;
    }
    // The step came back without ending the run. An empty optional equals no status, so the
    // caller's comparison fails.
    return std::nullopt;
}

// Gives each test a host of its own and sets the program name that the reports show. StartRun is
// left to the tests, because some must first set the command tail or make an allocation fail.
class RunFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        runsupport::useHost(fake);
        runsupport::SetProgramName("KESTAV1");
    }
    FakeDosHost fake;
};

// The lines of a report, as the fake host's code offsets give them.

// --- GetParmArea -----------------------------------------------------------

struct TailCase {
    const char* label;
    // At most 127 bytes: the test subtracts the size from 127 in unsigned arithmetic, and the area
    // has just 127 bytes behind its two length bytes.
    std::string tail;
};

void PrintTo(const TailCase& c, std::ostream* out) { *out << c.label; }

class ParmAreaTest : public RunFrameTest, public ::testing::WithParamInterface<TailCase> {};

TEST_P(ParmAreaTest, CopiesTailAndNothingElse) {
    const std::string& tail = GetParam().tail;
    fake.setCommandTail(tail);
    runsupport::StartRun();
    ParmArea area;
    // Two marks: 0xEE shows which bytes GetParmArea leaves alone, and the 77 below shows that it
    // sets ReturnCode to 0.
    area.bytes.fill(0xEE);
    runsupport::ReturnCode = 77;

    runsupport::GetParmArea(area);

    EXPECT_EQ(runsupport::ReturnCode, 0);
    // The area holds 129 bytes: the length of the tail in two bytes, high byte first, then the
    // tail, then whatever was there before. For " ABC" that is 00 04 20 41 42 43 and 123 bytes of
    // 0xEE; the longest tail leaves no 0xEE.
    const Bytes expected = joined({Bytes{0x00, static_cast<std::uint8_t>(tail.size())},
                                   bytesOf(tail), repeated(0xEE, 127 - tail.size())});
    EXPECT_EQ(Bytes(area.bytes.begin(), area.bytes.end()), expected);

    const ParmArea first = area;
    runsupport::GetParmArea(area);  // the tail is never changed: same bytes again
    EXPECT_EQ(area.bytes, first.bytes);
}

std::string tailOf127() {
    std::string tail = " ";
    // The size ends the loop, not i. Behind the blank come 126 characters that run through the 94
    // from '!' to '~' and start over; the last, at i = 125, is '!' + 31, an '@'. Neighbours
    // differ, so a shifted copy would show.
    for (int i = 0; tail.size() < 127; ++i) tail.push_back(static_cast<char>('!' + i % 94));
    return tail;
}

INSTANTIATE_TEST_SUITE_P(Tails, ParmAreaTest,
                         ::testing::Values(TailCase{"Empty", ""}, TailCase{"KeyABC", " ABC"},
                                           TailCase{"ShortKey", " AB"},
                                           TailCase{"BytesAsTheyStand", " /ab\t  C  x"},
                                           TailCase{"EntryText", " ABCthe text to scramble"},
                                           TailCase{"Longest", tailOf127()}),
                         ByLabel{});

TEST_F(RunFrameTest, ParmAreaOfFreshProgramAfterShortTail) {
    fake.setCommandTail(" ABC");
    runsupport::StartRun();
    ParmArea area;  // zero-filled, as the programs' static storage is
    runsupport::GetParmArea(area);
    EXPECT_EQ(Bytes(area.bytes.begin(), area.bytes.begin() + 6),
              (Bytes{0x00, 0x04, 0x20, 0x41, 0x42, 0x43}));
    EXPECT_EQ(Bytes(area.bytes.begin() + 6, area.bytes.end()), repeated(0, 123));
    // tailFrom counts from 1: position 1 is the blank that leads the tail, position 2 the 'A'. The
    // length counts that blank too, hence 4.
    EXPECT_EQ(*area.tailFrom(2), 'A');
    EXPECT_EQ(area.length(), 4);
}

// --- A host path as the argument ---------------------------------------

// The one argument is split at its last slash: the directory before it is
// entered, the name after it is the tail. Anything else leaves the tail as
// it is and enters nothing.
TEST_F(RunFrameTest, HostPathArgumentIsSplitAtItsLastSlash) {
    struct Case {
        std::string tail;
        std::string directory;  // what is entered; "" for nothing
        std::string tailAfter;
    };
    const std::vector<Case> cases = {
        {" ABC", "", " ABC"},
        {" ./kestavl.abc", ".", " kestavl.abc"},
        {" /jobs/run1/kestavl.abc", "/jobs/run1", " kestavl.abc"},
        {" /kestavl.abc", "/", " kestavl.abc"},
        {" jobs/", "jobs", " "},
        {" jobs/ABC extra", "", " jobs/ABC extra"},  // not one argument
        {" jobs/" + std::string(130, 'N'), "jobs", " " + std::string(126, 'N')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        FakeDosHost host;
        runsupport::useHost(host);
        host.addDirectory("C:.");
        host.addDirectory("C:jobs");
        host.setCommandTail(c.tail);
        const runsupport::HostPathDirectory entered = runsupport::EnterHostPathDirectory();
        EXPECT_EQ(entered.directory, c.directory);
        const auto tail = host.commandTail();
        EXPECT_EQ(std::string(tail.begin(), tail.end()), c.tailAfter);
        const bool changed =
            std::count(host.calls().begin(), host.calls().end(), HostCall::ChangeDirectory) != 0;
        EXPECT_EQ(changed, !c.directory.empty());
        // Taken once: a second look finds no host path and leaves the tail.
        EXPECT_EQ(runsupport::EnterHostPathDirectory().directory, "");
        EXPECT_EQ(host.commandTail().size(), tail.size());
    }
}

TEST_F(RunFrameTest, StartRunClearsReturnCodeAndIndicator) {
    // Values other than 0, so that the zeros below can only come from StartRun.
    runsupport::ReturnCode = 1234;
    runsupport::ExceptionIndicator = 0x3031;
    runsupport::StartRun();
    EXPECT_EQ(runsupport::ReturnCode, 0);
    EXPECT_EQ(runsupport::ExceptionIndicator, 0);
}

// --- EndRun ----------------------------------------------------------------

struct ExitCase {
    std::uint16_t returnCode;
    std::uint8_t status;
};

class ExitStatusTest : public RunFrameTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitStatusTest, IsLowByteOfReturnCode) {
    runsupport::StartRun();
    // Set after StartRun, which would clear it. Only the low byte gets out: 300 is 256 + 44 and
    // ends as 44, and 256 ends as 0, just like a ReturnCode of 0.
    runsupport::ReturnCode = GetParam().returnCode;
    EXPECT_EQ(exitStatusOf([] { runsupport::EndRun(); }), GetParam().status);
    EXPECT_EQ(fake.standardError(), "");
    // StartRun allocates memory, as the test that makes this allocation fail shows; EndRun has to
    // give it back.
    EXPECT_EQ(fake.liveBlocks(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Codes, ExitStatusTest,
                         ::testing::Values(ExitCase{0, 0}, ExitCase{1, 1}, ExitCase{255, 255},
                                           ExitCase{256, 0}, ExitCase{300, 44},
                                           ExitCase{65535, 255}),
                         [](const ::testing::TestParamInfo<ExitCase>& p) {
                             return "ReturnCode" + std::to_string(p.param.returnCode);
                         });

TEST_F(RunFrameTest, EndRunClosesFilesLeftOpen) {
    runsupport::StartRun();
    fake.addFile(ScanFileABC, repeated('s', std::size_t{3} * 129));
    DeclaredFile scan("FLISTABC.WRK[B]", 129);
    DeclaredFile list("KESTAVL.ABC[N]", 66);
    scan.file.open(OpenMode::Input);
    scan.file.read();
    list.file.open(OpenMode::Output);
    list.writeRecord(padded(bytesOf("A"), 66));
    list.writeRecord(padded(bytesOf("B"), 66));
    runsupport::ReturnCode = 2;

    EXPECT_EQ(exitStatusOf([] { runsupport::EndRun(); }), 2);

    // As after an explicit close: the last line's CR and the final 0x1A.
    EXPECT_EQ(fake.file(ListFileABC), bytesOf("A\r\nB\r\x1A"));
    EXPECT_EQ(fake.file(ScanFileABC), repeated('s', std::size_t{3} * 129));
    EXPECT_EQ(fake.openHandles(), 0U);
    EXPECT_EQ(fake.liveBlocks(), 0U);
    EXPECT_FALSE(scan.file.isOpen());
    EXPECT_FALSE(list.file.isOpen());
    EXPECT_EQ(fake.standardError(), "");

    // EndRun closed them with option 2.
    list.file.open(OpenMode::Output);
    EXPECT_TRUE(outcome(list.file, "38", 0x3833));
    scan.file.open(OpenMode::Input);
    EXPECT_TRUE(outcome(scan.file, "38", 0x3833));
    EXPECT_EQ(fake.file(ListFileABC), bytesOf("A\r\nB\r\x1A"));
}

// The most recently opened file is closed first: it gets the one short
// write. The failed close changes nothing about the exit status.
TEST_F(RunFrameTest, EndRunClosesMostRecentFirst) {
    runsupport::StartRun();
    DeclaredFile older("KESTAVL.OLD[N]", 66);
    DeclaredFile newer("KESTAVL.NEW[N]", 66);
    older.file.open(OpenMode::Output);
    newer.file.open(OpenMode::Output);
    older.writeRecord(padded(bytesOf("OLDER"), 66));
    newer.writeRecord(padded(bytesOf("NEWER"), 66));
    // Set while both records are still in their buffers, so the fault meets the first write that
    // the closing makes. A whole OLDER file and a short NEWER one then tell which was closed
    // first.
    fake.failNext(HostCall::Write, Fault{Fault::Kind::ShortCount});
    runsupport::ReturnCode = 5;

    EXPECT_EQ(exitStatusOf([] { runsupport::EndRun(); }), 5);

    EXPECT_EQ(fake.file("C:kestavl.old"), bytesOf("OLDER\r\x1A"));
    const auto newest = fake.file("C:kestavl.new");
    ASSERT_TRUE(newest.has_value());
    EXPECT_LT(newest->size(), bytesOf("NEWER\r\x1A").size());
    // The close that failed must still give back its handle and its memory.
    EXPECT_EQ(fake.openHandles(), 0U);
    EXPECT_EQ(fake.liveBlocks(), 0U);
}

TEST_F(RunFrameTest, EndRunLeavesClosedFilesAlone) {
    runsupport::StartRun();
    DeclaredFile list("KESTAVL.ABC[N]", 66);
    list.file.open(OpenMode::Output);
    list.writeRecord(padded(bytesOf("A"), 66));
    list.file.close(CloseOption::Close);
    EXPECT_EQ(exitStatusOf([] { runsupport::EndRun(); }), 0);
    EXPECT_EQ(fake.file(ListFileABC), bytesOf("A\r\x1A"));
    list.file.open(OpenMode::Output);  // closed with option 1: no lock
    // A file that EndRun itself had closed would give "38" here.
    EXPECT_TRUE(outcome(list.file, "00", 0));
}

// --- FatalError ------------------------------------------------------------

TEST_F(RunFrameTest, StartRunWithoutMemoryReportsAndEnds99) {
    // Has to come before StartRun, whose allocation is the call meant to fail.
    fake.failNext(HostCall::Allocate);
    EXPECT_EQ(exitStatusOf([] { runsupport::StartRun(); }), 99);
    EXPECT_EQ(fake.standardError(), startFailureReport());
    EXPECT_EQ(runsupport::ReturnCode, 99);
}

TEST_F(RunFrameTest, FatalErrorPutsInsertsIn) {
    runsupport::SetProgramName("KESTAV0");
    runsupport::StartRun();
    // The text of message 12 is "File status %1 on file %2", and the inserts fill it in list
    // order. The name set above replaces the fixture's and is the one the report must show.
    EXPECT_EQ(exitStatusOf([] { runsupport::FatalError(12, {"35", ListFileABC}); }), 99);
    EXPECT_EQ(fake.standardError(), fileFailureReport("35", ListFileABC, "KESTAV0"));
}

// A "%" with no insert behind its number stays as it is.
TEST_F(RunFrameTest, FatalErrorKeepsPercentWithoutInsert) {
    runsupport::StartRun();
    // One insert for a text with two places: %1 becomes "9I" and %2 is left standing.
    EXPECT_EQ(exitStatusOf([] { runsupport::FatalError(12, {"9I"}); }), 99);
    EXPECT_EQ(fake.standardError(),
              messageLine(12, "File status 9I on file %2") + fakeStepLocation("KESTAV1"));
}

TEST_F(RunFrameTest, FatalErrorCutsLineAt128Bytes) {
    runsupport::StartRun();
    const std::string longInsert(200, 'x');
    EXPECT_EQ(exitStatusOf([&] { runsupport::FatalError(12, {longInsert, "name"}); }), 99);
    // The cut falls inside the first insert: "File status " takes 12 bytes and messageLine adds 11
    // of its own, which leaves room for 105 of the 200 x. The rest of the text and the second
    // insert are lost, but the location is still written.
    const std::string firstLine = messageLine(12, "File status " + std::string(105, 'x'));
    ASSERT_EQ(firstLine.size(), 128U);
    EXPECT_EQ(fake.standardError(), firstLine + fakeStepLocation("KESTAV1"));
}

TEST_F(RunFrameTest, FatalErrorEnds99WhateverReturnCodeHeld) {
    runsupport::StartRun();
    // Taken as it is, 300 would end the run with 44.
    runsupport::ReturnCode = 300;
    EXPECT_EQ(exitStatusOf([] { runsupport::FatalError(10, {}); }), 99);
    EXPECT_EQ(runsupport::ReturnCode, 99);
    EXPECT_EQ(fake.standardError(),
              messageLine(10, "Insufficient memory") + fakeStepLocation("KESTAV1"));
}

TEST_F(RunFrameTest, FatalErrorClosesOpenFiles) {
    runsupport::StartRun();
    DeclaredFile list("KESTAVL.ABC[N]", 66);
    list.file.open(OpenMode::Output);
    list.writeRecord(padded(bytesOf("A"), 66));
    EXPECT_EQ(exitStatusOf([] { runsupport::FatalError(10, {}); }), 99);
    // The fatal error closes the file as EndRun does, so the record still in the buffer reaches
    // the disk with its CR and the final 0x1A.
    EXPECT_EQ(fake.file(ListFileABC), bytesOf("A\r\x1A"));
    EXPECT_EQ(fake.openHandles(), 0U);
    EXPECT_EQ(fake.liveBlocks(), 0U);
}

// Once a report has begun, a further fatal error ends the run at once.
TEST_F(RunFrameTest, SecondFatalErrorEndsAtOnce) {
    runsupport::StartRun();
    EXPECT_EQ(exitStatusOf([] { runsupport::FatalError(10, {}); }), 99);
    // Kept as a copy, since the second call must add nothing to it although its message and
    // inserts differ.
    const std::string report = fake.standardError();
    EXPECT_EQ(exitStatusOf([] { runsupport::FatalError(12, {"97", "x"}); }), 99);
    EXPECT_EQ(fake.standardError(), report);
}

// A fatal error raised while EndRun closes the files of the first one: the
// run ends there, nothing more is written, and the file not yet closed
// stays as it was.
TEST_F(RunFrameTest, FatalErrorWhileClosingFilesEndsAtOnce) {
    runsupport::StartRun();
    DeclaredFile older("KESTAVL.OLD[N]", 66);
    DeclaredFile newer("KESTAVL.NEW[N]", 66);
    older.file.open(OpenMode::Output);
    newer.file.open(OpenMode::Output);
    older.writeRecord(padded(bytesOf("OLDER"), 66));
    newer.writeRecord(padded(bytesOf("NEWER"), 66));
    bool raised = false;
    fake.beforeCall = [&raised](HostCall call) {
        if (call == HostCall::Close && !raised) {
            raised = true;
            runsupport::FatalError(12, {"97", "second"});
        }
    };

    EXPECT_EQ(exitStatusOf([] { runsupport::FatalError(10, {}); }), 99);

    EXPECT_TRUE(raised);
    EXPECT_EQ(fake.standardError(),
              messageLine(10, "Insufficient memory") + fakeStepLocation("KESTAV1"));
    EXPECT_EQ(fake.file("C:kestavl.old"), Bytes{});  // never reached
    EXPECT_EQ(fake.file("C:kestavl.new"), bytesOf("NEWER\r\x1A"));
}

}  // namespace
}  // namespace kestav::testing
