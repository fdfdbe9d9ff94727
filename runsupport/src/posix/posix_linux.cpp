#include "posix_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "posix_calls.h"

namespace runsupport::posix::linux_calls {
namespace {

// Bytes of directory entries asked for at a time.
constexpr std::size_t DirectoryPiece = std::size_t{64} * 1024;
constexpr int EntryFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
// Bytes of /proc/self/mountinfo asked for at a time: the whole table of
// most systems in one read.
constexpr std::size_t MountTablePiece = std::size_t{64} * 1024;
// Mounts whose kind a run keeps: more than a run's paths ever cross.
constexpr std::size_t KnownMountLimit = 16;

// Whether openat2 is there; a kernel before 5.6, or a filter that hides the
// call, answers ENOSYS, and each step then compares mount ids instead.
bool openat2Missing = false;

int openWithinMount(int directory, const char* name) {
    open_how how{};
    how.flags = EntryFlags;
    how.resolve = RESOLVE_NO_XDEV;
    return static_cast<int>(
        retryOnSignal([&] { return ::syscall(SYS_openat2, directory, name, &how, sizeof how); }));
}

// The mount id of `fd` (AT_FDCWD: the current directory), with the device
// for a kernel that shows no mount id. Asked with AT_STATX_DONT_SYNC: a
// FUSE file system answers from what the kernel has kept.
struct MountId {
    std::uint64_t id = 0;
    bool hasId = false;
    unsigned major = 0;
    unsigned minor = 0;
};

int mountIdOf(int fd, MountId& out) {
    struct statx sx {};
    if (retryOnSignal([&] {
            return ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC | AT_SYMLINK_NOFOLLOW,
                           STATX_MNT_ID, &sx);
        }) != 0)
        return errno;
    // An emulator (qemu-user) may pass the mask on but not the id: a zero
    // is taken for no id, and the mount is then known by its device.
    out.hasId = (sx.stx_mask & STATX_MNT_ID) != 0 && sx.stx_mnt_id != 0;
    out.id = sx.stx_mnt_id;
    out.major = sx.stx_dev_major;
    out.minor = sx.stx_dev_minor;
    return 0;
}

bool sameMount(const MountId& a, const MountId& b) {
    if (a.hasId && b.hasId) return a.id == b.id;
    return a.major == b.major && a.minor == b.minor;
}

// The fields of a line of /proc/self/mountinfo that tell a mount's kind:
// "36 35 0:52 / /mnt rw,nosuid - fuse.sshfs host:/ rw,user_id=1000,...".
struct MountLine {
    std::string_view id;
    std::string_view device;  // major:minor
    std::string_view type;
    std::string_view superOptions;
};

bool parseMountLine(std::string_view line, MountLine& out) {
    std::array<std::string_view, 4> head{};  // id, parent, device, root
    std::size_t at = 0;
    for (std::string_view& field : head) {
        const std::size_t cut = line.find(' ', at);
        if (cut == std::string_view::npos) return false;
        field = line.substr(at, cut - at);
        at = cut + 1;
    }
    const std::size_t dash = line.find(" - ", at);
    if (dash == std::string_view::npos) return false;
    std::string_view tail = line.substr(dash + 3);
    const std::size_t typeEnd = tail.find(' ');
    if (typeEnd == std::string_view::npos) return false;
    out.id = head[0];
    out.device = head[2];
    out.type = tail.substr(0, typeEnd);
    tail.remove_prefix(typeEnd + 1);
    const std::size_t sourceEnd = tail.find(' ');
    out.superOptions =
        sourceEnd == std::string_view::npos ? std::string_view{} : tail.substr(sourceEnd + 1);
    return true;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The user_id= of a FUSE mount's options; -1 when there is none.
long long fuseUser(std::string_view options) {
    std::size_t at = 0;
    while (at <= options.size()) {
        const std::size_t cut = std::min(options.find(',', at), options.size());
        const std::string_view option = options.substr(at, cut - at);
        if (startsWith(option, "user_id=")) {
            long long user = -1;
            const std::string_view digits = option.substr(8);
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), user);
            return error == std::errc{} && end == digits.data() + digits.size() ? user : -1;
        }
        at = cut + 1;
    }
    return -1;
}

