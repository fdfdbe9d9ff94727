#include "posix_paths.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "../host_core/ascii_case.h"
#include "posix_calls.h"
#include "posix_errors.h"
#include "posix_linux.h"

namespace runsupport::posix {
namespace {

// As many links as the system itself follows for one path.
constexpr int LinkLimit = 40;
// What a resolver keeps: the last few paths, enough for the files of a run.
constexpr std::size_t ResolvedLimit = 8;

constexpr auto foldedDown = host_core::asciiLower<char>;
constexpr auto foldedUp = host_core::asciiUpper<char>;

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

// Only chooses a spelling: what the name stands for is looked at through
// a descriptor of its own afterwards.
bool entryExists(int directory, const std::string& name) {
    struct stat st {};
    return ::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Opens the entry `name` of `directory` without following it and takes
// its status through the descriptor.
int lookAt(int directory, const std::string& name, UniqueFd& fd, struct stat& st) {
    fd.reset(linux_calls::openEntry(directory, name.c_str()));
    if (!fd.valid()) return errno;
    return statOf(fd.get(), st);
}

bool linkUsable(const struct stat& link) { return ownedByUserOrRoot(link) && link.st_nlink == 1; }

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
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return dos_error::PathNotFound;
    default: return dosErrorFromErrno(error);  // refused, or a failure of the system
    }
}

// A directory walk: the directory reached so far, held open unless it is
// the current directory, and the links followed on the way.
struct Walk {
    UniqueFd held;
    int directory = AT_FDCWD;
    bool shared = false;
    int links = 0;

    void enter(UniqueFd next, const struct stat& st) {
        held = std::move(next);
        directory = held.get();
        shared = isSharedDirectory(st);
    }
};

int enterDirectory(Walk& walk, const std::string& name);

// Walks the directories of a link's target, a host path, from the
// directory that holds the link; leaves the target's last component in
// `last` ("." when the target ends in a slash).
int walkLinkTarget(Walk& walk, const std::string& target, std::string& last) {
    if (!target.empty() && target.front() == '/') {
        UniqueFd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!root.valid()) return errno;
        struct stat st {};
        if (const int error = statOf(root.get(), st)) return error;
        walk.enter(std::move(root), st);
    }
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= target.size()) {
        const std::size_t cut = std::min(target.find('/', at), target.size());
        std::string part = target.substr(at, cut - at);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        at = cut + 1;
    }
    last = parts.empty() || target.back() == '/' ? std::string(".") : parts.back();
    if (!parts.empty() && target.back() != '/') parts.pop_back();
    for (const std::string& part : parts) {
        if (const int error = enterDirectory(walk, part)) return error;
    }
    return 0;
}

// Enters the directory `name` of the walk's directory, by the rule: a
// directory or link of the running user or root, a link with one name.
int enterDirectory(Walk& walk, const std::string& name) {
    UniqueFd fd;
    struct stat st {};
    if (const int error = lookAt(walk.directory, name, fd, st)) return error;
    if (S_ISDIR(st.st_mode)) {
        if (!ownedByUserOrRoot(st)) return EACCES;
        walk.enter(std::move(fd), st);
        return 0;
    }
    if (!S_ISLNK(st.st_mode)) return ENOTDIR;
    if (!linkUsable(st)) return EACCES;
    if (++walk.links > LinkLimit) return ELOOP;
    if (linux_calls::onProcessFileSystem(walk.directory)) {
        // Such a link names a process's own directory; only the system can
        // follow it. What it leads to is held to the rule all the same.
        UniqueFd followed(openAt(walk.directory, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!followed.valid()) return errno;
        if (const int error = statOf(followed.get(), st)) return error;
        if (!ownedByUserOrRoot(st)) return EACCES;
        walk.enter(std::move(followed), st);
        return 0;
    }
    std::string target;
    if (const int error = linux_calls::readLinkTarget(fd.get(), target)) return error;
    std::string last;
    if (const int error = walkLinkTarget(walk, target, last)) return error;
    return last == "." ? 0 : enterDirectory(walk, last);
}

// Gathers the entries of a directory that match a name in any case.
struct Matches {
    std::string_view name;
    std::string first;  // the first in byte order
    int count = 0;
};

bool countMatch(std::string_view candidate, void* context) {
    auto& m = *static_cast<Matches*>(context);
    if (!sameIgnoringCase(candidate, m.name)) return true;
    ++m.count;
    if (m.first.empty() || candidate < m.first) m.first = candidate;
    return true;
}

// The host spelling of `dosPath` without looking at the disk.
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

}  // namespace

bool ownedByUserOrRoot(const struct stat& st) {
    static const uid_t user = ::geteuid();  // a program that never changes it
    return st.st_uid == user || st.st_uid == 0;
}

bool isSharedDirectory(const struct stat& directory) {
    return !ownedByUserOrRoot(directory) || (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool usableAtEnd(const struct stat& st, Side side, bool inSharedDirectory, bool openByProcess) {
    if (S_ISBLK(st.st_mode) && side == Side::Output) return false;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) ||
        S_ISBLK(st.st_mode)) {
        return openByProcess || ownedByUserOrRoot(st);
    }
    if (S_ISREG(st.st_mode) && side == Side::Output && inSharedDirectory) {
        return ownedByUserOrRoot(st) && st.st_nlink == 1;
    }
    return true;
}

