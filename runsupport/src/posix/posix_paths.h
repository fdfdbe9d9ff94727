#pragma once
// DOS paths on a POSIX file system: drive C is the current directory,
// backslashes separate directories, names are found whatever their case,
// and a symbolic link on the way to a file that is written is followed only
// when it can be trusted.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runsupport/dos_host.h"

namespace runsupport::posix {

// A file descriptor that is closed when the object goes away.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// How symbolic links met on the way to a file are treated.
enum class Links : std::uint8_t {
    // The input side: every link is followed, as the system follows it.
    Follow,
    // The output side: a link is followed only when it belongs to the user
    // running the program or to the owner of the directory that holds it;
    // any other makes the open fail with access denied. This is the rule
    // Linux applies to links in shared temporary directories, applied
    // everywhere: a job run in a directory that others can write into
    // cannot be sent to a file of someone else's choosing.
    Trusted,
};

// Where a DOS path lies: the directory that holds its last component, and
// the name of that component as it is spelled on disk, or, for a file that
// is not there yet, as it would be created (lower case).
struct HostPath {
    int directory = AT_FDCWD;  // owned by the resolver that made it
    std::string name;
    std::string spelled;  // relative to the current directory, for messages
    // What the last open of this path on the output side found there: a
    // file that is not a link. The next open chooses how to open it from
    // that and checks that it finds the same file again.
    mutable std::optional<struct stat> seen;
};

// What the last component of a path turned out to be once its links were
// followed.
struct FinalEntry {
    int directory = AT_FDCWD;  // the directory that holds it
    std::string name;
    bool exists = false;
    struct stat status {};       // when it exists
    bool systemFollows = false;  // a link the system must follow itself (see below)
    UniqueFd holder;             // keeps a directory met on the way open
};

// Resolves DOS paths and keeps what it found for the run: the directories
// on the way stay open, and the spelling found for each name is looked up
// once, so that the several calls of one open, and a later report, cost
// one resolution.
class PathResolver {
public:
    // Maps `dosPath` onto the host. Fails with PathNotFound when the drive
    // is not C or a directory on the way is missing or not a directory, and
    // with AccessDenied when a link on the way may not be followed.
    DosError resolve(const char* dosPath, Links links, const HostPath*& out);

    // Follows the links of the last component, by `links`, to what it
    // stands for. Fails with an errno value.
    int settle(const HostPath& path, Links links, FinalEntry& out);

    // The name a message shows for `dosPath`: the host path as resolved, or
    // as spelled when it does not resolve.
    std::string spelling(const char* dosPath);

private:
    struct Resolved {
        std::string dosPath;
        Links links;
        UniqueFd directory;  // not valid for the current directory
        HostPath path;
    };
    struct Spelling {
        std::string directory;  // the host path of the directory
        std::string name;       // the DOS name asked for
        std::string found;      // "" when nothing matched
    };

    DosError walkDosDirectories(std::string_view rest, Links links, Resolved& into);
    std::string spellingIn(int directory, const std::string& directoryName, std::string_view name);

    // A deque, so that a path handed out stays where it is while others are
    // added.
    std::deque<Resolved> resolved_;
    std::vector<Spelling> spellings_;
};

// The host spelling of `dosPath` without looking at the disk, for a path
// that does not resolve (a missing directory, another drive).
std::string spellDosPath(const char* dosPath);

}  // namespace runsupport::posix
