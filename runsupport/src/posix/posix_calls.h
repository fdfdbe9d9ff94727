#pragma once
// The system calls that the POSIX host makes in several places, each tried
// again when a signal interrupts it, so that an interrupted call is never
// taken for a failure of the file.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace runsupport::posix {

// Makes `call` again for as long as a signal interrupts it: a call that
// returns -1 with errno EINTR. Returns what the last call returned.
template <typename Call>
auto retryOnSignal(Call call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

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
