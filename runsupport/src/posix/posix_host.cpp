#include "posix_host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "../host_core/host_name.h"
#include "posix_calls.h"
#include "posix_command_tail.h"
#include "posix_errors.h"
#include "posix_linux.h"
#include "runsupport/system_host.h"

// The first byte of the program image: a name the linker defines, not one
// of the program's own.
extern "C" char __executable_start;  // NOLINT(bugprone-reserved-identifier)

namespace runsupport {
namespace posix {
namespace {

constexpr int WriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
// Tries of an open whose file is replaced between the look at it and the
// open; more than a few means something keeps changing it.
constexpr int OpenTries = 8;
// The mode of a new file (see newFileMode), from the umask the run was
// started with; it is read once, when the first file is made.
mode_t createdFileMode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return newFileMode(mask);
    }();
    return mode;
}

// Pipes, sockets and terminals as well as the other character devices:
// what DOS called a character device.
bool isDevice(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }

using host_core::OpenAccess;
using host_core::Sharing;
using host_core::Transfer;

bool isInputOpen(OpenAccess access) {
    return access.read && !access.write && access.sharing != Sharing::DenyNone;
}

int openFlagsFor(OpenAccess access) {
    if (access.read && access.write) return O_RDWR;
    return access.write ? O_WRONLY : O_RDONLY;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev &&
           (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Nothing was written to, linked to or changed about the file since the
// look: its change time moves with any of them.
bool unchangedSince(const struct stat& now, const struct stat& looked) {
    return sameFile(now, looked) && now.st_size == looked.st_size &&
           sameTime(now.st_mtim, looked.st_mtim) && sameTime(now.st_ctim, looked.st_ctim);
}

// What the open of a pipe for reading waits for, on a descriptor opened
// without waiting: data, or a writer that came and went (a pipe that no
// writer has opened yet shows neither).
int awaitWriter(int fd) {
    pollfd wanted{fd, POLLIN, 0};
    for (;;) {
        if (::poll(&wanted, 1, -1) >= 0) return 0;
        if (errno != EINTR) return errno;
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

// A descriptor moved above the standard handles, the original closed.
// F_DUPFD fails with EINVAL when the open-file limit leaves no descriptor
// above them: that is too many open files, and is reported as such.
int aboveStandardHandles(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int moveError = errno == EINVAL ? EMFILE : errno;
    ::close(fd);
    if (moved < 0) errno = moveError;
    return moved;
}

}  // namespace

PosixHost::PosixHost(std::span<const std::uint8_t> tail, SystemCalls calls) : calls_(calls) {
    tailLength_ = std::min(tail.size(), CommandTailLimit);
    std::copy_n(tail.begin(), tailLength_, tail_.begin());
    holdClosedStandardHandles();
}

PosixHost::~PosixHost() {
    handles_.forEachOpen([](OpenHandle& h) { ::close(h.fd); });
    dropKept();
}

// A standard handle closed when the run started stays closed for the
// files: a pipe of the host's own takes its place, so that no file opened
// later lands on it, and a name that leads to it (/dev/stdout) is refused
// (see isStandIn). Standard input reads as empty, output and error take
// nothing. One system call when all three are open.
void PosixHost::holdClosedStandardHandles() {
    std::array<pollfd, 3> handles{
        {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}}};
    int polled = 0;
    do {
        polled = ::poll(handles.data(), handles.size(), 0);
    } while (polled < 0 && errno == EINTR);
    if (polled <= 0) return;
    std::array<bool, 3> closed{};
    for (std::size_t k = 0; k < 3; ++k) closed.at(k) = (handles.at(k).revents & POLLNVAL) != 0;
    std::array<int, 2> empty{-1, -1};   // its write end closed: reads end at once
    std::array<int, 2> unread{-1, -1};  // its read end closed: writes fail at once
    if (::pipe2(empty.data(), O_CLOEXEC) != 0) return;
    if (::pipe2(unread.data(), O_CLOEXEC) != 0) {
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
        if (used && filler >= 0 && ::fstat(filler, &st) == 0) {
            standIns_.at(which) = StandIn{true, st.st_dev, st.st_ino};
        }
    }
    for (const int end : {empty[0], empty[1], unread[0], unread[1]}) {
        if (end >= 0) ::close(end);
    }
}

bool PosixHost::isStandIn(const struct stat& st) const {
    return std::any_of(standIns_.begin(), standIns_.end(), [&st](const StandIn& s) {
        return s.held && s.device == st.st_dev && s.inode == st.st_ino;
    });
}

DosResult PosixHost::fail(DosError error) {
    lastError_ = error;
    return DosResult::fail(error);
}

DosResult PosixHost::failErrno(int error) { return fail(dosErrorFromErrno(error)); }

DosResult PosixHost::failWalk(int error, Side side) {
    return fail(error == TrustRefusal ? dosErrorOfRefusal(side) : dosErrorFromErrno(error));
}

void PosixHost::dropKept() {
    if (kept_.fd >= 0) ::close(kept_.fd);
    kept_.fd = -1;
}

DosResult PosixHost::open(const char* path, std::uint8_t accessByte) {
    const std::optional<OpenAccess> access = host_core::openAccessOf(accessByte);
    if (!access) return fail(dos_error::InvalidAccessCode);
    return openPath(path, *access, false);
}

DosResult PosixHost::create(const char* path) {
    return openPath(path, host_core::CreatedAccess, true);
}

// No exception leaves a host call: a path or directory listing that finds
// no memory fails the call as DOS fails it.
DosResult PosixHost::openPath(const char* dosPath, OpenAccess access, bool create) {
    if (handles_.full()) return fail(dos_error::TooManyOpenFiles);
    try {
        const Side side = !create && isInputOpen(access) ? Side::Input : Side::Output;
        if (kept_.fd >= 0 && side == Side::Output && kept_.dosPath == dosPath) {
            if (const std::optional<DosResult> reused = reuseKept(access, create)) return *reused;
        }
        dropKept();
        const HostPath* where = nullptr;
        if (const DosError e = paths_.resolve(dosPath, side, where)) return fail(e);
        return openOnSide(dosPath, *where, access, side, create);
    } catch (const std::bad_alloc&) {
        return fail(dos_error::InsufficientMemory);
    }
}

// The open of a path already resolved, in steps: look at what the name
// stands for and settle its links (PathResolver::settle), check it by the
// rule, open it relative to the directory checked without following a
// link, verify that the open met what was looked at, and, for a create,
// truncate. A name swapped in between fails the verification and the steps
// start again. No open waits for what it has not verified: on the output
// side a pipe without a reader, or any file that would make the open
// block, fails; on the input side only the verified pipe is waited for.
DosResult PosixHost::openOnSide(const char* dosPath, const HostPath& path, OpenAccess access,
                                Side side, bool create) {
    for (int attempt = 0; attempt < OpenTries; ++attempt) {
        // Look, and settle links.
        FinalEntry entry;
        if (const int error = PathResolver::settle(path, entry)) return failWalk(error, side);
        if (!entry.exists) {
            if (!create) return fail(dos_error::FileNotFound);
            const DosResult made = openCreated(entry, access);
            if (made.failed() && made.error == dos_error::FileExists) continue;
            return made;
        }
        if (!mayUseInPlace(entry.trust, entry.status, side, runningUser(), entry.systemFollows))
            return fail(dosErrorOfRefusal(side));

        // Open.
        int flags = 0;
        const int fd = openSettled(entry, access, side, flags);
        if (fd < 0 && (errno == ELOOP || errno == ENOENT) && !entry.systemFollows) continue;
        if (fd < 0) return failErrno(errno);

        // Verify.
        struct stat st {};
        const Verdict verdict = verifyOpened(fd, entry, side, st);
        if (verdict == Verdict::Swapped) continue;
        if (verdict == Verdict::Refused) return fail(dos_error::AccessDenied);
        if (verdict == Verdict::Untrusted) return fail(dosErrorOfRefusal(side));
        if (verdict == Verdict::Failed) return failErrno(errno);

        const bool writing = access.write;
        // Only now that the open met what was checked may it wait: for a
        // writer of the run's own pipe, for a reader on writes.
        if (S_ISFIFO(st.st_mode) && !writing && side == Side::Input) {
            if (const int error = awaitWriter(fd)) {
                ::close(fd);
                return failErrno(error);
            }
        }
        if (isDevice(st.st_mode) && (writing || side == Side::Input)) ::fcntl(fd, F_SETFL, 0);
        const bool fdWrites = (flags & O_ACCMODE) != O_RDONLY;
        const DosResult adopted = adopt(fd, st, access, writing, fdWrites);
        if (adopted.failed()) return adopted;
        OpenHandle& opened = *handles_.find(adopted.value);
        opened.fdReads = (flags & O_ACCMODE) != O_WRONLY;
        opened.readAhead = side == Side::Input && S_ISREG(st.st_mode);
        if (side == Side::Output && S_ISREG(st.st_mode) && !create) keep(adopted, dosPath, st);
        if (!create || !S_ISREG(st.st_mode)) return adopted;
        // Truncate.
        return truncateOpened(adopted);
    }
    return fail(dos_error::GeneralFailure);
}

// Opens what settling found, relative to the directory checked and, but
// for a link of the process file system, without following a link. The
// look at an output file opens it for reading and writing where it may, so
// that the hold and the create can take its descriptor; a stream is opened
// for writing only, so that the program is never a reader of its own pipe.
// Leaves the flags used in `flags`; -1 and errno on failure.
int PosixHost::openSettled(const FinalEntry& entry, OpenAccess access, Side side, int& flags) {
    const bool look = side == Side::Output && !access.write && S_ISREG(entry.status.st_mode);
    flags = openFlagsFor(access);
    if (isDevice(entry.status.st_mode) && access.write) flags = O_WRONLY;
    if (look) flags = O_RDWR;
    // Never waits: the name may have been swapped for a pipe of another
    // user since the look, which the verification only then sees.
    const int extra = O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (entry.systemFollows ? 0 : O_NOFOLLOW);
    const int fd = openAt(entry.directory, entry.name.c_str(), flags | extra);
    if (fd >= 0 || !look) return fd;
    if (errno != EACCES && errno != EPERM && errno != EROFS && errno != ETXTBSY) return fd;
    flags = O_RDONLY;
    return openAt(entry.directory, entry.name.c_str(), flags | extra);
}

// Whether the open met the file that was looked at, and whether that file,
// as it is now (a second name may have been made since the look), may
// still be used; closes `fd` unless it did. Leaves the file's status in
// `st`, or errno for Failed.
PosixHost::Verdict PosixHost::verifyOpened(int fd, const FinalEntry& entry, Side side,
                                           struct stat& st) const {
    if (const int error = statOf(fd, st)) {
        ::close(fd);
        errno = error;
        return Verdict::Failed;
    }
    if (!sameFile(st, entry.status)) {
        ::close(fd);
        return Verdict::Swapped;
    }
    if (isStandIn(st)) {
        ::close(fd);
        return Verdict::Refused;
    }
    if (!mayUseInPlace(entry.trust, st, side, runningUser(), entry.systemFollows)) {
        ::close(fd);
        return Verdict::Untrusted;
    }
    return Verdict::Same;
}

// A file that was not there: made without following a link in its place.
DosResult PosixHost::openCreated(const FinalEntry& entry, OpenAccess access) {
    const int fd =
        openAt(entry.directory, entry.name.c_str(),
               O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, createdFileMode());
    if (fd < 0) return errno == EEXIST ? fail(dos_error::FileExists) : failErrno(errno);
    struct stat st {};
    if (const int error = statOf(fd, st)) {
        ::close(fd);
        return failErrno(error);
    }
    // A new file has the normal attribute, whatever bits the umask left
    // it, and nothing to empty.
    return adopt(fd, st, access, false, true);
}

// The deny-all open or the create that follows a look at the same path
// takes the look's descriptor: the file it opens is the file looked at.
// Nothing when the descriptor cannot serve (it is open for reading only and
// the open is to write), and the open goes the long way.
std::optional<DosResult> PosixHost::reuseKept(OpenAccess access, bool create) {
    if (access.write && !kept_.fdWrites) return std::nullopt;
    const KeptOpen taken = std::move(kept_);
    kept_.fd = -1;
    // Only the create needs the file as it is now; the hold checks the
    // mode the look saw.
    struct stat st = taken.looked;
    if (create) {
        if (const int error = statOf(taken.fd, st)) {
            ::close(taken.fd);
            return failErrno(error);
        }
        if (!unchangedSince(st, taken.looked)) {
            ::close(taken.fd);
            return fail(dos_error::GeneralFailure);
        }
    }
    const DosResult adopted =
        adopt(taken.fd, st, access, access.write, taken.fdWrites, taken.writeLocked);
    if (adopted.failed()) return adopted;
    if (!create) {
        keep(adopted, taken.dosPath.c_str(), taken.looked);
        return adopted;
    }
    return truncateOpened(adopted);
}

// The lock came first, so a file that another run is writing is never
// emptied under it. (The descriptor is the handle's: adopt may have moved
// it above the standard handles.)
DosResult PosixHost::truncateOpened(DosResult opened) {
    const int fd = handles_.find(opened.value)->fd;
    int result = 0;
    do {
        result = ::ftruncate(fd, 0);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        close(opened.value);
        return failErrno(error);
    }
    return opened;
}

void PosixHost::keep(DosResult opened, const char* dosPath, const struct stat& looked) {
    OpenHandle& h = *handles_.find(opened.value);
    h.kept = true;
    h.dosPath = dosPath;
    h.looked = looked;
}

DosResult PosixHost::createNew(const char* path) {
    if (handles_.full()) return fail(dos_error::TooManyOpenFiles);
    try {
        dropKept();
        const HostPath* where = nullptr;
        if (const DosError e = paths_.resolve(path, Side::Output, where)) return fail(e);
        // O_EXCL never follows a link: a name that is one exists.
        FinalEntry entry;
        entry.directory = where->directory;
        entry.name = where->name;
        return openCreated(entry, host_core::CreatedAccess);
    } catch (const std::bad_alloc&) {
        return fail(dos_error::InsufficientMemory);
    }
}

// Checks what DOS would refuse, takes the lock and hands out the lowest free
// handle; the caller has seen that one is free.
DosResult PosixHost::adopt(int fd, const struct stat& st, OpenAccess access, bool checkReadOnly,
                           bool fdWrites, bool writeLocked) {
    fd = aboveStandardHandles(fd);
    if (fd < 0) return failErrno(errno);
    // A directory, and a file with the read-only attribute opened for
    // writing, are refused as DOS refuses them.
    const bool readOnly = S_ISREG(st.st_mode) && checkReadOnly && (st.st_mode & WriteBits) == 0;
    DosError refusal = dos_error::None;
    if (S_ISDIR(st.st_mode) || readOnly) {
        refusal = dos_error::AccessDenied;
    } else if (S_ISREG(st.st_mode) && access.sharing != Sharing::DenyNone &&
               access.sharing != Sharing::Compatibility && !writeLocked) {
        const bool exclusive = access.sharing == Sharing::DenyAll && fdWrites;
        const int error = linux_calls::lockWholeFile(fd, exclusive);
        writeLocked = error == 0 && exclusive;
        if (error == EAGAIN || error == EACCES) {
            refusal = dos_error::SharingViolation;
        } else if (error != 0) {
            refusal = dosErrorFromErrno(error);
        }
    }
    if (refusal != dos_error::None) {
        ::close(fd);
        return fail(refusal);
    }
    OpenHandle opened;
    opened.fd = fd;
    opened.access = access;
    opened.fdWrites = fdWrites;
    opened.writeLocked = writeLocked;
    opened.stream = !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
    opened.device = isDevice(st.st_mode);
    opened.modified = st.st_mtim;
    return DosResult::ok(handles_.add(std::move(opened)));
}

DosResult PosixHost::read(DosHandle handle, std::uint8_t* buffer, std::uint16_t count) {
    const auto [h, refusal] = handles_.find(handle, Transfer::Read);
    if (h == nullptr) return fail(refusal);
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
    const auto [h, refusal] = handles_.find(handle, Transfer::Write);
    if (h == nullptr) return fail(refusal);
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
    OpenHandle closed = handles_.remove(handle);
    if (closed.kept) {
        // Held for the open of the same path that follows (see openOnSide).
        dropKept();
        kept_.fd = closed.fd;
        kept_.fdWrites = closed.fdWrites;
        kept_.writeLocked = closed.writeLocked;
        kept_.looked = closed.looked;
        kept_.dosPath = std::move(closed.dosPath);
        return DosResult::ok();
    }
    if (::close(closed.fd) != 0 && errno != EINTR) return failErrno(errno);
    return DosResult::ok();
}

DosResult PosixHost::deviceInfo(DosHandle handle) {
    OpenHandle* h = handles_.find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
    return DosResult::ok(h->device ? DeviceWordIsDevice : deviceWordOfDrive(currentDrive()));
}

DosResult PosixHost::fileDateTime(DosHandle handle, DosStamp& stamp) {
    OpenHandle* h = handles_.find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
    struct timespec modified = h->modified;  // as seen when the file was opened
    if (h->written) {
        struct stat st {};
        if (const int error = statOf(h->fd, st)) return failErrno(error);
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

// The directory is walked by the trust rule as any path is, and entered
// through the descriptor that the walk holds.
DosResult PosixHost::changeDirectory(const char* path) {
    try {
        UniqueFd reached;
        if (const int error = paths_.walkHostDirectory(path, reached)) {
            if (error == TrustRefusal) return fail(dos_error::AccessDenied);
            if (error == ENAMETOOLONG || error == ELOOP) return fail(dos_error::PathNotFound);
            return failErrno(error);
        }
        if (reached.valid() && ::fchdir(reached.get()) != 0) return failErrno(errno);
    } catch (const std::bad_alloc&) {
        return fail(dos_error::InsufficientMemory);
    }
    // What was found for the old directory does not hold for the new one.
    dropKept();
    paths_ = PathResolver{};
    return DosResult::ok();
}

// SIGPIPE, held back since the start, is let through with its default
// action: a write to a pipe with no reader ends the process by the signal.
void PosixHost::endRunWhenOutputReaderGoes() {
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
}

std::uint32_t PosixHost::codeOffset(const void* address) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                      reinterpret_cast<std::uintptr_t>(&__executable_start));
}

std::size_t PosixHost::hostFileName(const char* path, char* out, std::size_t capacity) {
    try {
        return host_core::copyHostName(paths_.spelling(path), out, capacity);
    } catch (const std::bad_alloc&) {
        return host_core::copyHostName(path, out, capacity);  // the DOS path as it stands
    }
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
