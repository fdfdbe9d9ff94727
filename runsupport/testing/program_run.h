#pragma once
// Runs a program on the fake host from StartRun to its end, the way the
// program's main does on the real host.

#include <cstdint>
#include <string>
#include <string_view>

#include "fake_dos_host.h"

namespace runsupport::testing {

struct ProgramEnd {
    bool ended = false;       // the run ended through the host's exit
    std::uint8_t status = 0;  // its exit status, when it ended
    std::string escaped;      // what else left the run, if anything did
};

// Installs `fake` as the host, gives it `tail` as the command tail, and runs
// `program` (the program's steps after StartRun) under the program name
// `name`. Nothing the run throws leaves this function.
ProgramEnd runProgram(FakeDosHost& fake, std::string_view name, const std::string& tail,
                      void (*program)());

// The two lines of the fatal report that a program step on the fake host
// writes for a record-file operation that gave `status` on `file`; the fake
// host's code offset is always 0x00010ABC.
std::string fileFailureReport(std::string_view status, std::string_view file,
                              std::string_view programName);

// The four hexadecimal digits of the offset in the location line of a
// fatal report; "" when `report` has no such line.
std::string locationOffset(std::string_view report);

}  // namespace runsupport::testing
