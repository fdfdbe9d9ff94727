/*
 * Composes the two-line fatal report that tests expect and takes reports apart again. The message
 * line and the location line each have one builder, and the whole reports are joined from these.
 * The checking and parsing functions take their patterns from the same builders and constants, so
 * a change of wording reaches both sides together.
 */
#include "fatal_report.h"

namespace kestav::testing {
namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view LocationLead = "         Error detected at offset ";
constexpr std::string_view FileLead = " on file ";
// The low four hexadecimal digits of the fake host's code offset 0x00010ABC.
constexpr std::string_view FakeOffset = "0ABC";
constexpr std::string_view StepSegment = "00";

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The first line of message 12 up to its status.
std::string fileFailureLead() {
    std::string lead = messageLine(12, "File status ");
    // Drops the CR LF that messageLine adds but keeps the blank after "status", so the status
    // follows directly.
    lead.resize(lead.size() - LineEnd.size());
    return lead;
}

}  // namespace

std::string paddedName(std::string_view program) {
    std::string name(program);
    // Also cuts a name longer than eight characters.
    name.resize(8, ' ');
    return name;
}

std::string messageLine(unsigned number, std::string_view text) {
    std::string digits = std::to_string(number);
    // 12 becomes "0012"; a number of five or more digits stays whole, and the test keeps the
    // unsigned subtraction from wrapping.
    digits.insert(0, digits.size() < 4 ? 4 - digits.size() : 0, '0');
    return "JOV" + digits + ": " + std::string(text) + std::string(LineEnd);
}

std::string fileFailureLine(std::string_view status, std::string_view file) {
    return messageLine(
        12, "File status " + std::string(status) + std::string(FileLead) + std::string(file));
}

std::string locationLine(std::string_view offset, std::string_view segment,
                         std::string_view program) {
    return std::string(LocationLead) + std::string(offset) + " in segment " + std::string(segment) +
           " of program " + std::string(program) + std::string(LineEnd);
}

bool isStepLocation(std::string_view text, std::string_view program) {
    // "XXXX" only holds the place of the offset, giving the pattern its full length; those four
    // positions are tested as upper-case hex digits instead of compared.
    const std::string pattern = locationLine("XXXX", StepSegment, paddedName(program));
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool offsetDigit = i >= LocationLead.size() && i < LocationLead.size() + 4;
        if (offsetDigit ? !isHexDigit(text[i]) : text[i] != pattern[i]) return false;
    }
    return true;
}

std::string locationOffset(std::string_view report) {
    // The leading CR LF means that the location line is found only after another line, not at the
    // very start of `report`.
    const std::string before = std::string(LineEnd) + std::string(LocationLead);
    const std::size_t at = report.find(before);
    if (at == std::string_view::npos || report.size() < at + before.size() + 4) return {};
    return std::string(report.substr(at + before.size(), 4));
}

std::string fakeStepLocation(std::string_view program) {
    return locationLine(FakeOffset, StepSegment, paddedName(program));
}

std::string fileFailureReport(std::string_view status, std::string_view file,
                              std::string_view program) {
    return fileFailureLine(status, file) + fakeStepLocation(program);
}

std::string startFailureReport() {
    // StartRun reports from the run support's own segment, under the name
    // a program has before it sets its own.
    return messageLine(10, "Insufficient memory") + locationLine(FakeOffset, "0001", "******");
}

bool parseFileFailureReport(std::string_view report, std::string_view program, std::string& status,
                            std::string& file) {
    const std::string lead = fileFailureLead();
    const std::string location = fakeStepLocation(program);
    // The length test comes first so that lead and location cannot overlap, which would make the
    // subtraction below wrap.
    if (report.size() < lead.size() + location.size() || !report.starts_with(lead) ||
        !report.ends_with(location)) {
        return false;
    }
    // What lies between: the status, " on file ", the file and CR LF.
    const std::string_view first =
        report.substr(lead.size(), report.size() - location.size() - lead.size());
    // A status is taken as exactly two characters. For "35 on file A.DAT" with its CR LF, 18
    // characters, the status is "35" and the name is the 18 - 2 - 9 - 2 = 5 characters from
    // position 11.
    if (first.size() < 2 + FileLead.size() + LineEnd.size() ||
        first.substr(2, FileLead.size()) != FileLead || !first.ends_with(LineEnd)) {
        return false;
    }
    status = std::string(first.substr(0, 2));
    file = std::string(
        first.substr(2 + FileLead.size(), first.size() - 2 - FileLead.size() - LineEnd.size()));
    // A line break inside the name means more than two lines. Here `status` and `file` are already
    // set even when the result is false; the earlier returns leave them untouched.
    return file.find_first_of("\r\n") == std::string::npos;
}

}  // namespace kestav::testing
