#pragma once
// DOS paths on a POSIX file system: drive C is the current directory,
// backslashes separate directories, names are found whatever their case,
// and every step of the way is checked and taken through a descriptor.
//
// Each component is opened as a descriptor of its own without following
// it and without stepping onto another mount unseen (see
// linux_calls::openEntry), checked through that descriptor by the trust
// rule (posix_trust.h), a link's target read through it, and the next one
// looked up relative to the directory held, so nothing is looked up by
// name twice. A walk keeps every directory it entered, so that `..` goes
// back to the one it held before instead of being looked up.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../host_core/unique_handle.h"
#include "posix_linux.h"
#include "posix_trust.h"
#include "runsupport/dos_host.h"

namespace runsupport::posix {

// A file descriptor that is closed when the object goes away.
struct FileDescriptor {
    using Handle = int;
    static constexpr int none() { return -1; }
    static void close(int fd) { ::close(fd); }
};
using UniqueFd = host_core::UniqueHandle<FileDescriptor>;

// What the errno-style results of a walk use for a refusal by the trust
// rule: no errno has this value. On the output side it is DOS error 5
// (access denied, "37" for a list file); on the input side 31 (general
// failure), which a run reports instead of taking it for "no scan file".
constexpr int TrustRefusal = 0x10000;

// The DOS error for a failure of a walk or an open on `side`.
DosError dosErrorOfRefusal(Side side);

// A directory that a walk holds: its descriptor (none for the current
// directory), its class by the trust rule and the kind of its mount.
struct WalkLevel {
    UniqueFd held;
    int directory = AT_FDCWD;
    DirectoryTrust trust;
    linux_calls::MountKind mount = linux_calls::MountKind::Ordinary;

    // The same directory, without the descriptor's ownership.
    [[nodiscard]] WalkLevel borrowed() const { return {UniqueFd{}, directory, trust, mount}; }
};

// Where a DOS path lies: the directory that holds its last component, and
// the name of that component as it is spelled on disk, or, for a file that
// is not there yet, as it would be created (lower case).
struct HostPath {
    std::string name;
    std::string spelled;  // relative to the current directory, for messages
    bool found = false;   // an entry of that name was there when the path was resolved
    // The directories walked to it, the current directory first, the one
    // that holds the name last; owned by the resolver.
    const std::vector<WalkLevel>* levels = nullptr;

    [[nodiscard]] int directory() const { return levels->back().directory; }
};

// What the last component of a path turned out to be once its links were
// followed.
struct FinalEntry {
    int directory = AT_FDCWD;  // the directory that holds it
    DirectoryTrust trust;      // that directory's class
    std::string name;
    bool exists = false;
    struct stat status {};          // when it exists
    bool systemFollows = false;     // a link of the process file system (see below)
    std::vector<WalkLevel> walked;  // keeps the directories met on the way open
};

// Resolves DOS paths and keeps what it found for the run: the directories
// on the way stay open, and the spelling found for each name is looked up
// once, so that the several calls of one open, and a later report, cost
// one resolution.
class PathResolver {
public:
    // Maps `dosPath` onto the host. Fails with PathNotFound when the drive
    // is not C or a directory on the way is missing or not a directory,
    // and with dosErrorOfRefusal(side) when the trust rule refuses a link
    // or directory on the way, the current directory's mount, or a name
    // that several entries match in any case where others could have made
    // the twin.
    DosError resolve(const char* dosPath, Side side, const HostPath*& out);

    // Follows the links of the last component to what it stands for, each
    // checked by the rule. Fails with an errno value, TrustRefusal for a
    // link that may not be followed. Links of the process file system (such
    // as /dev/stdout) stand for open files and are left to the system,
    // which alone can follow them (`systemFollows`).
    static int settle(const HostPath& path, FinalEntry& out);

    // Walks a host path (slashes, exact names) from the current directory,
    // or from the root for an absolute one, under the same rule, and leaves
    // the directory it names in `out` (not valid for the current directory
    // itself). 0, or an errno value (TrustRefusal, ENAMETOOLONG, ...).
    int walkHostDirectory(const char* hostPath, UniqueFd& out);

    // The name a message shows for `dosPath`: the host path as resolved, or
    // else as spelled, never looked up again.
    std::string spelling(const char* dosPath) const;

private:
    struct Resolved {
        std::string dosPath;
        std::vector<WalkLevel> levels;  // the current directory first
        HostPath path;
    };
    struct Spelling {
        std::string directory;  // the host path of the directory
        std::string name;       // the DOS name asked for
        std::string found;      // "" when nothing matched
    };

    DosError walkDosDirectories(std::string_view rest, Side side, Resolved& into);
    DosError findName(const WalkLevel& directory, const std::string& directoryName,
                      std::string_view name, Side side, std::string& found);
    // The current directory as a walk's first level: classed once, its
    // mount looked up before anything else is asked of it. 0, or an errno
    // value (TrustRefusal for another user's FUSE mount).
    int currentDirectory(WalkLevel& out);

    // A deque, so that a path handed out stays where it is while others are
    // added.
    std::deque<Resolved> resolved_;
    std::vector<Spelling> spellings_;
    std::optional<WalkLevel> current_;
    int currentError_ = 0;
};

}  // namespace runsupport::posix
