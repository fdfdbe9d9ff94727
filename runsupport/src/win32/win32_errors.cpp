/*
 * Sorts raw Win32 codes by value; ask isDiskFull before converting, since ERROR_DISK_FULL (112)
 * lies past 89 and becomes general failure.
 */
#include "win32_errors.h"

#include "win32_api.h"

namespace runsupport::win32 {

namespace {
constexpr std::uint32_t LastDosError = 89;
}

DosError dosErrorFromWin32(std::uint32_t error) {
    if (error >= 1 && error <= LastDosError) return static_cast<DosError>(error);
    return dos_error::GeneralFailure;
}

bool isDiskFull(std::uint32_t error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

}  // namespace runsupport::win32
