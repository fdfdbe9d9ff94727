/*
 * Makes the host, tail and name ready before StartRun and turns what the run throws into a
 * ProgramEnd.
 */
#include "program_run.h"

#include <exception>

#include "runsupport/run_frame.h"

namespace kestav::testing {

ProgramEnd runOnFakeHost(FakeDosHost& fake, const Program& program, const std::string& tail) {
    useHost(fake);
    fake.setCommandTail(tail);
    runsupport::SetProgramName(program.name);
    ProgramEnd end;
    try {
        runsupport::StartRun();
        program.steps();
    } catch (const RunEnded& ended) {
        end.ended = true;
        end.status = ended.status;
    } catch (const std::exception& e) {
        end.escaped = e.what();
    } catch (...) {
        end.escaped = "an exception of unknown type";
    }
    // Steps that simply return leave every field at its default.
    return end;
}

}  // namespace kestav::testing
