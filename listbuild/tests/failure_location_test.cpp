// Each step on the list file reports its failure from a place of its own,
// so that the location line of the report tells the steps apart; and a
// step's location is the same each time it fails.

#include <gtest/gtest.h>

#include "list_builder_run.h"
#include "list_file_oracle.h"
#include "program_failures.h"

namespace kestav::testing {
namespace {

Bytes threeMatches() {
    return scanFile({scanRecord("C:\\A.GIF"), scanRecord("C:\\B.GIF"), scanRecord("C:\\C.GIF")});
}

// A device gets each record at once, so the first write is the path record
// and the second the name record; a file gets its one buffer at the close.
const StepFailure Steps[] = {
    {"open",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, threeMatches());
         f.addFile(ListFileABC, {}, /*readOnly=*/true);
     }},
    {"path record",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, threeMatches());
         f.addDevice(ListFileABC);
         f.failNext(HostCall::Write, Fault{});
     }},
    {"name record",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, threeMatches());
         f.addDevice(ListFileABC);
         f.failNext(HostCall::Write, Fault{}, 1);
     }},
    {"close",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, threeMatches());
         f.failNext(HostCall::Write, Fault{Fault::Kind::ShortCount});
     }},
};

TEST(FailureLocation, EachListFileStepReportsFromItsOwnPlace) {
    expectEachStepReportsFromItsOwnPlace(ListBuilder, " ABC", Steps);
}

}  // namespace
}  // namespace kestav::testing
