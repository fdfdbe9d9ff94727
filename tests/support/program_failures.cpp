/*
 * Makes a program fail at one step after another, each time on a new fake host, and compares the
 * code offsets in the fatal reports, so that two steps reporting from one place fail the test.
 */
#include "program_failures.h"

#include <map>

namespace kestav::testing {
namespace {

std::string failureOffset(const Program& program, const std::string& tail,
                          const StepFailure& step) {
    FakeDosHost fake;
    fake.reportCodeAddresses();
    step.prepare(fake);
    const auto end = runOnFakeHost(fake, program, tail);
    EXPECT_TRUE(end.ended && end.status == 99) << step.step << ": " << fake.standardError();
    return locationOffset(fake.standardError());
}

}  // namespace

void PrintTo(const FileFailureCase& c, std::ostream* out) { *out << c.label; }

void expectEachStepReportsFromItsOwnPlace(const Program& program, const std::string& tail,
                                          std::span<const StepFailure> steps) {
    std::map<std::string, std::string> byOffset;
    for (const StepFailure& step : steps) {
        const std::string offset = failureOffset(program, tail, step);
        // A wrong length returns from the function here, so the remaining steps are not run.
        ASSERT_EQ(offset.size(), 4u) << step.step;
        EXPECT_EQ(failureOffset(program, tail, step), offset)
            << step.step << " fails at another place the second time";
        // emplace keeps an offset already present, so known then names the earlier step that
        // reported it.
        const auto [known, fresh] = byOffset.emplace(offset, step.step);
        EXPECT_TRUE(fresh) << step.step << " reports the offset of " << known->second << ": "
                           << offset;
    }
}

}  // namespace kestav::testing
