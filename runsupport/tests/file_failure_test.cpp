// The fatal report for a record-file operation the program cannot go past:
// message 12 with the status and the name of the file.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dos_names.h"
#include "fatal_report.h"
#include "runsupport/file_failure.h"
#include "test_support.h"

namespace kestav::testing {
namespace {

using runsupport::OpenMode;

class FileFailureTest : public RunningTest {
protected:
    void SetUp() override {
        runsupport::SetProgramName("KESTAV0");
        RunningTest::SetUp();
    }

    // Opens `f` with `mode`, then reports its status as the programs do.
    std::string reportAfterOpen(DeclaredFile& f, OpenMode mode) {
        f.file.open(mode);
        try {
            runsupport::FatalFileError(f.file);
        } catch (const RunEnded& end) {
            EXPECT_EQ(end.status, 99);
        }
        return fake.standardError();
    }
};

TEST_F(FileFailureTest, NamesTheHostFile) {
    DeclaredFile scan("FLISTABC.WRK[B]", 129);
    EXPECT_EQ(reportAfterOpen(scan, OpenMode::Input),
              fileFailureReport("35", ScanFileABC, "KESTAV0"));
}

// A name that cannot be parsed names no host file: the report shows the
// name field's printable bytes instead.
struct UnparsableName {
    const char* label;
    std::string_view field;
};

void PrintTo(const UnparsableName& c, std::ostream* out) { *out << c.label; }

class UnparsableNameReportTest : public FileFailureTest,
                                 public ::testing::WithParamInterface<UnparsableName> {};

TEST_P(UnparsableNameReportTest, ShowsNameField) {
    DeclaredFile list(GetParam().field, 63);
    EXPECT_EQ(reportAfterOpen(list, OpenMode::Output),
              fileFailureReport("39", GetParam().field, "KESTAV0"));
    EXPECT_FALSE(fake.file("C:kestavl.a").has_value());
}

INSTANTIATE_TEST_SUITE_P(Names, UnparsableNameReportTest,
                         ::testing::Values(UnparsableName{"QuestionMarkInsideExtension",
                                                          "KESTAVL.A?C[U]"},
                                           UnparsableName{"BaseNameTooLong", "KESTAVLAB.C[U]"}),
                         ByLabel{});

}  // namespace
}  // namespace kestav::testing
