// A list file that cannot be opened, written or closed ends the run with
// the fatal report and exit status 99, so that exit status 0 always means
// the record is on disk. A failed open changes no file.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "case_names.h"
#include "entry_writer_run.h"
#include "program_failures.h"

namespace kestav::testing {
namespace {

using runsupport::dos_error::AccessDenied;
using runsupport::dos_error::GeneralFailure;

const Bytes EarlierList = bytesOf("earlier record\r\x1A");

using EntryFailure = FileFailureTest<EntryWriter>;

TEST_P(EntryFailure, EndsWithTheFatalReport) { expectTheFatalReport(); }

const FileFailureCase FailureCases[] = {
    {"ReadOnlyListFile", " ABC hello",
     [](FakeDosHost& f) { f.addFile(ListFileABC, EarlierList, /*readOnly=*/true); }, "37",
     ListFileABC, ListFileABC},
    {"ForeignListFile", " ABC hello",
     [](FakeDosHost& f) {
         f.addFile(ListFileABC, bytesOf("Q\x1A"
                                        "foreign data"));
     },
     "9I", ListFileABC, ListFileABC},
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
     [](FakeDosHost& f) {
         f.failNext(HostCall::Write, Fault{Fault::Kind::Error, AccessDenied});
     },
     "91", ListFileABC, std::nullopt},
    {"CloseFails", " ABC hello",
     [](FakeDosHost& f) {
         f.failNext(HostCall::Close, Fault{Fault::Kind::Error, GeneralFailure});
     },
     "97", ListFileABC, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Failures, EntryFailure, ::testing::ValuesIn(FailureCases), ByLabel{});

}  // namespace
}  // namespace kestav::testing