MountKind kindOfLine(const MountLine& line, uid_t runner) {
    const std::string_view type = line.type;
    if (type == "proc") return MountKind::ProcessFiles;
    if (type == "fuse" || type == "fuseblk" || startsWith(type, "fuse.") ||
        startsWith(type, "fuseblk.")) {
        const long long user = fuseUser(line.superOptions);
        return user == 0 || user == static_cast<long long>(runner) ? MountKind::DaemonsWord
                                                                   : MountKind::Foreign;
    }
    if (type == "cifs" || type == "smb3") return MountKind::DaemonsWord;
    return MountKind::Ordinary;
}

bool lineIsMount(const MountLine& line, const MountId& mount) {
    if (mount.hasId) {
        std::uint64_t id = 0;
        const auto [end, error] =
            std::from_chars(line.id.data(), line.id.data() + line.id.size(), id);
        return error == std::errc{} && end == line.id.data() + line.id.size() && id == mount.id;
    }
    std::array<char, 32> device{};
    const int n = std::snprintf(device.data(), device.size(), "%u:%u", mount.major, mount.minor);
    return n > 0 && line.device == std::string_view(device.data(), static_cast<std::size_t>(n));
}

bool findInTable(std::string_view table, const MountId& mount, uid_t runner, MountKind& kind) {
    while (!table.empty()) {
        const std::size_t end = std::min(table.find('\n'), table.size());
        MountLine line;
        if (parseMountLine(table.substr(0, end), line) && lineIsMount(line, mount)) {
            kind = kindOfLine(line, runner);
            return true;
        }
        table.remove_prefix(std::min(end + 1, table.size()));
    }
    return false;
}

// The piece of /proc/self/mountinfo read last. Not on the stack, whose
// pages would all be touched by the probes of a large frame, nor on the
// heap, which would grow and shrink for it: the system copies into as many
// of its pages as the table fills. Not cleared: only the bytes read are
// searched.
std::array<char, MountTablePiece> mountTablePiece;

// Finds the mount in the mountinfo table that `fd` reads; `listed` is
// false for a mount that is not there. The table is read in
// large pieces, and no further once the mount's line is there: a mount id
// names one mount, so the rest of the table cannot change what its line
// says. Only whole lines are searched; a line cut at the end of a piece is
// carried over to the next.
int searchMountTable(int fd, const MountId& mount, uid_t runner, MountKind& kind, bool& listed) {
    listed = false;
    std::string carried;
    for (;;) {
        const ssize_t n = retryOnSignal(
            [fd] { return ::read(fd, mountTablePiece.data(), mountTablePiece.size()); });
        if (n < 0) return errno;
        const std::string_view piece(mountTablePiece.data(), static_cast<std::size_t>(n));
        // At the end of the table the last line counts whole, with or
        // without its line end.
        const std::size_t whole = n == 0 ? 0 : piece.rfind('\n') + 1;
        std::string_view lines = piece.substr(0, whole);
        if (!carried.empty() && (n == 0 || whole > 0)) {
            carried.append(lines);
            lines = carried;
        }
        listed = findInTable(lines, mount, runner, kind);
        if (listed || n == 0) break;
        if (whole > 0) carried.clear();
        carried.append(piece.substr(whole));
    }
    return 0;
}

