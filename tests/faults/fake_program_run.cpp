#include "fake_program_run.h"

#include "entry_writer.h"
#include "list_builder.h"
#include "program_run.h"

namespace faults {

RunOutcome runOnFake(FakeDosHost& fake, Program program, const std::string& tail) {
    const runsupport::testing::Program steps =
        program == Program::ListBuilder
            ? runsupport::testing::Program{"KESTAV1", &listbuild::BuildList}
            : runsupport::testing::Program{"KESTAV0", &entrywrite::WriteEntry};
    const runsupport::testing::ProgramEnd end = runsupport::testing::runProgram(fake, steps, tail);
    RunOutcome outcome;
    outcome.ended = end.ended;
    outcome.status = end.status;
    outcome.escaped = end.escaped;
    outcome.standardError = fake.standardError();
    return outcome;
}

}  // namespace faults
