/*
 * Turns a program choice into a name and entry function, runs it on the caller's fake host and
 * gathers the outcome in one struct.
 */
#include "fake_program_run.h"

#include "entry_writer.h"
#include "list_builder.h"
#include "list_show.h"
#include "program_run.h"

namespace faults {

RunOutcome runOnFake(FakeDosHost& fake, Program program, const std::string& tail) {
    // The last branch takes whatever is not one of the first two, so a new Program value would run
    // kestavshow until it gets its own branch.
    const runsupport::testing::Program steps =
        program == Program::ListBuilder
            ? runsupport::testing::Program{"KESTAV1", &listbuild::BuildList}
        : program == Program::EntryWriter
            ? runsupport::testing::Program{"KESTAV0", &entrywrite::WriteEntry}
            : runsupport::testing::Program{"kestavshow", &listshow::ShowList};
    const runsupport::testing::ProgramEnd end = runsupport::testing::runProgram(fake, steps, tail);
    RunOutcome outcome;
    outcome.ended = end.ended;
    outcome.status = end.status;
    outcome.escaped = end.escaped;
    outcome.standardOutput = fake.standardOutput();
    outcome.standardError = fake.standardError();
    return outcome;
}

}  // namespace faults