// The same in /proc/self/mountinfo; nothing listed on a system without /proc.
int readMountKind(const MountId& mount, uid_t runner, MountKind& kind, bool& listed) {
    listed = false;
    const int fd = openAt(AT_FDCWD, "/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    int error = searchMountTable(fd, mount, runner, kind, listed);
    if (error == 0 && !listed && mount.hasId) {
        // An id that the table does not show, as from an emulator that
        // makes one up: the device tells the mount as well, bind mounts
        // included, since they share their file system's device.
        MountId byDevice = mount;
        byDevice.hasId = false;
        error = ::lseek(fd, 0, SEEK_SET) == 0 ? searchMountTable(fd, byDevice, runner, kind, listed)
                                              : errno;
    }
    ::close(fd);
    return error;
}

struct KnownMount {
    MountId mount;
    MountKind kind = MountKind::Ordinary;
    bool listed = false;
};
std::vector<KnownMount> knownMounts;

}  // namespace

int openEntry(int directory, const char* name, bool& crossed) {
    crossed = false;
    if (!openat2Missing) {
        const int fd = openWithinMount(directory, name);
        if (fd >= 0) return fd;
        if (errno == EXDEV) {
            crossed = true;
            return openAt(directory, name, EntryFlags);
        }
        if (errno != ENOSYS) return -1;
        openat2Missing = true;
    }
    const int fd = openAt(directory, name, EntryFlags);
    if (fd < 0) return -1;
    MountId here;
    MountId there;
    int error = mountIdOf(directory, here);
    if (error == 0) error = mountIdOf(fd, there);
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    crossed = !sameMount(here, there);
    return fd;
}

int openFollowedEntry(int directory, const char* name, bool directoryOnly) {
    return openAt(directory, name, O_PATH | O_CLOEXEC | (directoryOnly ? O_DIRECTORY : 0));
}

int openPipe(std::array<int, 2>& ends) { return ::pipe2(ends.data(), O_CLOEXEC); }

int entryExists(int directory, const char* name) {
    bool crossed = false;
    const int fd = openEntry(directory, name, crossed);
    if (fd >= 0) {
        ::close(fd);
        return 1;
    }
    return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
}

int mountKindInFile(int fd, unsigned long long mountId, uid_t runner, MountKind& kind,
                    bool& listed) {
    MountId mount;
    mount.id = mountId;
    mount.hasId = true;
    return searchMountTable(fd, mount, runner, kind, listed);
}

int mountKindOf(int fd, uid_t runner, MountKind& kind, MountKind unlisted) {
    MountId mount;
    if (const int error = mountIdOf(fd, mount)) return error;
    for (const KnownMount& known : knownMounts) {
        if (known.mount.hasId == mount.hasId && sameMount(known.mount, mount)) {
            kind = known.listed ? known.kind : unlisted;
            return 0;
        }
    }
    KnownMount found{mount, MountKind::Ordinary, false};
    if (const int error = readMountKind(mount, runner, found.kind, found.listed)) return error;
    if (knownMounts.size() == KnownMountLimit) knownMounts.erase(knownMounts.begin());
    knownMounts.push_back(found);
    kind = found.listed ? found.kind : unlisted;
    return 0;
}

int readLinkTarget(int linkFd, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n =
            retryOnSignal([&] { return ::readlinkat(linkFd, "", buffer.data(), buffer.size()); });
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            target = std::move(buffer);
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

int forEachName(int directory, bool (*visit)(std::string_view name, void* context), void* context) {
    const int listing = openAt(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return errno;
    // The entries in large pieces, straight from the system: a directory of
    // many thousand names is read in as few calls as it can be.
    std::vector<char> entries(DirectoryPiece);
    int result = 0;
    for (bool more = true; more;) {
        const ssize_t got =
            retryOnSignal([&] { return ::getdents64(listing, entries.data(), entries.size()); });
        if (got < 0) result = errno;
        if (got <= 0) break;
        for (ssize_t at = 0; at < got && more;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries.data() + at);
            more = visit(std::string_view(entry->d_name), context);
            at += entry->d_reclen;
        }
    }
    ::close(listing);
    return result;
}

int lockWholeFile(int fd, bool exclusive) {
    struct flock lock {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however far the file grows
    return retryOnSignal([&] { return ::fcntl(fd, F_OFD_SETLK, &lock); }) == 0 ? 0 : errno;
}

}  // namespace runsupport::posix::linux_calls
