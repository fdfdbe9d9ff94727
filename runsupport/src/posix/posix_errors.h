#pragma once
// errno values as DOS error numbers.

#include "runsupport/dos_host.h"

namespace runsupport::posix {

// The DOS error number for an errno value; anything without a DOS
// counterpart (0 included, so that a failure never reads as success) is a
// general failure.
DosError dosErrorFromErrno(int error);

// A write that fails with one of these took what fitted: DOS reports a full
// disk as a short count, without an error.
bool isDiskFull(int error);

}  // namespace runsupport::posix
