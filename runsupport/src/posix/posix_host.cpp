#include "posix_host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "host_name.h"
#include "posix_command_tail.h"
#include "posix_errors.h"
#include "runsupport/system_host.h"

// The first byte of the program image: a name the linker defines, not one
// of the program's own.
extern "C" char __executable_start;  // NOLINT(bugprone-reserved-identifier)

namespace runsupport {
namespace posix {
namespace {

constexpr int WriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr std::uint16_t DriveC = 2;  // device word of a file on drive C
// Tries of an output open whose file is replaced between the look at it
// and the open; more than a few means something keeps changing it.
constexpr int OutputOpenTries = 8;

// Pipes, sockets and terminals as well as the other character devices:
// what DOS called a character device.
bool isDevice(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }

using host_core::OpenAccess;
using host_core::Sharing;

bool isInputOpen(OpenAccess access) {
    return access.read && !access.write && access.sharing != Sharing::DenyNone;
}

int openFlagsFor(OpenAccess access) {
    if (access.read && access.write) return O_RDWR;
    return access.write ? O_WRONLY : O_RDONLY;
}

int lockFor(Sharing sharing) {
    switch (sharing) {
    case Sharing::DenyAll: return LOCK_EX;
    case Sharing::DenyWrite:
    case Sharing::DenyRead: return LOCK_SH;
    default: return 0;
    }
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// A write past the file-size limit, or to a pipe nobody reads, fails with
// an error that the record layer reports, instead of a signal: both
// signals are held back for the whole run.
void prepareProcess() {
    sigset_t reported;
    sigemptyset(&reported);
    sigaddset(&reported, SIGXFSZ);
    sigaddset(&reported, SIGPIPE);
    ::sigprocmask(SIG_BLOCK, &reported, nullptr);
}

// A descriptor of a record file never takes the place of standard input,
// output or error: should one of them have been closed when the program
// started, the descriptor moves above them and the null device fills the
// gaps. Checked on every open instead of at the start, so that a run with
// its standard handles in place makes no system call for it.
int aboveStandardHandles(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    ::close(fd);
    if (moved < 0) {
        errno = error;
        return -1;
    }
    for (;;) {
        const int filler = ::open("/dev/null", O_RDWR);
        if (filler < 0) break;
        if (filler > STDERR_FILENO) {
            ::close(filler);
            break;
        }
    }
    return moved;
}

}  // namespace

PosixHost::PosixHost(std::span<const std::uint8_t> tail, SystemCalls calls) : calls_(calls) {
    tailLength_ = std::min(tail.size(), CommandTailLimit);
    std::copy_n(tail.begin(), tailLength_, tail_.begin());
}

PosixHost::~PosixHost() {
    handles_.forEachOpen([](OpenHandle& h) { ::close(h.fd); });
}

DosResult PosixHost::fail(DosError error) {
    lastError_ = error;
    return DosResult::fail(error);
}

DosResult PosixHost::failErrno(int error) { return fail(dosErrorFromErrno(error)); }

DosResult PosixHost::open(const char* path, std::uint8_t accessByte) {
    const std::optional<OpenAccess> access = host_core::openAccessOf(accessByte);
    if (!access) return fail(dos_error::InvalidAccessCode);
    if (handles_.full()) return fail(dos_error::TooManyOpenFiles);
    const Links links = isInputOpen(*access) ? Links::Follow : Links::Trusted;
    const HostPath* where = nullptr;
    if (const DosError e = paths_.resolve(path, links, where)) return fail(e);
    if (links == Links::Trusted) return openOutputSide(*where, *access, false);

    // An input file is read to its end whatever it is; opening a named pipe
    // waits for a program that writes to it, as any opening of a pipe does.
    const int fd = ::openat(where->directory, where->name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return failErrno(error);
    }
    const DosResult adopted = adopt(fd, st, *access, false);
    if (!adopted.failed()) handles_.find(adopted.value)->readAhead = S_ISREG(st.st_mode);
    return adopted;
}

// Opens, or with `create` creates or empties, a file on the output side.
// What the name stands for is settled first, its links followed as far as
// they may be, unless an earlier open of the same path found a file there
// that is not a link; the open then refuses a link in its place
// (O_NOFOLLOW) and checks that it met the file it expected, so that a name
// swapped for a link in between is never followed unchecked. Nothing waits:
// a pipe without a reader, or any file that would make the open block,
// fails.
DosResult PosixHost::openOutputSide(const HostPath& path, OpenAccess access, bool create) {
    const bool writing = access.write;
    for (int attempt = 0; attempt < OutputOpenTries; ++attempt) {
        FinalEntry entry;
        if (!writing && !path.seen && attempt == 0) {
            // A look, read only and waiting for nothing, may open whatever is
            // there that is not a link; a link sends it the long way.
            const int fd = ::openat(path.directory, path.name.c_str(),
                                    O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
            if (fd < 0 && errno == ENOENT) return fail(dos_error::FileNotFound);
            if (fd < 0 && errno != ELOOP) return failErrno(errno);
            if (fd >= 0) {
                struct stat st {};
                if (::fstat(fd, &st) != 0) {
                    const int error = errno;
                    ::close(fd);
                    return failErrno(error);
                }
                path.seen = st;
                return adopt(fd, st, access, false);
            }
        }
        if (path.seen) {
            entry.directory = path.directory;
            entry.name = path.name;
            entry.exists = true;
            entry.status = *path.seen;
        } else if (const int error = paths_.settle(path, Links::Trusted, entry)) {
            return failErrno(error);
        }
        path.seen.reset();
        const int noFollow = entry.systemFollows ? 0 : O_NOFOLLOW;
        if (!entry.exists) {
            if (!create) return fail(dos_error::FileNotFound);
            const int fd =
                ::openat(entry.directory, entry.name.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | noFollow, 0666);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) return failErrno(errno);
            struct stat st {};
            ::fstat(fd, &st);
            // A new file has the normal attribute, whatever bits the umask
            // left it, and nothing to empty.
            return adopt(fd, st, access, false);
        }
        // A stream is opened for writing only, so that the program is never
        // a reader of its own pipe.
        const bool device = isDevice(entry.status.st_mode);
        const int flags = device && writing ? O_WRONLY : openFlagsFor(access);
        const int fd = ::openat(entry.directory, entry.name.c_str(),
                                flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | noFollow);
        if (fd < 0 && (errno == ELOOP || errno == ENOENT) && noFollow != 0) continue;
        if (fd < 0) return failErrno(errno);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_ino != entry.status.st_ino ||
            st.st_dev != entry.status.st_dev ||
            (st.st_mode & S_IFMT) != (entry.status.st_mode & S_IFMT)) {
            ::close(fd);
            continue;
        }
        if (!entry.systemFollows && entry.directory == path.directory && entry.name == path.name) {
            path.seen = st;
        }
        // Writes to a reader wait for it; a look never reads a stream.
        if (device && writing) ::fcntl(fd, F_SETFL, 0);
        const DosResult adopted = adopt(fd, st, access, writing);
        if (adopted.failed()) return adopted;
        OpenHandle& opened = *handles_.find(adopted.value);
        opened.fdReads = (flags & O_ACCMODE) != O_WRONLY;
        if (!create || !S_ISREG(st.st_mode)) return adopted;
        // The lock came first, so a file that another run is writing is
        // never emptied under it. (The descriptor is the handle's: adopt may
        // have moved it above the standard handles.)
        if (::ftruncate(opened.fd, 0) != 0) {
            const int error = errno;
            close(adopted.value);
            return failErrno(error);
        }
        return adopted;
    }
    return fail(dos_error::GeneralFailure);
}

DosResult PosixHost::createNew(const char* path) {
    if (handles_.full()) return fail(dos_error::TooManyOpenFiles);
    const HostPath* where = nullptr;
    if (const DosError e = paths_.resolve(path, Links::Trusted, where)) return fail(e);
    // O_EXCL never follows a link: a name that is one exists.
    const int fd = ::openat(where->directory, where->name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    if (fd < 0) return errno == EEXIST ? fail(dos_error::FileExists) : failErrno(errno);
    struct stat st {};
    ::fstat(fd, &st);
    return adopt(fd, st, host_core::CreatedAccess, false);
}

DosResult PosixHost::create(const char* path) {
    if (handles_.full()) return fail(dos_error::TooManyOpenFiles);
    const HostPath* where = nullptr;
    if (const DosError e = paths_.resolve(path, Links::Trusted, where)) return fail(e);
    return openOutputSide(*where, host_core::CreatedAccess, true);
}

// Checks what DOS would refuse, takes the lock and hands out the lowest free
// handle; the caller has seen that one is free.
DosResult PosixHost::adopt(int fd, const struct stat& st, OpenAccess access, bool checkReadOnly) {
    fd = aboveStandardHandles(fd);
    if (fd < 0) return failErrno(errno);
    const int lock = lockFor(access.sharing);
    // A directory, and a file with the read-only attribute opened for
    // writing, are refused as DOS refuses them.
    const bool readOnly = S_ISREG(st.st_mode) && checkReadOnly && (st.st_mode & WriteBits) == 0;
    DosError refusal = dos_error::None;
    if (S_ISDIR(st.st_mode) || readOnly) {
        refusal = dos_error::AccessDenied;
    } else if (S_ISREG(st.st_mode) && lock != 0 && ::flock(fd, lock | LOCK_NB) != 0) {
        refusal = errno == EWOULDBLOCK ? dos_error::SharingViolation : dosErrorFromErrno(errno);
    }
    if (refusal != dos_error::None) {
        ::close(fd);
        return fail(refusal);
    }
    OpenHandle opened;
    opened.fd = fd;
    opened.access = access;
    opened.stream = !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
    opened.device = isDevice(st.st_mode);
    opened.modified = st.st_mtim;
    return DosResult::ok(handles_.add(std::move(opened)));
}

DosResult PosixHost::read(DosHandle handle, std::uint8_t* buffer, std::uint16_t count) {
    OpenHandle* h = handles_.find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
    if (!h->access.read) return fail(dos_error::AccessDenied);
    return h->stream ? readStream(*h, buffer, count) : readFile(*h, buffer, count);
}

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
            const ssize_t n =
                calls_.pread(h.fd, buffer + done, count - done, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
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
        const ssize_t n =
            calls_.pread(h.fd, aheadBytes_.data(), aheadBytes_.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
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
// opened for writing only (see openOutputSide) has nothing to read.
DosResult PosixHost::readStream(OpenHandle& h, std::uint8_t* buffer, std::uint16_t count) {
    const int fd = h.fdReads ? h.fd : -1;
    const DosResult got =
        h.replay.read(h.position, buffer, count, [fd](std::uint8_t* into, std::uint16_t n) {
            if (fd < 0) return DosResult::ok(0);
            for (;;) {
                const ssize_t r = ::read(fd, into, n);
                if (r >= 0) return DosResult::ok(static_cast<std::uint16_t>(r));
                if (errno != EINTR) return DosResult::fail(dosErrorFromErrno(errno));
            }
        });
    if (got.failed()) return fail(got.error);
    h.position += got.value;
    return got;
}

DosResult PosixHost::write(DosHandle handle, const std::uint8_t* buffer, std::uint16_t count) {
    OpenHandle* h = handles_.find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
    if (!h->access.write) return fail(dos_error::AccessDenied);
    std::uint16_t done = 0;
    while (done < count) {
        const ssize_t n = h->stream ? ::write(h->fd, buffer + done, count - done)
                                    : ::pwrite(h->fd, buffer + done, count - done,
                                               static_cast<off_t>(h->position + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && isDiskFull(errno)) break;  // full: fewer bytes taken
        if (n < 0) return failErrno(errno);
        if (n == 0) break;
        done = static_cast<std::uint16_t>(done + n);
    }
    h->position += done;
    h->written = h->written || done > 0;
    return DosResult::ok(done);
}

DosResult PosixHost::seek(DosHandle handle, std::uint32_t offset) {
    OpenHandle* h = handles_.find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
    h->position = offset;
    return DosResult::ok(static_cast<std::uint16_t>(offset & 0xFFFF));
}

DosResult PosixHost::close(DosHandle handle) {
    OpenHandle* h = handles_.find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
    if (ahead_.owner == h) ahead_ = ReadAhead{};
    const int fd = handles_.remove(handle).fd;
    if (::close(fd) != 0 && errno != EINTR) return failErrno(errno);
    return DosResult::ok();
}

DosResult PosixHost::deviceInfo(DosHandle handle) {
    OpenHandle* h = handles_.find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
    return DosResult::ok(h->device ? DeviceWordIsDevice : DriveC);
}

DosResult PosixHost::fileDateTime(DosHandle handle, DosStamp& stamp) {
    OpenHandle* h = handles_.find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
    struct timespec modified = h->modified;  // as seen when the file was opened
    if (h->written) {
        struct stat st {};
        if (::fstat(h->fd, &st) != 0) return failErrno(errno);
        modified = st.st_mtim;
    }
    stamp = dosStampOf(modified.tv_sec);
    return DosResult::ok(stamp.time);
}

void* PosixHost::allocate(std::size_t bytes) { return std::malloc(bytes); }
void PosixHost::release(void* block) { std::free(block); }

bool PosixHost::writeStandardOutput(const std::uint8_t* bytes, std::size_t count) {
    return writeAll(STDOUT_FILENO, bytes, count);
}

void PosixHost::writeStandardError(const std::uint8_t* bytes, std::size_t count) {
    writeAll(STDERR_FILENO, bytes, count);
}

void PosixHost::exit(std::uint8_t status) { std::exit(status); }

std::uint32_t PosixHost::codeOffset(const void* address) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                      reinterpret_cast<std::uintptr_t>(&__executable_start));
}

std::size_t PosixHost::hostFileName(const char* path, char* out, std::size_t capacity) {
    return host_core::copyHostName(paths_.spelling(path), out, capacity);
}

// Integer arithmetic only: the C library's calendar functions read the
// time zone from the environment and from files, and the programs read
// neither. The civil date of a day count follows the proleptic Gregorian
// calendar, in eras of 400 years.
DosStamp dosStampOf(std::int64_t secondsSinceEpoch) {
    constexpr std::int64_t SecondsPerDay = 86400;
    std::int64_t days = secondsSinceEpoch / SecondsPerDay;
    std::int64_t second = secondsSinceEpoch % SecondsPerDay;
    if (second < 0) {
        second += SecondsPerDay;
        --days;
    }
    days += 719468;  // from 1970-01-01 to 0000-03-01
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    if (year < 1980 || year > 2107) return {};
    return DosStamp{
        static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day),
        static_cast<std::uint16_t>((second / 3600) << 11 | (second / 60 % 60) << 5 |
                                   (second % 60) / 2),
    };
}

}  // namespace posix

DosHost& systemHost(int argc, char** argv) {
    posix::prepareProcess();
    static posix::PosixHost host(posix::commandTailOf(argc, argv));
    return host;
}

}  // namespace runsupport
