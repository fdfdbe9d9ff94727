#pragma once
// The system calls that the POSIX host makes in several places, each tried
// again when a signal interrupts it, so that an interrupted call is never
// taken for a failure of the file.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace runsupport::posix {

// openat: the descriptor, or -1 with errno set.
inline int openAt(int directory, const char* name, int flags, mode_t mode = 0) {
    for (;;) {
        const int fd = ::openat(directory, name, flags, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

// fstat: 0, or an errno value.
inline int statOf(int fd, struct stat& st) {
    for (;;) {
        if (::fstat(fd, &st) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

}  // namespace runsupport::posix
