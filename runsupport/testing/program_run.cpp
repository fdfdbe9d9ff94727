#include "program_run.h"

#include <exception>

#include "runsupport/run_frame.h"

namespace runsupport::testing {

ProgramEnd runProgram(FakeDosHost& fake, std::string_view name, const std::string& tail,
                      void (*program)()) {
    useHost(fake);
    fake.setCommandTail(tail);
    SetProgramName(name);
    ProgramEnd end;
    try {
        StartRun();
        program();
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

std::string fileFailureReport(std::string_view status, std::string_view file,
                              std::string_view programName) {
    std::string name(programName);
    name.resize(8, ' ');
    return "JOV0012: File status " + std::string(status) + " on file " + std::string(file) +
           "\r\n         Error detected at offset 0ABC in segment 00 of program " + name + "\r\n";
}

std::string locationOffset(std::string_view report) {
    constexpr std::string_view Before = "\r\n         Error detected at offset ";
    const std::size_t at = report.find(Before);
    if (at == std::string_view::npos || report.size() < at + Before.size() + 4) return {};
    return std::string(report.substr(at + Before.size(), 4));
}

}  // namespace runsupport::testing
