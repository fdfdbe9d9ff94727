/*
 * Folds errno values into the fewer DOS errors and, separately, singles out the write failures
 * that mean a full disk.
 */
#include "posix_errors.h"

#include <cerrno>

namespace runsupport::posix {

DosError dosErrorFromErrno(int error) {
    switch (error) {
    case ENOENT: return dos_error::FileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return dos_error::PathNotFound;
    case EMFILE:
    case ENFILE: return dos_error::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return dos_error::AccessDenied;
    // On Linux this is the same number as EAGAIN, so a case for both would not compile.
    case EWOULDBLOCK: return dos_error::SharingViolation;
    case ENOMEM: return dos_error::InsufficientMemory;
    case EDEADLK:
    case ENOLCK: return dos_error::LockViolation;
    default: return dos_error::GeneralFailure;
    }
}

// A file at its size limit or a used-up quota counts as full too. dosErrorFromErrno turns all
// three into GeneralFailure, so test here first.
bool isDiskFull(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

}  // namespace runsupport::posix
