#include "posix_paths.h"

#include <dirent.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace runsupport::posix {
namespace {

// As many links as the system itself follows for one path.
constexpr int LinkLimit = 40;
// What a resolver keeps: the last few paths, enough for the files of a run.
constexpr std::size_t ResolvedLimit = 8;
// Bytes of directory entries asked for at a time.
constexpr std::size_t DirectoryPiece = std::size_t{64} * 1024;
// The f_type of the process file system, whose links stand for open files
// and cannot be read as paths.
constexpr long ProcSuperMagic = 0x9fa0;

char foldedDown(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char foldedUp(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldedDown(a[i]) != foldedDown(b[i])) return false;
    }
    return true;
}

std::string folded(std::string_view name, char (*fold)(char)) {
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(), fold);
    return out;
}

bool entryExists(int directory, const std::string& name) {
    struct stat st {};
    return ::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// "NAME." and "NAME" are the same DOS name.
std::string_view withoutTrailingStop(std::string_view component) {
    if (component != "." && component != ".." && !component.empty() && component.back() == '.') {
        component.remove_suffix(1);
    }
    return component;
}

std::string joined(const std::string& directory, std::string_view name) {
    return directory.empty() ? std::string(name) : directory + "/" + std::string(name);
}

DosError dosErrorOfWalk(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return dos_error::AccessDenied;
    case EMFILE:
    case ENFILE: return dos_error::TooManyOpenFiles;
    default: return dos_error::PathNotFound;  // missing, not a directory, too many links
    }
}

// A link may be followed when it belongs to the user running the program
// or to the owner of the directory that holds it.
bool trusted(int directory, const struct stat& link) {
    if (link.st_uid == ::geteuid()) return true;
    struct stat holder {};
    const int got = directory == AT_FDCWD ? ::stat(".", &holder) : ::fstat(directory, &holder);
    return got == 0 && holder.st_uid == link.st_uid;
}

bool onProcessFileSystem(int directory) {
    struct statfs fs {};
    const int got = directory == AT_FDCWD ? ::statfs(".", &fs) : ::fstatfs(directory, &fs);
    return got == 0 && static_cast<long>(fs.f_type) == ProcSuperMagic;
}

int readLink(int directory, const std::string& name, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(directory, name.c_str(), buffer.data(), buffer.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            target = std::move(buffer);
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// A directory walk: the directory reached so far, held open unless it is
// the current directory, and the links followed on the way.
struct Walk {
    UniqueFd held;
    int directory = AT_FDCWD;
    int links = 0;

    void enter(UniqueFd next) {
        held = std::move(next);
        directory = held.get();
    }
};

int enterDirectory(Walk& walk, const std::string& name, Links links);

// Walks the directories of a link's target, a host path, from the
// directory that holds the link; leaves the target's last component in
// `last` ("." when the target ends in a slash).
int walkLinkTarget(Walk& walk, const std::string& target, Links links, std::string& last) {
    if (!target.empty() && target.front() == '/') {
        const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) return errno;
        walk.enter(UniqueFd(root));
    }
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= target.size()) {
        const std::size_t cut = std::min(target.find('/', at), target.size());
        const std::string part = target.substr(at, cut - at);
        if (!part.empty() && part != ".") parts.push_back(part);
        at = cut + 1;
    }
    last = parts.empty() || target.back() == '/' ? std::string(".") : parts.back();
    if (!parts.empty() && target.back() != '/') parts.pop_back();
    for (const std::string& part : parts) {
        if (const int error = enterDirectory(walk, part, links)) return error;
    }
    return 0;
}

