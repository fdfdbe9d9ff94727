#pragma once
// DOS paths on Windows. Drive letters, backslashes and case-insensitive
// names are Windows' own, so a DOS path needs little more than a change of
// character set.

#include <cstdint>
#include <string>
#include <string_view>

namespace runsupport::win32 {

// Where a DOS path lies: the name CreateFileW is given and the drive it is
// on.
struct HostPath {
    std::wstring name;
    std::uint8_t drive = 0;  // upper-case letter
};

// Maps `dosPath` (OEM code page bytes) onto the host. "X:name" without a
// backslash after the colon names the current directory of drive X: for
// the current drive (`currentDrive`, an upper-case letter) that is the
// relative name alone; for another drive Windows resolves it against that
// drive's own current directory. A path without a drive is on the current
// one.
HostPath resolve(std::string_view dosPath, std::uint8_t currentDrive);

// The name a message shows for `dosPath`: the host path still in OEM bytes.
std::string spellDosPath(std::string_view dosPath, std::uint8_t currentDrive);

}  // namespace runsupport::win32
