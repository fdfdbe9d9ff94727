// Each step on the list file reports its failure from a place of its own,
// so that the location line of the report tells the steps apart; and a
// step's location is the same each time it fails.

#include <gtest/gtest.h>

#include "entry_writer_run.h"
#include "program_failures.h"

namespace kestav::testing {
namespace {

// A device gets the record at once; a file gets it at the close.
const StepFailure Steps[] = {
    {"open", [](FakeDosHost& f) { f.addFile(ListFileABC, {}, /*readOnly=*/true); }},
    {"write",
     [](FakeDosHost& f) {
         f.addDevice(ListFileABC);
         f.failNext(HostCall::Write, Fault{});
     }},
    {"close", [](FakeDosHost& f) { f.failNext(HostCall::Write, Fault{Fault::Kind::ShortCount}); }},
};

TEST(FailureLocation, EachListFileStepReportsFromItsOwnPlace) {
    expectEachStepReportsFromItsOwnPlace(EntryWriter, " ABC hello", Steps);
}

}  // namespace
}  // namespace kestav::testing
