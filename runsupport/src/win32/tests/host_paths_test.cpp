// DOS paths on Windows.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "win32_paths.h"

namespace kestav::testing {
namespace {

using runsupport::win32::oemHostPathOf;
using runsupport::win32::resolve;

TEST(HostPath, IsTheDosPathWithTheCurrentDriveLeftOut) {
    const struct {
        std::string_view dosPath;
        char currentDrive;
        std::wstring_view hostPath;
        char drive;
    } cases[] = {
        // The current directory of the current drive: the relative name.
        {"c:flistabc.wrk", 'C', L"flistabc.wrk", 'C'},
        {"C:kestavl.abc", 'C', L"kestavl.abc", 'C'},
        {"z:kestavl.", 'Z', L"kestavl.", 'Z'},
        {"c:sub\\flist.wrk", 'C', L"sub\\flist.wrk", 'C'},
        // From the root, or on another drive: Windows resolves it.
        {"c:\\pics\\cat.gif", 'C', L"c:\\pics\\cat.gif", 'C'},
        {"d:flist.wrk", 'C', L"d:flist.wrk", 'D'},
        {"a:\\x.", 'Z', L"a:\\x.", 'A'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dosPath);
        const auto current = static_cast<std::uint8_t>(c.currentDrive);
        const runsupport::win32::HostPath path = resolve(c.dosPath, current);
        EXPECT_EQ(path.name, c.hostPath);
        EXPECT_EQ(path.drive, static_cast<std::uint8_t>(c.drive));
        // Messages name the file as CreateFileW is given it.
        const std::string spelled = oemHostPathOf(c.dosPath, current);
        EXPECT_EQ(std::wstring(spelled.begin(), spelled.end()), c.hostPath);
    }
}

}  // namespace
}  // namespace kestav::testing
