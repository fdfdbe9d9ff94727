#pragma once
// The DOS services as the tests name them: the host interface's types and
// error numbers by their short names, and one enumeration of the calls, by
// which the fake host is told what to fail and the host contract says which
// call a step makes.

#include <cstdint>

#include "runsupport/dos_host.h"

namespace kestav::testing {

using runsupport::DosError;
using runsupport::DosHandle;
using runsupport::DosHost;
using runsupport::DosResult;
using runsupport::DosStamp;
namespace dos_error = runsupport::dos_error;
namespace dos_access = runsupport::dos_access;

enum class HostCall : std::uint8_t {
    Open,
    CreateNew,
    Create,
    Read,
    Write,
    Seek,
    Close,
    DeviceInfo,
    FileDateTime,
    ExtendedError,
    Allocate,
    ChangeDirectory,
};

}  // namespace kestav::testing
