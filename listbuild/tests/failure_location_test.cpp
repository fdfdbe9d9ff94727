// Each step on the list file reports its failure from a place of its own,
// so that the location line of the report tells the steps apart; and a
// step's location is the same each time it fails.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "list_builder_run.h"
#include "scan_records.h"

namespace listbuild::testing {
namespace {

using runsupport::testing::Fault;
using runsupport::testing::HostCall;

struct StepFailure {
    const char* step;
    std::function<void(FakeDosHost&)> prepare;
};

Bytes threeMatches() {
    return scanFileOf({scanRecord("C:\\A.GIF"), scanRecord("C:\\B.GIF"), scanRecord("C:\\C.GIF")});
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

std::string failureOffset(const StepFailure& step) {
    FakeDosHost fake;
    fake.reportCodeAddresses();
    step.prepare(fake);
    const auto end = runsupport::testing::runProgram(fake, "KESTAV1", " ABC", &BuildList);
    EXPECT_TRUE(end.ended && end.status == 99) << step.step << ": " << fake.standardError();
    return runsupport::testing::locationOffset(fake.standardError());
}

TEST(FailureLocation, EachListFileStepReportsFromItsOwnPlace) {
    std::map<std::string, std::string> byOffset;
    for (const StepFailure& step : Steps) {
        const std::string offset = failureOffset(step);
        ASSERT_EQ(offset.size(), 4u) << step.step;
        EXPECT_EQ(failureOffset(step), offset) << step.step << " fails at another place the second time";
        const auto [known, fresh] = byOffset.emplace(offset, step.step);
        EXPECT_TRUE(fresh) << step.step << " reports the offset of " << known->second << ": " << offset;
    }
}

}  // namespace
}  // namespace listbuild::testing
