#pragma once
// Runs a program on the fake host through RunProgram, its --help and
// --version included, the way the program's main does on the real host.
// The tests' fixtures and the fuzz targets run every program through here.

#include <cstdint>
#include <string>
#include <string_view>

#include "fake_dos_host.h"
#include "runsupport/program.h"

namespace kestav::testing {

using runsupport::Program;

struct ProgramEnd {
    bool ended = false;       // the run ended through the host's exit
    std::uint8_t status = 0;  // its exit status, when it ended
    std::string escaped;      // what else left the run, if anything did
};

// Installs `fake` as the host, gives it `tail` as the command tail, and runs
// `program`. Nothing the run throws leaves this function.
ProgramEnd runOnFakeHost(FakeDosHost& fake, const Program& program, const std::string& tail);

}  // namespace kestav::testing
