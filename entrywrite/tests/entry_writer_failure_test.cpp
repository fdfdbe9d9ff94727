// A list file that cannot be opened, written or closed ends the run with
// the fatal report and exit status 99, so that exit status 0 always means
// the record is on disk. A failed open changes no file.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "entry_writer_run.h"

namespace entrywrite::testing {
namespace {

using runsupport::dos_error::AccessDenied;
using runsupport::dos_error::GeneralFailure;
using runsupport::testing::Fault;
using runsupport::testing::HostCall;

const Bytes EarlierList = bytesOf("earlier record\r\x1A");

struct FailureCase {
    const char* label;
    std::string tail;
    std::function<void(FakeDosHost&)> prepare;
    std::string status;        // the status the report names
    std::string reportedFile;  // the file the report names
    // A list file that must hold after the run what it held before it
    // (nothing at all if it did not exist).
    std::optional<std::string> untouched;
};

// Test names and failure messages show the case by its label.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

class EntryFailure : public EntryWriterRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EntryFailure, EndsWithTheFatalReport) {
    const FailureCase& c = GetParam();
    c.prepare(fake);
    const std::optional<Bytes> before = c.untouched ? fake.file(*c.untouched) : std::nullopt;

    EXPECT_EQ(run(c.tail), 99);

    EXPECT_EQ(fake.standardError(), fileFailureReport(c.status, c.reportedFile));
    EXPECT_EQ(standardOutput, "");
    if (c.untouched) {
        EXPECT_EQ(fake.file(*c.untouched), before);
    }
    expectNothingLeftOpen();
}

const FailureCase FailureCases[] = {
    {"ReadOnlyListFile", " ABC hello",
     [](FakeDosHost& f) { f.addFile(ListFileABC, EarlierList, /*readOnly=*/true); }, "37",
     ListFileABC, ListFileABC},
    {"ForeignListFile", " ABC hello",
     [](FakeDosHost& f) { f.addFile(ListFileABC, bytesOf("Q\x1A" "foreign data")); }, "9I",
     ListFileABC, ListFileABC},
    // "KESTAVL.[C][U]": the first option names kind c, which this system does not write.
    {"KeyNamingKindC", " [C]", [](FakeDosHost& f) { f.addFile("C:kestavl", EarlierList); }, "39",
     "C:kestavl", "C:kestavl"},
    // "KESTAVL.A[C[U]": an option that is not closed cannot be parsed. No
    // file is named then, so the report shows the name as the program built it.
    {"KeyOpeningAnOption", " A[C", [](FakeDosHost& f) { f.addFile("C:kestavl.a", EarlierList); },
     "39", "KESTAVL.A[C[U]", "C:kestavl.a"},
    // "KESTAVL.\AB[U]" names the file ab in a directory "kestavl.", which does not exist.
    {"KeyNamingAMissingDirectory", " \\AB hello", [](FakeDosHost&) {}, "92", "C:kestavl.\\ab",
     "C:kestavl.\\ab"},
    {"NoMemoryForTheBuffer", " ABC hello",
     [](FakeDosHost& f) {
         f.addFile(ListFileABC, EarlierList);
         f.failNext(HostCall::Allocate, {}, 1);  // the first block is the run's own
     },
     "96", ListFileABC, ListFileABC},
    // The file exists: after two looks at it, the create that would empty it fails.
    {"CreateFails", " ABC hello",
     [](FakeDosHost& f) {
         f.addFile(ListFileABC, EarlierList);
         f.failNext(HostCall::Create, Fault{Fault::Kind::Error, GeneralFailure});
     },
     "97", ListFileABC, ListFileABC},
    // The one record stays in the buffer until the close writes it.
    {"DiskFull", " ABC hello",
     [](FakeDosHost& f) { f.failNext(HostCall::Write, Fault{Fault::Kind::ShortCount}); }, "34",
     ListFileABC, std::nullopt},
    {"WriteDenied", " ABC hello",
     [](FakeDosHost& f) { f.failNext(HostCall::Write, Fault{Fault::Kind::Error, AccessDenied}); },
     "91", ListFileABC, std::nullopt},
    {"CloseFails", " ABC hello",
     [](FakeDosHost& f) { f.failNext(HostCall::Close, Fault{Fault::Kind::Error, GeneralFailure}); },
     "97", ListFileABC, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Failures, EntryFailure, ::testing::ValuesIn(FailureCases),
                         [](const auto& p) { return std::string(p.param.label); });

}  // namespace
}  // namespace entrywrite::testing
