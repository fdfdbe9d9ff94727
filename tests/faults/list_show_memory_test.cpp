// kestavshow prints a list of any length in memory of a fixed size: a list
// of some 200 MB, whose listing is four times as long, is shown whole
// under an address-space limit of 32 MB.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "real_runs.h"

namespace kestav::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t RecordSize = 66;
constexpr std::size_t PairSize = 2 * (RecordSize + 2);

// A list of `pairs` pairs whose records are all the control byte 0x01, each
// shown as \x01: a path, a tab, a name and the line end, 4 * 66 * 2 + 1 + 1
// bytes a line.
void writeListOfControlBytes(const fs::path& file, std::size_t pairs) {
    constexpr std::size_t PairsAWrite = 10000;
    std::vector<char> pair(PairSize, '\x01');
    pair[RecordSize] = '\r';
    pair[RecordSize + 1] = '\n';
    pair[PairSize - 2] = '\r';
    pair[PairSize - 1] = '\n';
    std::vector<char> piece;
    for (std::size_t i = 0; i < PairsAWrite; ++i)
        piece.insert(piece.end(), pair.begin(), pair.end());
    std::ofstream out(file, std::ios::binary);
    for (std::size_t written = 0; written < pairs; written += PairsAWrite) {
        const std::size_t count = std::min(PairsAWrite, pairs - written);
        if (written + count == pairs) piece[count * PairSize - 1] = '\x1A';  // the end of the list
        out.write(piece.data(), static_cast<std::streamsize>(count * PairSize));
    }
    ASSERT_TRUE(out.flush()) << "cannot write " << file;
}

TEST_F(RealFault, ListShowPrintsA200MegabyteListIn32MegabytesOfAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit before the "
                    "program starts";
#endif
    if (!programEmulator().empty()) {
        GTEST_SKIP() << "the programs run under qemu-user, whose own memory the address-space "
                        "limit bounds: a run that runs short tells nothing of the program";
    }
    constexpr std::size_t Pairs = 1'500'000;  // 204 MB
    writeListOfControlBytes(dir / "kestavl.big", Pairs);
    constexpr std::size_t LineSize = 4 * RecordSize * 2 + 1 + 1;

    // The shell, the program and wc each have the limit; the listing is
    // counted as it comes, and the program's status follows on standard
    // error.
    ChildOptions options = childOptions(
        "/bin/sh",
        {"-c", "{ " + shellWordsOf(listShowProgram()) + " BIG; echo \"status $?\" >&2; } | wc -c"},
        dir);
    options.addressSpaceLimit = std::uint64_t{32} * 1024 * 1024;
    const RunResult result = runChild(options);

    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError, "status 0\n") << "kestavshow ran short of memory";
    EXPECT_EQ(std::stoull(result.standardOutput), Pairs * LineSize) << "the bytes of the listing";
}

}  // namespace
}  // namespace kestav::testing
