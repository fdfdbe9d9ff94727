#pragma once
// Win32 error codes as DOS error numbers. The first 89 Win32 codes are the
// DOS error numbers themselves (2 file not found, 5 access denied, 32
// sharing violation, 80 file exists, ...); Windows added the larger ones.

#include <cstdint>

#include "runsupport/dos_host.h"

namespace runsupport::win32 {

// The DOS error for a Win32 error code: 1 to 89 as they are, any other code
// (0 included, so that a failure never reads as success) general failure.
DosError dosErrorFromWin32(std::uint32_t error);

// A write that fails with one of these took what fitted: DOS reports a full
// disk as a short count, without an error.
bool isDiskFull(std::uint32_t error);

}  // namespace runsupport::win32
