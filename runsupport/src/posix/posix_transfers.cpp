// The POSIX host's reads and writes: regular files at their position,
// read ahead for input, and streams as they come.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "posix_calls.h"
#include "posix_errors.h"
#include "posix_host.h"

namespace runsupport::posix {

using host_core::Transfer;

// Reads until `count` bytes are there or the file gives no more, as DOS
// does. A regular input file is read ahead: each system call reads a whole
// area, and the DOS reads that follow are served from it. A read past what
// the area holds goes to the file again, so a file that grows while it is
// read is read on as before.
DosResult PosixHost::readFile(OpenHandle& h, std::uint8_t* buffer, std::uint16_t count) {
    std::uint16_t done = 0;
    while (done < count) {
        const std::uint64_t at = h.position + done;
        if (!h.readAhead) {
            const ssize_t n = retryOnSignal([&] {
                return calls_.pread(h.fd, buffer + done, count - done, static_cast<off_t>(at));
            });
            if (n < 0) return failErrno(errno);
            if (n == 0) break;
            done = static_cast<std::uint16_t>(done + n);
            continue;
        }
        if (ahead_.owner == &h && at >= ahead_.start && at < ahead_.start + ahead_.length) {
            const std::size_t n =
                std::min<std::size_t>(count - done, ahead_.start + ahead_.length - at);
            std::memcpy(buffer + done, aheadBytes_.data() + (at - ahead_.start), n);
            done = static_cast<std::uint16_t>(done + n);
            continue;
        }
        const ssize_t n = retryOnSignal([&] {
            return calls_.pread(h.fd, aheadBytes_.data(), aheadBytes_.size(),
                                static_cast<off_t>(at));
        });
        ahead_ = ReadAhead{};
        if (n < 0) return failErrno(errno);
        if (n == 0) break;
        ahead_ = ReadAhead{&h, at, static_cast<std::size_t>(n)};
    }
    h.position += done;
    return DosResult::ok(done);
}

// Reads until the buffer is full or the data ends: a pipe hands over what
// it has, which is not yet the end of the file. A stream that the host
// opened for writing only (see openSettled) has nothing to read.
DosResult PosixHost::readStream(OpenHandle& h, std::uint8_t* buffer, std::uint16_t count) {
    const int fd = h.fdReads ? h.fd : -1;
    const DosResult got =
        h.replay.read(h.position, buffer, count, [fd](std::uint8_t* into, std::uint16_t n) {
            if (fd < 0) return DosResult::ok(0);
            const ssize_t r = retryOnSignal([&] { return ::read(fd, into, n); });
            if (r < 0) return DosResult::fail(dosErrorFromErrno(errno));
            return DosResult::ok(static_cast<std::uint16_t>(r));
        });
    if (got.failed()) return fail(got.error);
    h.position += got.value;
    return got;
}

DosResult PosixHost::write(DosHandle handle, const std::uint8_t* buffer, std::uint16_t count) {
    // Not a structured binding: the retried call below captures the slot.
    const auto found = handles_.find(handle, Transfer::Write);
    OpenHandle* h = found.slot;
    if (h == nullptr) return fail(found.error);
    std::uint16_t done = 0;
    while (done < count) {
        const ssize_t n = retryOnSignal([&] {
            return h->stream ? ::write(h->fd, buffer + done, count - done)
                             : ::pwrite(h->fd, buffer + done, count - done,
                                        static_cast<off_t>(h->position + done));
        });
        if (n < 0 && isDiskFull(errno)) break;  // full: fewer bytes taken
        if (n < 0) return failErrno(errno);
        if (n == 0) break;
        done = static_cast<std::uint16_t>(done + n);
    }
    h->position += done;
    h->written = h->written || done > 0;
    return DosResult::ok(done);
}

}  // namespace runsupport::posix
