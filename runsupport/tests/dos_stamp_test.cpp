// The DOS date and time of a POSIX time, as the POSIX host gives it for
// 5700h; pure arithmetic, so it is tested on every build.

#include <gtest/gtest.h>

#include <cstdint>

#include "../src/host_core/dos_stamp.h"
#include "dos_calls.h"

namespace kestav::testing {
namespace {

using runsupport::host_core::dosStampOf;

TEST(DosStampOf, CountsTheCivilDateInUtc) {
    const struct {
        std::int64_t seconds;
        DosStamp stamp;
    } cases[] = {
        {0, {0, 0}},                     // 1970: before DOS's first year
        {315532799, {0, 0}},             // 1979-12-31 23:59:59
        {315532800, {0x0021, 0x0000}},   // 1980-01-01 00:00:00
        {1709251199, {0x585D, 0xBF7D}},  // 2024-02-29 23:59:59, a leap day
        {1797775099, {0x5D94, 0x6F49}},  // 2026-12-20 13:58:19: seconds in pairs
        {4354819198, {0xFF9F, 0xBF7D}},  // 2107-12-31 23:59:58, the last DOS time
        {4354819200, {0, 0}},            // 2108
        {-1, {0, 0}},
    };
    for (const auto& c : cases) {
        const DosStamp got = dosStampOf(c.seconds);
        EXPECT_EQ(got.date, c.stamp.date) << c.seconds;
        EXPECT_EQ(got.time, c.stamp.time) << c.seconds;
    }
}

}  // namespace
}  // namespace kestav::testing
