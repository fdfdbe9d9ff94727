// The exit status tells how many paths were listed: the count itself up to
// 254, and 255 for that many or more, so that a count never wraps to a
// small number or to 0 ("nothing found").

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "list_builder_run.h"
#include "list_file_oracle.h"

namespace kestav::testing {
namespace {

struct CountCase {
    std::uint32_t matches;
    std::uint8_t status;
};

void PrintTo(const CountCase& c, std::ostream* out) { *out << c.matches << " matches"; }

class MatchCount : public ListBuilderRun, public ::testing::WithParamInterface<CountCase> {};

TEST_P(MatchCount, ExitStatusIsTheCountUpTo255) {
    const CountCase& c = GetParam();
    // A JPEG path after every tenth match: records that do not match are not counted.
    const Bytes match = scanRecord("C:\\PICS\\CAT.GIF");
    const Bytes other = scanRecord("C:\\PICS\\CAT.JPG");
    Bytes scan;
    scan.reserve(static_cast<std::size_t>(c.matches) * 2 * ScanRecordSize);
    for (std::uint32_t i = 0; i < c.matches; ++i) {
        scan.insert(scan.end(), match.begin(), match.end());
        if (i % 10 == 0) scan.insert(scan.end(), other.begin(), other.end());
    }
    fake.addFile(ScanFileABC, std::move(scan));

    EXPECT_EQ(run(" ABC"), c.status);

    // Every match is on disk, whatever the exit status says.
    const std::vector<ListPair> pairs(c.matches, ListPair{"C:\\PICS\\CAT.GIF", "CAT.GIF"});
    const auto list = listFile();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->size(), static_cast<std::size_t>(c.matches) * 2 * (ListRecordSize + 2));
    EXPECT_TRUE(*list == listFileOf(pairs))
        << "the list file differs from " << c.matches << " pairs";
    EXPECT_EQ(fake.standardError(), "");
    EXPECT_TRUE(nothingHeld(fake));
}

INSTANTIATE_TEST_SUITE_P(Counts, MatchCount,
                         ::testing::Values(CountCase{1, 1}, CountCase{2, 2}, CountCase{254, 254},
                                           CountCase{255, 255}, CountCase{256, 255},
                                           CountCase{300, 255}, CountCase{65535, 255},
                                           CountCase{65536, 255}, CountCase{70000, 255}),
                         [](const auto& p) { return std::to_string(p.param.matches) + "Matches"; });

}  // namespace
}  // namespace kestav::testing
