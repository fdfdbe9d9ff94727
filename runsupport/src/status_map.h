#pragma once
// Every decision of the record layer that turns a DOS error number into a
// file status or an open's outcome.

#include "runsupport/dos_host.h"
#include "runsupport/file_status.h"
#include "runsupport/record_file.h"

namespace runsupport {

// DOS errors up to 3 (file or path not found) say that a file is not
// there, whatever other number DOS might have given.
inline bool meansMissing(DosError error) { return error <= dos_error::PathNotFound; }

// A failed open, create or transfer: `missing` when the file or its path is
// not there, refused ("91") for too many open files or access denied, "97"
// for any other error.
inline FileStatus fileCallStatus(DosError error, FileStatus missing) {
    if (meansMissing(error)) return missing;
    if (error == dos_error::TooManyOpenFiles || error == dos_error::AccessDenied)
        return FileStatus::Refused;
    return FileStatus::OtherError;
}

// A failed open of an existing file for input.
inline FileStatus inputOpenStatus(DosError error) {
    return fileCallStatus(error, FileStatus::FileMissing);
}

// A failed read of an input file's first bytes at open.
inline FileStatus headReadStatus(DosError error) {
    return error == dos_error::AccessDenied || error >= dos_error::SharingViolation
               ? FileStatus::HeadLocked
               : FileStatus::OtherError;
}

// A failed create of an output file, or a failed transfer of a buffer.
inline FileStatus transferStatus(DosError error) {
    return fileCallStatus(error, FileStatus::NoDirectory);
}

// A failed look at, or hold of, a file that an output open is to replace:
// access denied says the file may not be opened for writing.
inline FileStatus replaceStatus(DosError error) {
    return error == dos_error::AccessDenied ? FileStatus::ModeNotAllowed : transferStatus(error);
}

// What a DOS call of an open that failed says of the file: missing (2 and
// 3 only), refused (5), held by another run (32), or broken, DOS error 31
// among them, which a host gives for a name its trust rule refuses.
inline OpenOutcome openOutcomeOf(DosError error) {
    switch (error) {
    case dos_error::FileNotFound:
    case dos_error::PathNotFound: return OpenOutcome::Absent;
    case dos_error::AccessDenied: return OpenOutcome::Refused;
    case dos_error::SharingViolation: return OpenOutcome::Held;
    default: return OpenOutcome::Broken;
    }
}

}  // namespace runsupport
