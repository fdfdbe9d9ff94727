/*
 * Turns a file's two status bytes and its host name into the fatal report of message 12, which
 * ends the run.
 */
#include "runsupport/file_failure.h"

#include <string_view>

#include "runsupport/run_frame.h"

namespace runsupport {
namespace {

[[noreturn]] void reportFileError(const void* place, const RecordFile& file) {
    const HostFileName name = file.hostName();
    const std::string_view status(reinterpret_cast<const char*>(file.status.bytes.data()), 2);
    FatalErrorAt(place, message::FileError, {status, name.view()});
}

}  // namespace

// The return address is taken here, not in the helper, so that the location line names this
// function's caller.
void FatalFileError(const RecordFile& file) { reportFileError(__builtin_return_address(0), file); }

FileStatus RequireSuccess(const RecordFile& file) {
    if (!file.status.successful()) reportFileError(__builtin_return_address(0), file);
    return file.status;
}

}  // namespace runsupport
