#include "posix_paths.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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

using linux_calls::MountKind;

uid_t runner() { return runningUser(); }

// What a lookup found: the entry's own descriptor and status, and the kind
// of mount it lies on.
struct Looked {
    UniqueFd fd;
    struct stat status {};
    MountKind mount = MountKind::Ordinary;
};

// Takes the status of `fd`, on a mount whose kind is `mount`, once that
// mount is known not to be another user's FUSE mount.
int statOnMount(int fd, MountKind mount, struct stat& st) {
    if (mount == MountKind::Foreign) return TrustRefusal;
    return statOf(fd, st);
}

// Opens the entry `name` of the directory `from` without following it,
// learns the mount of an entry that is the root of another one before
// anything else is asked of it, and takes its status.
int lookAt(const WalkLevel& from, const std::string& name, Looked& out) {
    bool crossed = false;
    out.fd.reset(linux_calls::openEntry(from.directory, name.c_str(), crossed));
    if (!out.fd.valid()) return errno;
    out.mount = from.mount;
    if (crossed) {
        if (const int error = linux_calls::mountKindOf(out.fd.get(), runner(), out.mount))
            return error;
    }
    return statOnMount(out.fd.get(), out.mount, out.status);
}

// A directory held as the walk's next level, classed by its own status.
WalkLevel levelOf(Looked looked) {
    WalkLevel level;
    level.trust = classOfDirectory(looked.status, looked.mount == MountKind::DaemonsWord, runner());
    level.mount = looked.mount;
    level.held = std::move(looked.fd);
    level.directory = level.held.get();
    return level;
}

