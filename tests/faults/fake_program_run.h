#pragma once
// One of the programs run on the fake host from its start to its end,
// for the fuzz targets. They are built without the tests and their support
// library, so they reach the run on the fake host through here; the tests
// themselves run the programs through the test-support library.

#include <cstdint>
#include <string>

#include "fake_dos_host.h"

namespace faults {

using runsupport::testing::Bytes;
using runsupport::testing::FakeDosHost;

enum class Program { ListBuilder, EntryWriter, ListShow };

struct RunOutcome {
    bool ended = false;       // the run ended through the host's exit
    std::uint8_t status = 0;  // its exit status, when it ended
    std::string escaped;      // what else left the run, if anything did
    std::string standardOutput;
    std::string standardError;
};

// StartRun, then the program's own run, on `fake`, with `tail` as the
// command tail. Nothing the run throws other than the host's end of run
// leaves this function.
RunOutcome runOnFake(FakeDosHost& fake, Program program, const std::string& tail);

}  // namespace faults
