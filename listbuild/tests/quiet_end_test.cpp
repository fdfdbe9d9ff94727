// Runs that find nothing to list end with 0 and leave the list file alone:
// a scan file that is missing, empty, refused at open or without a match.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "case_names.h"
#include "list_builder_run.h"
#include "list_file_oracle.h"

namespace kestav::testing {
namespace {

using namespace std::string_literals;

struct QuietCase {
    const char* label;
    std::string tail;
    std::function<void(FakeDosHost&)> prepare;
    std::string listFile;
};

// Test names and failure messages show the case by its label.
void PrintTo(const QuietCase& c, std::ostream* out) { *out << c.label; }

// A scan file that is there, whose open fails with `error`.
std::function<void(FakeDosHost&)> scanOpenFailsWith(runsupport::DosError error) {
    return [error](FakeDosHost& f) {
        f.addFile(ScanFileABC, scanRecord("C:\\X.GIF"));
        f.failNext(HostCall::Open, {Fault::Kind::Error, error});
    };
}

class QuietEnd : public ListBuilderRun, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(QuietEnd, LeavesAnExistingListFileAsItWas) {
    const QuietCase& c = GetParam();
    const Bytes earlier = listFileOf({{"C:\\OLD\\OLD.GIF", "OLD.GIF"}});
    fake.addFile(c.listFile, earlier);
    c.prepare(fake);

    EXPECT_EQ(run(c.tail), 0);

    EXPECT_EQ(listFile(c.listFile), earlier);
    EXPECT_EQ(fake.standardError(), "");
    EXPECT_EQ(standardOutput, "");
    EXPECT_TRUE(nothingHeld(fake));
}

TEST_P(QuietEnd, CreatesNoListFile) {
    const QuietCase& c = GetParam();
    c.prepare(fake);

    EXPECT_EQ(run(c.tail), 0);

    EXPECT_EQ(listFile(c.listFile), std::nullopt);
    EXPECT_EQ(fake.standardError(), "");
    EXPECT_TRUE(nothingHeld(fake));
}

const QuietCase QuietCases[] = {
    {"MissingScanFile", " ABC", [](FakeDosHost&) {}, ListFileABC},
    {"EmptyScanFile", " ABC", [](FakeDosHost& f) { f.addFile(ScanFileABC, {}); }, ListFileABC},
    {"NoMatch", " ABC",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, scanFile({scanRecord("C:\\A.JPG"), scanRecord("C:\\B.gif"),
                                          scanRecord("C:\\C.GIF ")}));
     },
     ListFileABC},
    // A file that begins with a capital letter and 0x1A is not a scan file.
    {"ForeignScanFile", " ABC",
     [](FakeDosHost& f) { f.addFile(ScanFileABC, rawRecord("A\x1A\\X.GIF\0"s)); }, ListFileABC},
    {"ScanFileMissingOnOpen", " ABC", scanOpenFailsWith(runsupport::dos_error::FileNotFound),
     ListFileABC},
    {"ScanDirectoryMissing", " ABC", scanOpenFailsWith(runsupport::dos_error::PathNotFound),
     ListFileABC},
    {"ScanFileRefused", " ABC", scanOpenFailsWith(runsupport::dos_error::AccessDenied),
     ListFileABC},
    {"ScanFileHeldByAnotherRun", " ABC", scanOpenFailsWith(runsupport::dos_error::SharingViolation),
     ListFileABC},
    // "FLIST[X].WRK[B]" names the kind X, which does not exist.
    {"ScanNameThatCannotBeParsed", " [X]",
     [](FakeDosHost& f) { f.addFile("C:flist", scanRecord("C:\\X.GIF")); }, "C:kestavl"},
};

INSTANTIATE_TEST_SUITE_P(ScanFiles, QuietEnd, ::testing::ValuesIn(QuietCases), ByLabel{});

}  // namespace
}  // namespace kestav::testing
