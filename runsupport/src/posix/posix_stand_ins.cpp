#include "posix_stand_ins.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "posix_calls.h"
#include "posix_linux.h"

namespace runsupport::posix {

void StandIns::holdClosedStandardHandles() {
    std::array<pollfd, 3> handles{
        {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}}};
    const int polled = retryOnSignal([&] { return ::poll(handles.data(), handles.size(), 0); });
    if (polled <= 0) return;
    std::array<bool, 3> closed{};
    for (std::size_t k = 0; k < 3; ++k) closed.at(k) = (handles.at(k).revents & POLLNVAL) != 0;
    std::array<int, 2> empty{-1, -1};   // its write end closed: reads end at once
    std::array<int, 2> unread{-1, -1};  // its read end closed: writes fail at once
    if (linux_calls::openPipe(empty) != 0) return;
    if (linux_calls::openPipe(unread) != 0) {
        // Without both stand-ins none is put in: a pipe left on a closed
        // handle would take what a name that leads to it (/dev/stdout)
        // sends there. The handles stay closed, and each file the host
        // keeps open is moved above them.
        ::close(empty[0]);
        ::close(empty[1]);
        return;
    }
    for (int* end : {&empty[0], &empty[1], &unread[0], &unread[1]})
        *end = aboveStandardHandles(*end);
    const std::array<int, 3> fillers{empty[0], unread[1], unread[1]};
    for (std::size_t k = 0; k < 3; ++k) {
        if (closed.at(k) && fillers.at(k) >= 0) ::dup2(fillers.at(k), static_cast<int>(k));
    }
    for (std::size_t which = 0; which < 2; ++which) {
        struct stat st {};
        const int filler = which == 0 ? empty[0] : unread[1];
        const bool used = which == 0 ? closed[0] : (closed[1] || closed[2]);
        if (used && filler >= 0 && statOf(filler, st) == 0) {
            standIns_.at(which) = StandIn{true, st.st_dev, st.st_ino};
        }
    }
    for (const int end : {empty[0], empty[1], unread[0], unread[1]}) {
        if (end >= 0) ::close(end);
    }
}

bool StandIns::isStandIn(const struct stat& st) const {
    return std::any_of(standIns_.begin(), standIns_.end(), [&st](const StandIn& s) {
        return s.held && s.device == st.st_dev && s.inode == st.st_ino;
    });
}

int aboveStandardHandles(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int moved =
        retryOnSignal([&] { return ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1); });
    const int moveError = errno == EINVAL ? EMFILE : errno;
    ::close(fd);
    if (moved < 0) errno = moveError;
    return moved;
}

}  // namespace runsupport::posix
