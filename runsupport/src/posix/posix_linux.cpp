#include "posix_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "posix_calls.h"

namespace runsupport::posix::linux_calls {
namespace {

// Bytes of directory entries asked for at a time.
constexpr std::size_t DirectoryPiece = std::size_t{64} * 1024;
// The f_type of the process file system.
constexpr long ProcSuperMagic = 0x9fa0;

}  // namespace

int openEntry(int directory, const char* name) {
    return openAt(directory, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

int readLinkTarget(int linkFd, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(linkFd, "", buffer.data(), buffer.size());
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
        const ssize_t got = ::getdents64(listing, entries.data(), entries.size());
        if (got < 0 && errno == EINTR) continue;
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

bool onProcessFileSystem(int directory) {
    struct statfs fs {};
    const int got = directory == AT_FDCWD ? ::statfs(".", &fs) : ::fstatfs(directory, &fs);
    return got == 0 && static_cast<long>(fs.f_type) == ProcSuperMagic;
}

int lockWholeFile(int fd, bool exclusive) {
    struct flock lock {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however far the file grows
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

}  // namespace runsupport::posix::linux_calls
