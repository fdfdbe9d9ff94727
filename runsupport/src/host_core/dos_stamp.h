#pragma once
// The DOS date and time of a file (5700h) from a POSIX time.

#include <cstdint>

#include "runsupport/dos_host.h"

namespace runsupport::host_core {

// The DOS date and time word pair of a POSIX time, in UTC; zero for a time
// DOS cannot show (before 1980 or after 2107).
DosStamp dosStampOf(std::int64_t secondsSinceEpoch);

}  // namespace runsupport::host_core