// Enters the directory `name` of the walk's directory. On the trusted side
// a link there is followed only when it may be.
int enterDirectory(Walk& walk, const std::string& name, Links links) {
    const int noFollow = links == Links::Trusted ? O_NOFOLLOW : 0;
    const int fd =
        ::openat(walk.directory, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | noFollow);
    if (fd >= 0) {
        walk.enter(UniqueFd(fd));
        return 0;
    }
    if (links == Links::Follow || (errno != ENOTDIR && errno != ELOOP)) return errno;
    struct stat st {};
    if (::fstatat(walk.directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISLNK(st.st_mode)) return ENOTDIR;
    if (!trusted(walk.directory, st)) return EACCES;
    if (++walk.links > LinkLimit) return ELOOP;
    if (onProcessFileSystem(walk.directory)) {
        const int followed =
            ::openat(walk.directory, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (followed < 0) return errno;
        walk.enter(UniqueFd(followed));
        return 0;
    }
    std::string target;
    if (const int error = readLink(walk.directory, name, target)) return error;
    std::string last;
    if (const int error = walkLinkTarget(walk, target, links, last)) return error;
    return last == "." ? 0 : enterDirectory(walk, last, links);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

// The spelling of `name` in `directory`. The spellings that one call can
// check come first: as given, in lower case, in capitals (the first of all
// spellings in byte order). Only then is the directory read, once per name
// and run, for the first entry in byte order that differs only in case.
std::string PathResolver::spellingIn(int directory, const std::string& directoryName,
                                     std::string_view name) {
    const std::string given(name);
    const std::string lower = folded(name, foldedDown);
    const std::string upper = folded(name, foldedUp);
    if (entryExists(directory, given)) return given;
    if (lower != given && entryExists(directory, lower)) return lower;
    if (upper != given && entryExists(directory, upper)) return upper;
    for (const Spelling& known : spellings_) {
        if (known.directory == directoryName && known.name == given) return known.found;
    }
    std::string best;
    const UniqueFd listing(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.valid()) {
        // The entries in large pieces, straight from the system: a directory
        // of many thousand names is read in as few calls as it can be.
        std::vector<char> entries(DirectoryPiece);
        for (;;) {
            const ssize_t got = ::getdents64(listing.get(), entries.data(), entries.size());
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const dirent64*>(entries.data() + at);
                const std::string_view candidate(entry->d_name);
                if (sameIgnoringCase(candidate, name) && (best.empty() || candidate < best))
                    best = candidate;
                at += entry->d_reclen;
            }
        }
    }
    spellings_.push_back({directoryName, given, best});
    return best;
}

DosError PathResolver::walkDosDirectories(std::string_view rest, Links links, Resolved& into) {
    Walk walk;
    std::string spelled;
    for (;;) {
        const std::size_t cut = rest.find('\\');
        if (cut == std::string_view::npos) break;
        const std::string_view component = withoutTrailingStop(rest.substr(0, cut));
        if (component.empty()) return dos_error::PathNotFound;
        const std::string found = spellingIn(walk.directory, spelled, component);
        if (found.empty()) return dos_error::PathNotFound;
        if (const int error = enterDirectory(walk, found, links)) return dosErrorOfWalk(error);
        spelled = joined(spelled, found);
        rest.remove_prefix(cut + 1);
    }
    const std::string_view last = withoutTrailingStop(rest);
    if (last.empty()) return dos_error::PathNotFound;
    const std::string found = spellingIn(walk.directory, spelled, last);
    into.path.name = found.empty() ? std::string(last) : found;
    into.path.spelled = joined(spelled, into.path.name);
    into.directory = std::move(walk.held);
    into.path.directory = walk.directory;
    return dos_error::None;
}

DosError PathResolver::resolve(const char* dosPath, Links links, const HostPath*& out) {
    for (const Resolved& known : resolved_) {
        if (known.links == links && known.dosPath == dosPath) {
            out = &known.path;
            return dos_error::None;
        }
    }
    std::string_view rest(dosPath);
    if (rest.size() < 2 || rest[1] != ':' || (rest[0] != 'c' && rest[0] != 'C')) {
        return dos_error::PathNotFound;
    }
    rest.remove_prefix(2);
    if (!rest.empty() && rest.front() == '\\')
        rest.remove_prefix(1);  // the root is the current directory

    Resolved made;
    made.dosPath = dosPath;
    made.links = links;
    if (const DosError error = walkDosDirectories(rest, links, made)) return error;
    if (resolved_.size() == ResolvedLimit) resolved_.erase(resolved_.begin());
    resolved_.push_back(std::move(made));
    out = &resolved_.back().path;
    return dos_error::None;
}

int PathResolver::settle(const HostPath& path, Links links, FinalEntry& out) {
    Walk walk;
    walk.directory = path.directory;
    std::string name = path.name;
    for (;;) {
        struct stat st {};
        if (::fstatat(walk.directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return errno;
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            out.exists = true;
            out.status = st;
            break;
        }
        if (links == Links::Trusted && !trusted(walk.directory, st)) return EACCES;
        if (++walk.links > LinkLimit) return ELOOP;
        if (links == Links::Follow || onProcessFileSystem(walk.directory)) {
            out.systemFollows = true;
            out.exists = ::fstatat(walk.directory, name.c_str(), &out.status, 0) == 0;
            break;
        }
        std::string target;
        if (const int error = readLink(walk.directory, name, target)) return error;
        if (const int error = walkLinkTarget(walk, target, links, name)) return error;
    }
    out.directory = walk.directory;
    out.name = std::move(name);
    out.holder = std::move(walk.held);
    return 0;
}

std::string PathResolver::spelling(const char* dosPath) {
    for (const Resolved& known : resolved_) {
        if (known.dosPath == dosPath) return known.path.spelled;
    }
    const HostPath* path = nullptr;
    if (resolve(dosPath, Links::Follow, path) == dos_error::None) return path->spelled;
    return spellDosPath(dosPath);
}

std::string spellDosPath(const char* dosPath) {
    std::string_view rest(dosPath);
    std::string drive;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (rest[0] != 'c' && rest[0] != 'C') drive = std::string(rest.substr(0, 2));
        rest.remove_prefix(2);
    }
    if (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
    std::string spelled = drive;
    for (;;) {
        const std::size_t cut = rest.find('\\');
        spelled += withoutTrailingStop(rest.substr(0, cut));
        if (cut == std::string_view::npos) return spelled;
        spelled += '/';
        rest.remove_prefix(cut + 1);
    }
}

}  // namespace runsupport::posix
