#pragma once
// The calls of the POSIX host that Linux alone has. A port to another
// POSIX system replaces what this file declares and nothing else:
// - a descriptor that names an entry without opening it (O_PATH), and the
//   target of a link read through it (readlinkat with an empty name);
// - a pipe whose ends are closed on exec from the start (pipe2);
// - the directory read in large pieces (getdents64);
// - the process file system, whose links stand for open files;
// - locks that belong to an open file description (F_OFD_SETLK), which
//   only a descriptor open for writing can take for writing;
// - a lookup that stops at a mount point (openat2, RESOLVE_NO_XDEV), and
//   the mount of a descriptor (statx, STATX_MNT_ID) found in
//   /proc/self/mountinfo without asking the file system itself.

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <string>
#include <string_view>

namespace runsupport::posix::linux_calls {

// A descriptor for the entry `name` of `directory` itself, a link
// included, that opens nothing; -1 and errno on failure. Tried again when
// interrupted. `crossed` tells whether the entry is the root of another
// mount than the directory's (a mount point): nothing of it may be asked
// before its mount is known (see mountTrustOf).
int openEntry(int directory, const char* name, bool& crossed);

// A descriptor for what the entry `name` of `directory` leads to, its
// links followed, that opens nothing: for a directory only when
// `directoryOnly`. -1 and errno on failure. Tried again when interrupted.
int openFollowedEntry(int directory, const char* name, bool directoryOnly);

// A pipe, its ends (read, write) closed on exec: 0, or -1 and errno.
int openPipe(std::array<int, 2>& ends);

// Whether `directory` has an entry `name`, asked without stepping onto
// another mount or following a link: 1, 0, or -1 and errno.
int entryExists(int directory, const char* name);

// What kind of mount a file lies on, as far as trust goes.
enum class MountKind : unsigned char {
    Ordinary,      // the kernel keeps owners and modes
    ProcessFiles,  // the process file system, whose links stand for open files
    DaemonsWord,   // FUSE of the runner's or root's, CIFS: owners and modes are a daemon's word
    Foreign,       // FUSE of another user's: nothing there is used
};

// The mount that `fd` lies on (AT_FDCWD: the current directory), taken
// from /proc/self/mountinfo by the mount id that statx gives without a
// call to the file system, so that a FUSE daemon that never answers is
// never asked. What was found is kept for the run. 0, or an errno value.
//
// Every mount that a path of the process's own mount namespace crosses is
// listed there. One that is not listed was reached another way: a pipe or
// socket that a link of the process file system stands for lies on a
// mount of the kernel's own (`unlisted` Ordinary), while a path that leads
// out of the namespace could lead anywhere (Foreign).
int mountKindOf(int fd, uid_t runner, MountKind& kind, MountKind unlisted = MountKind::Foreign);

// The kind of the mount `mountId` in the mountinfo table that `fd` reads,
// read as /proc/self/mountinfo is: in large pieces, no further than the
// mount's line; `listed` false when the table does not list it. 0, or an
// errno value.
int mountKindInFile(int fd, unsigned long long mountId, uid_t runner, MountKind& kind,
                    bool& listed);

// The target of the link that `linkFd` (from openEntry) names: 0, or an
// errno value.
int readLinkTarget(int linkFd, std::string& target);

// Calls `visit` with each name in `directory` (a descriptor of any kind);
// 0, or an errno value. Stops early when `visit` returns false.
int forEachName(int directory, bool (*visit)(std::string_view name, void* context), void* context);

// Takes a lock on the whole file without waiting: for writing when
// `exclusive`, else for reading. 0, or an errno value (EAGAIN when another
// open of the file holds a lock in the way).
int lockWholeFile(int fd, bool exclusive);

}  // namespace runsupport::posix::linux_calls
