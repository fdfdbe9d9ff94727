#pragma once
// The fatal report for a record-file operation that failed where the program
// cannot go on: message 12 with the status and the host file's name.

#include "runsupport/file_status.h"
#include "runsupport/record_file.h"

namespace runsupport {

// Ends the run with the report of `file`'s status. The location line names
// the place in the program that called it.
[[noreturn, gnu::noinline]] void FatalFileError(const RecordFile& file);

// The status of `file` after a step that the program cannot go on without,
// for the program's own status field: when it does not begin with "0", the
// run ends with the report instead. The location line names the place in
// the program that called it, so that each step reports from a place of
// its own.
[[gnu::noinline]] FileStatus RequireSuccess(const RecordFile& file);

}  // namespace runsupport
