#pragma once
// How DOS error numbers become file statuses.

#include "runsupport/dos_host.h"
#include "runsupport/file_status.h"

namespace runsupport {

// A failed open of an existing file for input.
inline FileStatus inputOpenStatus(DosError error) {
    if (error <= dos_error::PathNotFound) return "35";
    if (error == dos_error::TooManyOpenFiles || error == dos_error::AccessDenied) return "91";
    return "97";
}

// A failed create of an output file, or a failed transfer of a buffer.
inline FileStatus transferStatus(DosError error) {
    if (error <= dos_error::PathNotFound) return "92";
    if (error == dos_error::TooManyOpenFiles || error == dos_error::AccessDenied) return "91";
    return "97";
}

}  // namespace runsupport
