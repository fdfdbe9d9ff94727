// kestavshow over a fuzzed list file: it shows the file exactly when the
// file has one of the two shapes, as an independent reading of them says,
// one line per pair or for the entry; any other file ends with status 2, a
// message and nothing on standard output (a fuzzed file, of at most a few
// KB, is far shorter than the 1024 pairs whose lines are held back). The
// file stays as it was, and the run leaves nothing behind.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dos_names.h"
#include "fake_dos_host.h"
#include "fuzz_check.h"
#include "list_show.h"
#include "program_run.h"

namespace kestav::testing {
namespace {

constexpr std::size_t PairSize = 136;
constexpr std::size_t EntrySize = 65;

// The number of lines the file shows: its pairs for a list, 1 for an
// entry, 0 for a file of another shape.
std::size_t linesShown(const Bytes& file) {
    if (file.size() == EntrySize) return file[63] == 0x0D && file[64] == 0x1A ? 1 : 0;
    if (file.empty() || file.size() % PairSize != 0) return 0;
    const std::size_t pairs = file.size() / PairSize;
    for (std::size_t k = 0; k < pairs; ++k) {
        const std::uint8_t* pair = file.data() + k * PairSize;
        const std::uint8_t end = k + 1 == pairs ? 0x1A : 0x0A;
        if (pair[66] != 0x0D || pair[67] != 0x0A || pair[134] != 0x0D || pair[135] != end) return 0;
    }
    return pairs;
}

// The fake host ends a line with LF, and a line shows no other LF.
std::size_t linesIn(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

int checkOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes file(data, data + size);
    FakeDosHost fake;
    fake.addFile(ListFileABC, file);
    const ProgramEnd run = runOnFakeHost(fake, listshow::ListShowProgram, " ABC");

    const std::size_t lines = linesShown(file);
    FUZZ_CHECK(run.ended, "the run did not end through the frame");
    if (lines != 0) {
        FUZZ_CHECK(run.status == 0, "exit status %d for a file of %zu lines", run.status, lines);
        FUZZ_CHECK(fake.standardError().empty(), "message: %s", fake.standardError().c_str());
        FUZZ_CHECK(linesIn(fake.standardOutput()) == lines, "%zu lines shown, %zu expected",
                   linesIn(fake.standardOutput()), lines);
    } else {
        FUZZ_CHECK(run.status == 2, "exit status %d for a file of another shape", run.status);
        FUZZ_CHECK(fake.standardOutput().empty(), "shown: %s", fake.standardOutput().c_str());
        FUZZ_CHECK(fake.standardError().rfind("kestavshow: C:kestavl.abc: not a list", 0) == 0,
                   "message: %s", fake.standardError().c_str());
    }
    FUZZ_CHECK(fake.file(ListFileABC) == file, "the file changed");
    FUZZ_CHECK(fake.liveBlocks() == 0 && fake.openHandles() == 0, "left allocated or open");
    return 0;
}

}  // namespace kestav::testing
