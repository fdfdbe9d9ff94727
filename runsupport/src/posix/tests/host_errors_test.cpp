// DOS error numbers of the POSIX host's failures.

#include <gtest/gtest.h>

#include <cerrno>

#include "dos_calls.h"
#include "posix_errors.h"

namespace kestav::testing {
namespace {

using runsupport::posix::dosErrorFromErrno;

// The failures of the system that are not "no file", "refused" or "held"
// (DOS errors 2, 3, 5 and 32) never map onto one of them: a caller that
// takes those four for "nothing to do" must not take an I/O error for one.
TEST(DosErrorFromErrno, MapsEachErrnoToItsDosNumber) {
    const struct {
        int error;
        DosError dos;
    } cases[] = {
        {ENOENT, dos_error::FileNotFound},     {ENOTDIR, dos_error::PathNotFound},
        {ELOOP, dos_error::PathNotFound},      {ENAMETOOLONG, dos_error::PathNotFound},
        {EMFILE, dos_error::TooManyOpenFiles}, {ENFILE, dos_error::TooManyOpenFiles},
        {EACCES, dos_error::AccessDenied},     {EPERM, dos_error::AccessDenied},
        {EROFS, dos_error::AccessDenied},      {EISDIR, dos_error::AccessDenied},
        {ETXTBSY, dos_error::AccessDenied},    {EWOULDBLOCK, dos_error::SharingViolation},
        {EDEADLK, dos_error::LockViolation},   {ENOLCK, dos_error::LockViolation},
        {EIO, dos_error::GeneralFailure},      {EINVAL, dos_error::GeneralFailure},
        {ESTALE, dos_error::GeneralFailure},   {ENOMEM, dos_error::InsufficientMemory},
        {ENXIO, dos_error::GeneralFailure},    {0, dos_error::GeneralFailure},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dosErrorFromErrno(c.error), c.dos) << "errno " << c.error;
    }
}

}  // namespace
}  // namespace kestav::testing
