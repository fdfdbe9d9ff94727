#include "fake_program_run.h"

#include "encrypt.h"
#include "entry_writer.h"
#include "list_builder.h"
#include "program_run.h"
#include "runsupport/run_frame.h"

namespace faults {
namespace {

const char* programName(Program program) {
    return program == Program::ListBuilder ? "KESTAV1 " : "KESTAV0 ";
}

// The location line of a report from a program step on the fake host,
// whose code offset is always 0x00010ABC.
std::string stepLocation(Program program) {
    return std::string("         Error detected at offset 0ABC in segment 00 of program ") +
           programName(program) + "\r\n";
}

}  // namespace

RunOutcome runOnFake(FakeDosHost& fake, Program program, const std::string& tail) {
    const bool lists = program == Program::ListBuilder;
    const runsupport::testing::ProgramEnd end = runsupport::testing::runProgram(
        fake, lists ? "KESTAV1" : "KESTAV0", tail, lists ? &listbuild::BuildList : &entrywrite::WriteEntry);
    RunOutcome outcome;
    outcome.ended = end.ended;
    outcome.status = end.status;
    outcome.escaped = end.escaped;
    outcome.standardError = fake.standardError();
    return outcome;
}

const reference::ScrambleTable& scrambleTable() {
    static const reference::ScrambleTable table = [] {
        reference::ScrambleTable learnt{};
        for (unsigned value = 0; value < 256; ++value) {
            std::uint8_t field[entrywrite::EntryTextLength];
            for (auto& byte : field) byte = static_cast<std::uint8_t>(value);
            entrywrite::ENCRYPT(field);
            learnt[value] = field[0];
        }
        return learnt;
    }();
    return table;
}

std::string fileFailureReport(const std::string& status, const std::string& file, Program program) {
    return runsupport::testing::fileFailureReport(status, file, programName(program));
}

std::string startFailureReport() {
    return "JOV0010: Insufficient memory\r\n"
           "         Error detected at offset 0ABC in segment 0001 of program ******\r\n";
}

bool parseFileFailureReport(const std::string& report, Program program, std::string& status,
                            std::string& file) {
    const std::string head = "JOV0012: File status ";
    const std::string location = stepLocation(program);
    if (report.size() < head.size() + location.size() || report.compare(0, head.size(), head) != 0) {
        return false;
    }
    if (report.compare(report.size() - location.size(), location.size(), location) != 0) return false;
    const std::string first = report.substr(head.size(), report.size() - location.size() - head.size());
    const std::string middle = " on file ";
    if (first.size() < 2 + middle.size() + 2 || first.compare(2, middle.size(), middle) != 0) return false;
    if (first.compare(first.size() - 2, 2, "\r\n") != 0) return false;
    status = first.substr(0, 2);
    file = first.substr(2 + middle.size(), first.size() - 2 - middle.size() - 2);
    return file.find_first_of("\r\n") == std::string::npos;
}

}  // namespace faults
