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
    return retryOnSignal([&] { return ::openat(directory, name, flags, mode); });
}

// fstat: 0, or an errno value.
inline int statOf(int fd, struct stat& st) {
    return retryOnSignal([&] { return ::fstat(fd, &st); }) == 0 ? 0 : errno;
}

// Whether two statuses are of one file: the same inode of the same device,
// and the same kind of file.
inline bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev &&
           (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

}  // namespace runsupport::posix
