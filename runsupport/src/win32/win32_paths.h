#pragma once
// DOS paths on Windows. Drive letters, backslashes and case-insensitive
// names are Windows' own, so a DOS path needs little more than a change of
// character set.

#include <cstdint>
#include <string>
#include <string_view>

namespace runsupport::win32 {

// The path that CreateFileW is given for `dosPath` (OEM code page bytes).
// "X:name" without a backslash after the colon names the current directory
// of drive X: for the current drive (`currentDrive`, an upper-case letter)
// that is the relative name alone; for another drive Windows resolves it
// against that drive's own current directory.
std::wstring hostPath(std::string_view dosPath, std::uint8_t currentDrive);

// The same path still in OEM bytes, as messages name the file.
std::string_view hostSpelling(std::string_view dosPath, std::uint8_t currentDrive);

// The drive a DOS path lies on, 0 for A: the one named, else the current one.
std::uint8_t driveNumber(std::string_view dosPath, std::uint8_t currentDrive);

}  // namespace runsupport::win32