bool PathResolver::currentDirectoryShared() {
    if (!currentShared_) {
        struct stat st {};
        // A directory that cannot be looked at is taken for a shared one.
        currentShared_ = ::stat(".", &st) != 0 || isSharedDirectory(st);
    }
    return *currentShared_;
}

// The spelling of `name` in `directory`, "" when there is none. In a
// shared directory the directory is read, and a name that more than one
// entry matches is refused: another user could have made the twin. In any
// other directory the spellings that one call can check come first: as
// given, in lower case, in capitals (the first of all spellings in byte
// order). Only then is the directory read, once per name and run, for the
// first entry in byte order that differs only in case.
DosError PathResolver::findName(int directory, bool shared, const std::string& directoryName,
                                std::string_view name, Side side, std::string& found) {
    const std::string given(name);
    for (const Spelling& known : spellings_) {
        if (known.directory == directoryName && known.name == given) {
            found = known.found;
            return dos_error::None;
        }
    }
    if (!shared) {
        const std::string lower = folded(name, foldedDown);
        const std::string upper = folded(name, foldedUp);
        for (const std::string* spelling : {&given, &lower, &upper}) {
            if ((spelling == &given || *spelling != given) && entryExists(directory, *spelling)) {
                found = *spelling;
                return dos_error::None;
            }
        }
    }
    Matches matches{name, {}, 0};
    // A read that failed part way has not shown that no entry matches, and
    // a name taken for a new one would make a twin of the file missed. Only
    // a directory of the user's own that may not be read at all (write and
    // search only) is taken for one without the name, as it always was.
    const int error = linux_calls::forEachName(directory, countMatch, &matches);
    if (error != 0 && (shared || (error != EACCES && error != EPERM)))
        return dosErrorFromErrno(error);
    if (matches.count > 1 && shared) {
        return side == Side::Output ? dos_error::AccessDenied : dos_error::GeneralFailure;
    }
    spellings_.push_back({directoryName, given, matches.first});
    found = matches.first;
    return dos_error::None;
}

DosError PathResolver::walkDosDirectories(std::string_view rest, Side side, Resolved& into) {
    Walk walk;
    walk.shared = currentDirectoryShared();
    std::string spelled;
    std::string found;
    for (;;) {
        const std::size_t cut = rest.find('\\');
        if (cut == std::string_view::npos) break;
        const std::string_view component = withoutTrailingStop(rest.substr(0, cut));
        if (component.empty()) return dos_error::PathNotFound;
        if (const DosError e =
                findName(walk.directory, walk.shared, spelled, component, side, found))
            return e;
        if (found.empty()) return dos_error::PathNotFound;
        if (const int error = enterDirectory(walk, found)) return dosErrorOfWalk(error);
        spelled = joined(spelled, found);
        rest.remove_prefix(cut + 1);
    }
    const std::string_view last = withoutTrailingStop(rest);
    if (last.empty()) return dos_error::PathNotFound;
    if (const DosError e = findName(walk.directory, walk.shared, spelled, last, side, found))
        return e;
    into.path.name = found.empty() ? folded(last, foldedDown) : found;
    into.path.spelled = joined(spelled, into.path.name);
    into.directory = std::move(walk.held);
    into.path.directory = walk.directory;
    into.path.shared = walk.shared;
    return dos_error::None;
}

DosError PathResolver::resolve(const char* dosPath, Side side, const HostPath*& out) {
    for (const Resolved& known : resolved_) {
        if (known.dosPath == dosPath) {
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
    if (const DosError error = walkDosDirectories(rest, side, made)) return error;
    if (resolved_.size() == ResolvedLimit) resolved_.erase(resolved_.begin());
    resolved_.push_back(std::move(made));
    out = &resolved_.back().path;
    return dos_error::None;
}

int PathResolver::settle(const HostPath& path, FinalEntry& out) {
    Walk walk;
    walk.directory = path.directory;
    walk.shared = path.shared;
    std::string name = path.name;
    for (;;) {
        UniqueFd fd;
        struct stat st {};
        if (const int error = lookAt(walk.directory, name, fd, st)) {
            if (error != ENOENT) return error;
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            out.exists = true;
            out.status = st;
            break;
        }
        if (!linkUsable(st)) return EACCES;
        if (++walk.links > LinkLimit) return ELOOP;
        if (linux_calls::onProcessFileSystem(walk.directory)) {
            out.systemFollows = true;
            out.exists = ::fstatat(walk.directory, name.c_str(), &out.status, 0) == 0;
            break;
        }
        std::string target;
        if (const int error = linux_calls::readLinkTarget(fd.get(), target)) return error;
        if (const int error = walkLinkTarget(walk, target, name)) return error;
    }
    out.directory = walk.directory;
    out.shared = walk.shared;
    out.name = std::move(name);
    out.holder = std::move(walk.held);
    return 0;
}

std::string PathResolver::spelling(const char* dosPath) const {
    for (const Resolved& known : resolved_) {
        if (known.dosPath == dosPath) return known.path.spelled;
    }
    return spellDosPath(dosPath);
}

}  // namespace runsupport::posix
