#include "posix_host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <string>

#include "../host_core/dos_stamp.h"
#include "../host_core/host_name.h"
#include "posix_calls.h"
#include "posix_errors.h"
#include "posix_linux.h"

namespace runsupport::posix {
namespace {

constexpr int WriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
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

int openFlagsFor(OpenAccess access) {
    if (access.read && access.write) return O_RDWR;
    return access.write ? O_WRONLY : O_RDONLY;
}

// What the open of a pipe for reading waits for, on a descriptor opened
// without waiting: data, or a writer that came and went (a pipe that no
// writer has opened yet shows neither).
int awaitWriter(int fd) {
    pollfd wanted{fd, POLLIN, 0};
    return retryOnSignal([&] { return ::poll(&wanted, 1, -1); }) >= 0 ? 0 : errno;
}

}  // namespace

PosixHost::PosixHost(std::span<const std::uint8_t> tail, SystemCalls calls) : calls_(calls) {
    setCommandTail(tail);
    standIns_.holdClosedStandardHandles();
}

PosixHost::~PosixHost() {
    handles_.forEachOpen([](OpenHandle& h) { ::close(h.fd); });
}

DosResult PosixHost::failErrno(int error) { return fail(dosErrorFromErrno(error)); }

DosResult PosixHost::failWalk(int error, Side side) {
    return fail(error == TrustRefusal ? dosErrorOfRefusal(side) : dosErrorFromErrno(error));
}

DosResult PosixHost::open(const char* path, std::uint8_t accessByte) {
    const std::optional<OpenAccess> access = host_core::openAccessOf(accessByte);
    if (!access) return fail(dos_error::InvalidAccessCode);
    return openPath(path, *access, false);
}

DosResult PosixHost::create(const char* path) {
    return openPath(path, host_core::CreatedAccess, true);
}

DosResult PosixHost::openPath(const char* dosPath, OpenAccess access, bool create) {
    if (handles_.full()) return fail(dos_error::TooManyOpenFiles);
    return failingWithoutMemory([&] {
        const Side side = !create && host_core::isInputOpen(access) ? Side::Input : Side::Output;
        std::optional<KeptLook::Handed> kept;
        if (side == Side::Output) kept = kept_.take(dosPath, access.write);
        kept_.drop();
        if (kept) return reuseKept(std::move(*kept), access, create);
        const HostPath* where = nullptr;
        if (const DosError e = paths_.resolve(dosPath, side, where)) return fail(e);
        return openOnSide(dosPath, *where, access, side, create);
    });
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
    for (int attempt = 0; attempt < host_core::OpenTries; ++attempt) {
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
        if (side == Side::Output && S_ISREG(st.st_mode) && !create)
            opened.keptOnClose = KeptLook::Looked{dosPath, st};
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
    if (standIns_.isStandIn(st)) {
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
// Only the create needs the file as it is now; the hold checks the mode
// the look saw.
DosResult PosixHost::reuseKept(KeptLook::Handed kept, OpenAccess access, bool create) {
    struct stat st = kept.looked.status;
    if (create) {
        const KeptLook::Since since = KeptLook::sinceLook(kept, st);
        if (since != KeptLook::Since::Unchanged) {
            const int error = errno;
            ::close(kept.fd);
            return since == KeptLook::Since::Changed ? fail(dos_error::GeneralFailure)
                                                     : failErrno(error);
        }
    }
    const DosResult adopted =
        adopt(kept.fd, st, access, access.write, kept.fdWrites, kept.writeLocked);
    if (adopted.failed()) return adopted;
    if (!create) {
        handles_.find(adopted.value)->keptOnClose = std::move(kept.looked);
        return adopted;
    }
    return truncateOpened(adopted);
}

// The lock came first, so a file that another run is writing is never
// emptied under it. (The descriptor is the handle's: adopt may have moved
// it above the standard handles.)
DosResult PosixHost::truncateOpened(DosResult opened) {
    const int fd = handles_.find(opened.value)->fd;
    if (retryOnSignal([fd] { return ::ftruncate(fd, 0); }) != 0) {
        const int error = errno;
        close(opened.value);
        return failErrno(error);
    }
    return opened;
}

DosResult PosixHost::createNew(const char* path) {
    if (handles_.full()) return fail(dos_error::TooManyOpenFiles);
    return failingWithoutMemory([&] {
        kept_.drop();
        const HostPath* where = nullptr;
        if (const DosError e = paths_.resolve(path, Side::Output, where)) return fail(e);
        // The name was found just now: it exists, as the open would say, and
        // the mode of a file that is not made need not be worked out. A name
        // removed since is made by the create that follows, as DOS makes it.
        if (where->found) return fail(dos_error::FileExists);
        // O_EXCL never follows a link: a name that is one exists.
        FinalEntry entry;
        entry.directory = where->directory();
        entry.name = where->name;
        return openCreated(entry, host_core::CreatedAccess);
    });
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

DosResult PosixHost::close(DosHandle handle) {
    OpenHandle* h = handles_.find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
    if (ahead_.owner == h) ahead_ = ReadAhead{};
    OpenHandle closed = handles_.remove(handle);
    if (closed.keptOnClose) {
        // Held for the open of the same path that follows (see openPath).
        kept_.keep(
            {closed.fd, closed.fdWrites, closed.writeLocked, std::move(*closed.keptOnClose)});
        return DosResult::ok();
    }
    if (::close(closed.fd) != 0 && errno != EINTR) return failErrno(errno);
    return DosResult::ok();
}

DosResult PosixHost::fileDateTime(DosHandle handle, DosStamp& stamp) {
    const OpenHandle* h = openSlot(handle);
    if (h == nullptr) return DosResult::fail(dos_error::InvalidHandle);
    struct timespec modified = h->modified;  // as seen when the file was opened
    if (h->written) {
        struct stat st {};
        if (const int error = statOf(h->fd, st)) return failErrno(error);
        modified = st.st_mtim;
    }
    stamp = host_core::dosStampOf(modified.tv_sec);
    return DosResult::ok(stamp.time);
}

// The directory is walked by the trust rule as any path is, and entered
// through the descriptor that the walk holds.
DosResult PosixHost::changeDirectory(const char* path) {
    return failingWithoutMemory([&] {
        UniqueFd reached;
        if (const int error = paths_.walkHostDirectory(path, reached)) {
            if (error == TrustRefusal) return fail(dos_error::AccessDenied);
            if (error == ENAMETOOLONG || error == ELOOP) return fail(dos_error::PathNotFound);
            return failErrno(error);
        }
        if (reached.valid() && ::fchdir(reached.get()) != 0) return failErrno(errno);
        // What was found for the old directory does not hold for the new one.
        kept_.drop();
        paths_ = PathResolver{};
        return DosResult::ok();
    });
}

std::size_t PosixHost::hostFileName(const char* path, char* out, std::size_t capacity) {
    try {
        return host_core::copyHostName(paths_.spelling(path), out, capacity);
    } catch (const std::bad_alloc&) {
        return host_core::copyHostName(path, out, capacity);  // the DOS path as it stands
    }
}

}  // namespace runsupport::posix
