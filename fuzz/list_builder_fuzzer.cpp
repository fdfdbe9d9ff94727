// The list builder over a fuzzed scan file: the exit status and the list
// file must be what the independent reading of the filter gives, the scan
// file stays as it was, and the run leaves nothing behind.

#include <cstddef>
#include <cstdint>

#include "dos_names.h"
#include "fake_dos_host.h"
#include "fuzz_check.h"
#include "list_builder.h"
#include "list_file_oracle.h"
#include "program_run.h"

namespace kestav::testing {

int checkOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes scan(data, data + size);
    const Bytes old{'o', 'l', 'd', 0x0D, 0x1A};

    FakeDosHost fake;
    fake.addFile(ScanFileABC, scan);
    fake.addFile(ListFileABC, old);
    const ProgramEnd run = runOnFakeHost(fake, listbuild::ListBuilderProgram, " ABC");

    const ScanVerdict verdict = filterScan(scan);
    const bool listed = !verdict.refused && verdict.matches > 0;
    FUZZ_CHECK(run.ended, "the run did not end through the frame");
    FUZZ_CHECK(fake.standardError().empty(), "report: %s", fake.standardError().c_str());
    FUZZ_CHECK(run.status == (listed ? listExitStatus(verdict.matches) : 0),
               "exit status %d for %zu matches", run.status, verdict.matches);
    const Bytes expected = listed ? listFileBytes('n', verdict.records) : old;
    FUZZ_CHECK(fake.file(ListFileABC) == expected, "list file differs");
    FUZZ_CHECK(fake.file(ScanFileABC) == scan, "scan file changed");
    FUZZ_CHECK(fake.liveBlocks() == 0 && fake.openHandles() == 0, "left allocated or open");
    return 0;
}

}  // namespace kestav::testing
