// The checks that the tests of the built programs hold every run to: they
// must refuse a run that differs from what they stand for in any one
// respect, or the tests that use them would pass on a wrong program.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_names.h"
#include "dos_names.h"
#include "fatal_report.h"
#include "run_checks.h"

namespace kestav::testing {
namespace {

// The one report the check must accept as it stands. The blank after KESTAV1 belongs to it: the
// program name fills eight characters before the CR LF.
const std::string Report =
    "JOV0012: File status 37 on file kestavl.abc\r\n"
    "         Error detected at offset 1A2F in segment 00 of program KESTAV1 \r\n";

// The values follow the member order of RunResult: exit status 99, signal 0, not timed out, empty
// standard output. Reordering that struct would change what they mean.
RunResult reported(std::string standardError = Report) {
    return RunResult{99, 0, false, "", std::move(standardError)};
}

struct ReportCase {
    const char* label;
    RunResult run;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.label; }

// The run is taken by value, so the caller's object stays as it was and can serve several cases. A
// plain function pointer accepts only lambdas that capture nothing.
RunResult with(RunResult run, void (*change)(RunResult&)) {
    change(run);
    return run;
}

class FatalFileReportCheck : public ::testing::TestWithParam<ReportCase> {};

TEST_P(FatalFileReportCheck, AcceptsOnlyThatReport) {
    // AssertionResult converts to bool only explicitly, hence the cast. Comparing with the flag
    // makes a refusal the passing outcome for the cases marked false.
    EXPECT_EQ(static_cast<bool>(fatalFileReport(GetParam().run, "37", "kestavl.abc", "KESTAV1")),
              GetParam().accepted);
}

// Each refused case departs from the accepted report in one respect, so its failure points at the
// rule that was lost. The offset is held to its form and not its value: 0000 passes, while 1a2f is
// refused for its lower case. The name kestavl.ab is a mere prefix of the expected one, which a
// loose comparison could let through. TimedOut keeps exit status 99, so the flag alone has to
// cause the refusal.
INSTANTIATE_TEST_SUITE_P(
    Runs, FatalFileReportCheck,
    ::testing::Values(
        ReportCase{"TheReport", reported(), true},
        ReportCase{
            "OffsetOfOtherDigits",
            reported(fileFailureLine("37", "kestavl.abc") + locationLine("0000", "00", "KESTAV1 ")),
            true},
        ReportCase{"OtherStatus",
                   reported(fileFailureLine("34", "kestavl.abc") + fakeStepLocation("KESTAV1")),
                   false},
        ReportCase{"OtherFile",
                   reported(fileFailureLine("37", "kestavl.ab") + fakeStepLocation("KESTAV1")),
                   false},
        ReportCase{"OtherProgram",
                   reported(fileFailureLine("37", "kestavl.abc") + fakeStepLocation("KESTAV0")),
                   false},
        ReportCase{
            "ProgramNameNotPadded",
            reported(fileFailureLine("37", "kestavl.abc") + locationLine("1A2F", "00", "KESTAV1")),
            false},
        ReportCase{
            "LowerCaseOffset",
            reported(fileFailureLine("37", "kestavl.abc") + locationLine("1a2f", "00", "KESTAV1 ")),
            false},
        ReportCase{"OtherSegment",
                   reported(fileFailureLine("37", "kestavl.abc") +
                            locationLine("1A2F", "0001", "KESTAV1 ")),
                   false},
        ReportCase{"NoLocationLine", reported(fileFailureLine("37", "kestavl.abc")), false},
        ReportCase{
            "LineEndsWithoutCR",
            reported("JOV0012: File status 37 on file kestavl.abc\n" + fakeStepLocation("KESTAV1")),
            false},
        ReportCase{"ALineMore", reported(Report + Report), false},
        ReportCase{"SomethingOnStandardOutput",
                   with(reported(), [](RunResult& r) { r.standardOutput = "x"; }), false},
        ReportCase{"ExitStatusNot99", with(reported(), [](RunResult& r) { r.exitStatus = 98; }),
                   false},
        ReportCase{"EndedBySignal", with(reported(), [](RunResult& r) { r.exitStatus = -1; }),
                   false},
        ReportCase{"TimedOut", with(reported(), [](RunResult& r) { r.timedOut = true; }), false}),
    ByLabel{});

TEST(FatalFileReportOnAnyNameCheck, LooksAtAllButTheName) {
    EXPECT_TRUE(fatalFileReportOnAnyName(reported(), "37", "KESTAV1"));
    // A name with a drive, a dot and a backslash must not upset the search for the end of the
    // first line.
    EXPECT_TRUE(fatalFileReportOnAnyName(
        reported(fileFailureLine("37", "C:kestavl.a\\b") + fakeStepLocation("KESTAV1")), "37",
        "KESTAV1"));
    EXPECT_FALSE(fatalFileReportOnAnyName(reported(), "92", "KESTAV1"));
    EXPECT_FALSE(fatalFileReportOnAnyName(reported(), "37", "KESTAV0"));
    // Even an empty third line counts as output beyond the report.
    EXPECT_FALSE(fatalFileReportOnAnyName(reported(Report + "\r\n"), "37", "KESTAV1"));
}

TEST(QuietRunCheck, AcceptsOnlyThatStatusAndNoOutput) {
    // Status 3 shows that quiet does not mean successful: the status is compared with the one
    // asked for.
    const RunResult quiet{3, 0, false, "", ""};
    EXPECT_TRUE(quietRun(quiet, 3));
    EXPECT_FALSE(quietRun(quiet, 2));
    EXPECT_FALSE(quietRun(with(quiet, [](RunResult& r) { r.standardOutput = "x"; }), 3));
    EXPECT_FALSE(quietRun(with(quiet, [](RunResult& r) { r.standardError = "x"; }), 3));
    EXPECT_FALSE(quietRun(with(quiet, [](RunResult& r) { r.timedOut = true; }), 3));
}

// The fake host's reports read back as they were made.
TEST(FileFailureReport, ReadsBackItsStatusAndFile) {
    std::string status;
    std::string file;
    // ASSERT stops the test here on failure, since the next two checks read the strings that this
    // call fills.
    ASSERT_TRUE(parseFileFailureReport(fileFailureReport("9I", ListFileABC, "KESTAV0"), "KESTAV0",
                                       status, file));
    EXPECT_EQ(status, "9I");
    EXPECT_EQ(file, ListFileABC);
    // The same report is refused when another program is named, so the parser does check whose
    // location line it reads.
    EXPECT_FALSE(parseFileFailureReport(fileFailureReport("9I", ListFileABC, "KESTAV0"), "KESTAV1",
                                        status, file));
    EXPECT_FALSE(parseFileFailureReport(startFailureReport(), "KESTAV0", status, file));
    // The offset is taken from the location line; the first line alone has none and gives an empty
    // string.
    EXPECT_EQ(locationOffset(Report), "1A2F");
    EXPECT_EQ(locationOffset(fileFailureLine("37", "kestavl.abc")), "");
}

}  // namespace
}  // namespace kestav::testing
