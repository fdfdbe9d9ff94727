#pragma once
// The trust rule of the POSIX host: whether a name may steer a run. What
// decides it is who can add, remove or rename entries in the directory
// that holds the name, not who owns the entry. docs/host-mapping.md ("The
// trust rule") holds the same rule as one table; these functions are its
// only statement in code, and take the running user as an argument so that
// the tests can play any user.
//
// Every directory that a walk holds is classed from fstat of the
// descriptor held (never from a name):
// - private: it belongs to the runner or root, with no group-class and no
//   other write bit (the group-class bits are the ACL mask, so no named ACL
//   entry can write either);
// - team: it belongs to the runner or root, no other write bit, the group
//   class may write;
// - shared: anything else.
// The sticky bit limits who may remove or rename an entry (its owner, the
// directory's owner, root), never who may add one.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

namespace runsupport::posix {

// Which way a file is used: read as a scan file, or written.
enum class Side : std::uint8_t { Input, Output };

enum class Tier : std::uint8_t { Private, Team, Shared };

// What a walk knows of a directory it holds.
struct DirectoryTrust {
    Tier tier = Tier::Shared;
    bool sticky = false;
    // The directory lies on a mount whose owners and modes are its daemon's
    // word (FUSE, CIFS): nothing there is vouched for.
    bool daemonsWord = false;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
};

// Who vouches for an entry of a directory: nobody, the runner, or the
// entry's owner (another user, in a directory of that user's that nobody
// else can change).
enum class Voucher : std::uint8_t { Nobody, Runner, Owner };

// The user the program runs as (it never changes it).
uid_t runningUser();

// The running user or root.
bool isRunnerOrRoot(uid_t user, uid_t runner);

DirectoryTrust classOfDirectory(const struct stat& directory, bool daemonsWord, uid_t runner);

Voucher voucherOf(const DirectoryTrust& holder, const struct stat& entry, uid_t runner);

// A symbolic link (a link of the process file system too) is followed only
// when the runner vouches for it.
inline bool mayFollowLink(Voucher voucher) { return voucher == Voucher::Runner; }

// A directory is entered, on any walk, when the runner or its owner vouches
// for it; what lies inside is judged by its own class.
inline bool mayEnterDirectory(Voucher voucher) { return voucher != Voucher::Nobody; }

// Whether an existing entry that is neither a link nor a directory (a
// regular file, a pipe, a socket, a device) may be used in place on `side`.
// `openByProcess`: it is a file the process holds open already, reached
// through a link of the process file system (/dev/stdout), whoever owns it.
bool mayUseInPlace(const DirectoryTrust& holder, const struct stat& entry, Side side, uid_t runner,
                   bool openByProcess = false);

// Whether a name must be matched against every entry in any case before it
// is taken: wherever somebody else could have made a twin of it.
inline bool twinsMatter(const DirectoryTrust& directory) {
    return directory.tier != Tier::Private || directory.daemonsWord;
}

// The mode a new list file is created with: what the umask leaves of 0666,
// never writable by others. It is passed to the open itself, so that a
// default ACL, which takes the place of the umask, cannot widen it.
mode_t newFileMode(mode_t umask);

}  // namespace runsupport::posix
