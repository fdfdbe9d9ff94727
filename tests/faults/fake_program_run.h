#pragma once
// Runs one of the two programs on the fake host from its start to its end
// and keeps what a caller could see of the run.

#include <cstdint>
#include <string>

#include "fake_dos_host.h"
#include "reference_entry.h"

namespace faults {

using runsupport::testing::Bytes;
using runsupport::testing::Fault;
using runsupport::testing::FakeDosHost;
using runsupport::testing::HostCall;

enum class Program { ListBuilder, EntryWriter };

struct RunOutcome {
    bool ended = false;        // the run ended through the host's exit
    std::uint8_t status = 0;   // its exit status, when it ended
    std::string escaped;       // what else left the run, if anything did
    std::string standardError;
};

// StartRun, then the program's own run, on `fake`, with `tail` as the
// command tail. Nothing the run throws other than the host's end of run
// leaves this function.
RunOutcome runOnFake(FakeDosHost& fake, Program program, const std::string& tail);

// The entry writer's scramble table, learnt by scrambling fields of one
// byte value each.
const reference::ScrambleTable& scrambleTable();

// The two lines of the fatal report for a record-file operation that gave
// `status` on `file`, from a program step of `program` on the fake host.
std::string fileFailureReport(const std::string& status, const std::string& file, Program program);

// The two lines of the fatal report for memory refused to StartRun.
std::string startFailureReport();

// Reads the status and file out of a report of the form above; false when
// `report` is not two such lines for `program`.
bool parseFileFailureReport(const std::string& report, Program program, std::string& status,
                            std::string& file);

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace faults
