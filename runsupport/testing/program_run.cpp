#include "program_run.h"

#include <exception>

#include "runsupport/run_frame.h"

namespace runsupport::testing {

ProgramEnd runProgram(FakeDosHost& fake, const Program& program, const std::string& tail) {
    useHost(fake);
    fake.setCommandTail(tail);
    SetProgramName(program.name);
    ProgramEnd end;
    try {
        StartRun();
        program.steps();
    } catch (const RunEnded& ended) {
        end.ended = true;
        end.status = ended.status;
    } catch (const std::exception& e) {
        end.escaped = e.what();
    } catch (...) {
        end.escaped = "an exception of unknown type";
    }
    return end;
}

}  // namespace runsupport::testing
