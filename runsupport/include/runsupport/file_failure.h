#pragma once
// The fatal report for a record-file operation that failed where the program
// cannot go on: message 12 with the status and the host file's name.

#include <string_view>

#include "runsupport/record_file.h"
#include "runsupport/run_frame.h"

namespace runsupport {

// Kept inline so that the location line points into the calling program.
[[noreturn, gnu::always_inline]] inline void FatalFileError(const RecordFile& file) {
    const HostFileName name = file.hostName();
    const std::string_view status(reinterpret_cast<const char*>(file.status.bytes.data()), 2);
    FatalError(message::FileError, {status, name.view()});
}

}  // namespace runsupport
