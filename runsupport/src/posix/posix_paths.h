#pragma once
// DOS paths on a POSIX file system: drive C is the current directory,
// backslashes separate directories, names are found whatever their case,
// and every step of the way is checked and taken through a descriptor.
//
// The rule, on both sides (input and output):
// - a symbolic link, a directory entered below the current directory and
//   an existing pipe, socket or device are used only when they belong to
//   the user running the program or to root; a link with more than one
//   hard link, never;
// - a block device is never opened for output;
// - in a shared directory (one that anybody but the running user and root
//   can write into), a name is taken only when exactly one entry matches
//   it in any case, and an existing file is written only when it belongs
//   to the running user or to root and has no other name.
// Each component is opened as a descriptor of its own without following
// it (see linux_calls::openEntry), checked through that descriptor, a
// link's target read through it, and the next one looked up relative to
// the directory held, so nothing is looked up by name twice.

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
#include "runsupport/dos_host.h"

namespace runsupport::posix {

// A file descriptor that is closed when the object goes away.
struct FileDescriptor {
    using Handle = int;
    static constexpr int none() { return -1; }
    static void close(int fd) { ::close(fd); }
};
using UniqueFd = host_core::UniqueHandle<FileDescriptor>;

// Which way a file is used: read as a scan file, or written.
enum class Side : std::uint8_t { Input, Output };

// Whether the entry belongs to the running user or to root.
bool ownedByUserOrRoot(const struct stat& st);
// Whether anybody but the running user and root may write into the
// directory: another owner, or a group or other write bit.
bool isSharedDirectory(const struct stat& directory);
// Whether an existing entry, not a link, may be opened on `side`, found in
// a directory that is shared or not. A file that a link of the process
// file system leads to (`openByProcess`, such as /dev/stdout) is one the
// process has open already, whoever owns it: a terminal of the user who
// started a job as root is its standard output.
bool usableAtEnd(const struct stat& st, Side side, bool inSharedDirectory,
                 bool openByProcess = false);

// Where a DOS path lies: the directory that holds its last component, and
// the name of that component as it is spelled on disk, or, for a file that
// is not there yet, as it would be created (lower case).
struct HostPath {
    int directory = AT_FDCWD;  // owned by the resolver that made it
    bool shared = false;       // the directory is a shared one
    std::string name;
    std::string spelled;  // relative to the current directory, for messages
};

// What the last component of a path turned out to be once its links were
// followed.
struct FinalEntry {
    int directory = AT_FDCWD;  // the directory that holds it
    bool shared = false;       // that directory is a shared one
    std::string name;
    bool exists = false;
    struct stat status {};       // when it exists
    bool systemFollows = false;  // a link of the process file system (see below)
    UniqueFd holder;             // keeps a directory met on the way open
};

// Resolves DOS paths and keeps what it found for the run: the directories
// on the way stay open, and the spelling found for each name is looked up
// once, so that the several calls of one open, and a later report, cost
// one resolution.
class PathResolver {
public:
    // Maps `dosPath` onto the host. Fails with PathNotFound when the drive
    // is not C or a directory on the way is missing or not a directory,
    // with AccessDenied when a link or directory on the way may not be
    // used, and, for a name that several entries of a shared directory
    // match, with AccessDenied on the output side and GeneralFailure on the
    // input side, where a refusal alone would read as "no file".
    DosError resolve(const char* dosPath, Side side, const HostPath*& out);

    // Follows the links of the last component to what it stands for, each
    // checked by the rule. Fails with an errno value, EACCES for a link
    // that may not be followed. Links of the process file system (such as
    // /dev/stdout) stand for open files and are left to the system, which
    // alone can follow them (`systemFollows`).
    static int settle(const HostPath& path, FinalEntry& out);

    // The name a message shows for `dosPath`: the host path as resolved, or
    // else as spelled, never looked up again.
    std::string spelling(const char* dosPath) const;

private:
    struct Resolved {
        std::string dosPath;
        UniqueFd directory;  // not valid for the current directory
        HostPath path;
    };
    struct Spelling {
        std::string directory;  // the host path of the directory
        std::string name;       // the DOS name asked for
        std::string found;      // "" when nothing matched
    };

    DosError walkDosDirectories(std::string_view rest, Side side, Resolved& into);
    DosError findName(int directory, bool shared, const std::string& directoryName,
                      std::string_view name, Side side, std::string& found);
    bool currentDirectoryShared();

    // A deque, so that a path handed out stays where it is while others are
    // added.
    std::deque<Resolved> resolved_;
    std::vector<Spelling> spellings_;
    std::optional<bool> currentShared_;
};

}  // namespace runsupport::posix