// A descriptor opened by a name that the walk did not look up itself (the
// root, "..", a link of the process file system that the system followed):
// its mount is known before its status is taken.
int lookAtFollowed(int fd, Looked& out, MountKind unlisted = MountKind::Foreign) {
    out.fd.reset(fd);
    if (!out.fd.valid()) return errno;
    if (const int error = linux_calls::mountKindOf(out.fd.get(), runner(), out.mount, unlisted))
        return error;
    return statOnMount(out.fd.get(), out.mount, out.status);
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

DosError dosErrorOfWalk(int error, Side side) {
    switch (error) {
    case TrustRefusal: return dosErrorOfRefusal(side);
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return dos_error::PathNotFound;
    default: return dosErrorFromErrno(error);  // refused by the system, or a failure of it
    }
}

// A directory walk: every directory entered, the first where it started,
// the last where it is; and the links followed on the way.
struct Walk {
    std::vector<WalkLevel> levels;
    int links = 0;

    WalkLevel& here() { return levels.back(); }
};

int enterDirectory(Walk& walk, const std::string& name);

// `..` goes back to the directory the walk held before. Above the start of
// the walk it is looked up, and only out of a private directory, where
// nobody else could have moved the directory since it was entered.
int climb(Walk& walk) {
    if (walk.levels.size() > 1) {
        walk.levels.pop_back();
        return 0;
    }
    const WalkLevel& start = walk.here();
    if (start.trust.tier != Tier::Private || start.trust.daemonsWord) return TrustRefusal;
    Looked looked;
    if (const int error =
            lookAtFollowed(linux_calls::openFollowedEntry(start.directory, "..", true), looked))
        return error;
    walk.levels.back() = levelOf(std::move(looked));
    return 0;
}

// Walks the directories of a link's target, a host path, from the
// directory that holds the link, or from the root for an absolute one;
// leaves the target's last component in `last` ("." when the target ends
// in a slash).
int walkLinkTarget(Walk& walk, const std::string& target, std::string& last) {
    if (!target.empty() && target.front() == '/') {
        Looked root;
        if (const int error =
                lookAtFollowed(linux_calls::openFollowedEntry(AT_FDCWD, "/", true), root))
            return error;
        walk.levels.clear();
        walk.levels.push_back(levelOf(std::move(root)));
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
// directory that the runner or its owner vouches for, through links that
// the runner vouches for.
int enterDirectory(Walk& walk, const std::string& name) {
    if (name == ".") return 0;
    if (name == "..") return climb(walk);
    Looked looked;
    if (const int error = lookAt(walk.here(), name, looked)) return error;
    const Voucher voucher = voucherOf(walk.here().trust, looked.status, runner());
    if (S_ISDIR(looked.status.st_mode)) {
        if (!mayEnterDirectory(voucher)) return TrustRefusal;
        walk.levels.push_back(levelOf(std::move(looked)));
        return 0;
    }
    if (!S_ISLNK(looked.status.st_mode)) return ENOTDIR;
    if (!mayFollowLink(voucher)) return TrustRefusal;
    if (++walk.links > LinkLimit) return ELOOP;
    if (walk.here().mount == MountKind::ProcessFiles) {
        // Such a link names a process's own directory; only the system can
        // follow it. What it leads to is classed like any directory.
        Looked followed;
        if (const int error = lookAtFollowed(
                linux_calls::openFollowedEntry(walk.here().directory, name.c_str(), true),
                followed))
            return error;
        walk.levels.push_back(levelOf(std::move(followed)));
        return 0;
    }
    std::string target;
    if (const int error = linux_calls::readLinkTarget(looked.fd.get(), target)) return error;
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
std::string spellingWithoutLookup(const char* dosPath) {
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

DosError dosErrorOfRefusal(Side side) {
    return side == Side::Output ? dos_error::AccessDenied : dos_error::GeneralFailure;
}

int PathResolver::currentDirectory(WalkLevel& out) {
    if (!current_ && currentError_ == 0) {
        // Asked of the current directory itself, without a lookup.
        MountKind mount = MountKind::Ordinary;
        struct stat st {};
        int error = linux_calls::mountKindOf(AT_FDCWD, runner(), mount);
        if (error == 0 && mount == MountKind::Foreign) error = TrustRefusal;
        if (error == 0 &&
            retryOnSignal([&st] { return ::fstatat(AT_FDCWD, "", &st, AT_EMPTY_PATH); }) != 0)
            error = errno;
        if (error == 0) {
            WalkLevel level;
            level.trust = classOfDirectory(st, mount == MountKind::DaemonsWord, runner());
            level.mount = mount;
            current_ = std::move(level);
        } else if (error == TrustRefusal) {
            currentError_ = error;  // another user's FUSE mount, for the whole run
        } else {
            return error;
        }
    }
    if (currentError_ != 0) return currentError_;
    out = current_->borrowed();
    return 0;
}

// The spelling of `name` in `directory`, "" when there is none. Where
// somebody else could have made a twin of the name (twinsMatter) the
// directory is read, and a name that more than one entry matches is
// refused. In a private directory the spellings that one call can check
// come first: as given, in lower case, in capitals (the first of all
// spellings in byte order). Only then is the directory read, once per name
// and run, for the first entry in byte order that differs only in case.
DosError PathResolver::findName(const WalkLevel& directory, const std::string& directoryName,
                                std::string_view name, Side side, std::string& found) {
    const std::string given(name);
    for (const Spelling& known : spellings_) {
        if (known.directory == directoryName && known.name == given) {
            found = known.found;
            return dos_error::None;
        }
    }
    const bool twins = twinsMatter(directory.trust);
    if (!twins) {
        const std::string lower = folded(name, foldedDown);
        const std::string upper = folded(name, foldedUp);
        for (const std::string* spelling : {&given, &lower, &upper}) {
            if ((spelling == &given || *spelling != given) &&
                linux_calls::entryExists(directory.directory, spelling->c_str()) == 1) {
                found = *spelling;
                return dos_error::None;
            }
        }
    }
    Matches matches{name, {}, 0};
    // A read that failed part way has not shown that no entry matches, and
    // a name taken for a new one would make a twin of the file missed. Only
    // a private directory that may not be read at all (write and search
    // only) is taken for one without the name, as it always was.
    const int error = linux_calls::forEachName(directory.directory, countMatch, &matches);
    if (error != 0 && (twins || (error != EACCES && error != EPERM)))
        return dosErrorFromErrno(error);
    if (matches.count > 1 && twins) return dosErrorOfRefusal(side);
    spellings_.push_back({directoryName, given, matches.first});
    found = matches.first;
    return dos_error::None;
}

DosError PathResolver::walkDosDirectories(std::string_view rest, Side side, Resolved& into) {
    Walk walk;
    walk.levels.emplace_back();
    if (const int error = currentDirectory(walk.levels.back())) return dosErrorOfWalk(error, side);
    std::string spelled;
    std::string found;
    for (;;) {
        const std::size_t cut = rest.find('\\');
        if (cut == std::string_view::npos) break;
        const std::string_view component = withoutTrailingStop(rest.substr(0, cut));
        if (component.empty()) return dos_error::PathNotFound;
        if (component == "." || component == "..") {
            found = component;
        } else {
            if (const DosError e = findName(walk.here(), spelled, component, side, found)) return e;
            if (found.empty()) return dos_error::PathNotFound;
        }
        if (const int error = enterDirectory(walk, found)) return dosErrorOfWalk(error, side);
        spelled = joined(spelled, found);
        rest.remove_prefix(cut + 1);
    }
    const std::string_view last = withoutTrailingStop(rest);
    if (last.empty()) return dos_error::PathNotFound;
    if (const DosError e = findName(walk.here(), spelled, last, side, found)) return e;
    into.path.found = !found.empty();
    into.path.name = found.empty() ? folded(last, foldedDown) : found;
    into.path.spelled = joined(spelled, into.path.name);
    into.levels = std::move(walk.levels);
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
    Resolved& kept = resolved_.back();
    kept.path.levels = &kept.levels;
    out = &kept.path;
    return dos_error::None;
}

int PathResolver::settle(const HostPath& path, FinalEntry& out) {
    Walk walk;
    for (const WalkLevel& level : *path.levels) walk.levels.push_back(level.borrowed());
    std::string name = path.name;
    for (;;) {
        Looked looked;
        if (const int error = lookAt(walk.here(), name, looked)) {
            if (error != ENOENT) return error;
            break;
        }
        if (!S_ISLNK(looked.status.st_mode)) {
            out.exists = true;
            out.status = looked.status;
            // A file of a mount of its own (a bind mount) is judged as its
            // mount says.
            if (looked.mount == MountKind::DaemonsWord) walk.here().trust.daemonsWord = true;
            break;
        }
        if (!mayFollowLink(voucherOf(walk.here().trust, looked.status, runner())))
            return TrustRefusal;
        if (++walk.links > LinkLimit) return ELOOP;
        if (walk.here().mount == MountKind::ProcessFiles) {
            out.systemFollows = true;
            Looked followed;
            // An open file of the process's own: a pipe or socket lies on a
            // mount that no list shows.
            const int error = lookAtFollowed(
                linux_calls::openFollowedEntry(walk.here().directory, name.c_str(), false),
                followed, MountKind::Ordinary);
            if (error == TrustRefusal) return error;
            out.exists = error == 0;
            out.status = followed.status;
            break;
        }
        std::string target;
        if (const int error = linux_calls::readLinkTarget(looked.fd.get(), target)) return error;
        if (const int error = walkLinkTarget(walk, target, name)) return error;
    }
    out.directory = walk.here().directory;
    out.trust = walk.here().trust;
    out.name = std::move(name);
    out.walked = std::move(walk.levels);
    return 0;
}

int PathResolver::walkHostDirectory(const char* hostPath, UniqueFd& out) {
    const std::string_view path(hostPath);
    if (path.size() >= PATH_MAX) return ENAMETOOLONG;
    Walk walk;
    walk.levels.emplace_back();
    if (const int error = currentDirectory(walk.levels.back())) return error;
    std::string last;
    if (const int error = walkLinkTarget(walk, std::string(path), last)) return error;
    if (last != ".") {
        if (const int error = enterDirectory(walk, last)) return error;
    }
    out = std::move(walk.here().held);  // none when it is the current directory
    return 0;
}

std::string PathResolver::spelling(const char* dosPath) const {
    for (const Resolved& known : resolved_) {
        if (known.dosPath == dosPath) return known.path.spelled;
    }
    return spellingWithoutLookup(dosPath);
}

}  // namespace runsupport::posix
