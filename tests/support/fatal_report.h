#pragma once
// The fatal report as the tests expect it, in one place: two lines on
// standard error, each ended by CR LF. The first is "JOV", the message
// number in four digits, a colon, a blank and the text; the second, the
// location line, is nine blanks and "Error detected at offset XXXX in
// segment SS of program " with the program's name.

#include <string>
#include <string_view>

namespace kestav::testing {

// The program's name as a step's location line shows it: padded with
// blanks to eight characters.
std::string paddedName(std::string_view program);

// The first line of message `number` with `text`, with its CR LF.
std::string messageLine(unsigned number, std::string_view text);
// The first line of message 12 for `status` on `file`.
std::string fileFailureLine(std::string_view status, std::string_view file);

// The location line, with its CR LF, for `offset` (four hexadecimal
// digits) in `segment`; `program` as the line shows it.
std::string locationLine(std::string_view offset, std::string_view segment,
                         std::string_view program);

// Whether `text` is exactly the location line of a report raised by a step
// of `program`: any offset of four hexadecimal digits, segment 00.
bool isStepLocation(std::string_view text, std::string_view program);

// The four hexadecimal digits of the offset in the location line of
// `report`; "" when it has no such line.
std::string locationOffset(std::string_view report);

// Reports on the fake host, whose code offset is always 0x00010ABC unless a
// test asks for the addresses themselves.

// The location line of a report raised while a step of `program` runs.
std::string fakeStepLocation(std::string_view program);
// The report for a record-file operation that gave `status` on `file`.
std::string fileFailureReport(std::string_view status, std::string_view file,
                              std::string_view program);
// The report for memory refused to StartRun, which comes before any
// program step.
std::string startFailureReport();
// Reads the status and file out of a report of the form fileFailureReport
// gives for `program`; false when `report` is not two such lines.
bool parseFileFailureReport(std::string_view report, std::string_view program, std::string& status,
                            std::string& file);

}  // namespace kestav::testing
