#include "program_run.h"

#include <exception>

#include "runsupport/program.h"

namespace kestav::testing {

ProgramEnd runOnFakeHost(FakeDosHost& fake, const Program& program, const std::string& tail) {
    useHost(fake);
    fake.setCommandTail(tail);
    ProgramEnd end;
    try {
        runsupport::RunProgram(program);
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

}  // namespace kestav::testing
