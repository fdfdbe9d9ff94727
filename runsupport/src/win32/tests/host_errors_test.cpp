// Win32 error codes as DOS error numbers.

#include <gtest/gtest.h>

#include <cstdint>

#include "win32_errors.h"

namespace kestav::testing {
namespace {

using runsupport::win32::dosErrorFromWin32;
using runsupport::win32::isDiskFull;

TEST(Win32Error, CodesUpTo89AreTheDosErrorNumbers) {
    const struct {
        std::uint32_t win32;
        runsupport::DosError dos;
    } cases[] = {
        {1, 1},
        {2, 2},
        {3, 3},
        {4, 4},
        {5, 5},
        {32, 32},
        {33, 33},
        {39, 39},
        {80, 80},
        {89, 89},
        // Codes DOS never had, and none at all, are a general failure.
        {0, 31},
        {90, 31},
        {112, 31},
        {123, 31},
        {183, 31},
        {0xFFFFFFFFu, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.win32);
        EXPECT_EQ(dosErrorFromWin32(c.win32), c.dos);
    }
}

TEST(Win32Error, DiskFullIsAShortCountOnWrite) {
    EXPECT_TRUE(isDiskFull(112));  // ERROR_DISK_FULL
    EXPECT_TRUE(isDiskFull(39));   // ERROR_HANDLE_DISK_FULL
    EXPECT_FALSE(isDiskFull(5));
    EXPECT_FALSE(isDiskFull(31));
}

}  // namespace
}  // namespace kestav::testing
