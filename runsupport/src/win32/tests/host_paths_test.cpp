// DOS paths and DOS error numbers on Windows.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "win32_errors.h"
#include "win32_paths.h"

namespace {

using runsupport::win32::dosErrorFromWin32;
using runsupport::win32::driveNumber;
using runsupport::win32::hostPath;
using runsupport::win32::isDiskFull;

TEST(HostPath, IsTheDosPathWithTheCurrentDriveLeftOut) {
    const struct {
        std::string_view dosPath;
        char currentDrive;
        std::wstring_view hostPath;
        std::uint8_t drive;  // 0 for A
    } cases[] = {
        // The current directory of the current drive: the relative name.
        {"c:flistabc.wrk", 'C', L"flistabc.wrk", 2},
        {"C:kestavl.abc", 'C', L"kestavl.abc", 2},
        {"z:kestavl.", 'Z', L"kestavl.", 25},
        {"c:sub\\flist.wrk", 'C', L"sub\\flist.wrk", 2},
        // From the root, or on another drive: Windows resolves it.
        {"c:\\pics\\cat.gif", 'C', L"c:\\pics\\cat.gif", 2},
        {"d:flist.wrk", 'C', L"d:flist.wrk", 3},
        {"a:\\x.", 'Z', L"a:\\x.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dosPath);
        EXPECT_EQ(hostPath(c.dosPath, static_cast<std::uint8_t>(c.currentDrive)), c.hostPath);
        EXPECT_EQ(driveNumber(c.dosPath, static_cast<std::uint8_t>(c.currentDrive)), c.drive);
    }
}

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
