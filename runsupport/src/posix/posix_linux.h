#pragma once
// The calls of the POSIX host that Linux alone has. A port to another
// POSIX system replaces what this file declares and nothing else:
// - a descriptor that names an entry without opening it (O_PATH), and the
//   target of a link read through it (readlinkat with an empty name);
// - the directory read in large pieces (getdents64);
// - the process file system, whose links stand for open files;
// - locks that belong to an open file description (F_OFD_SETLK), which
//   only a descriptor open for writing can take for writing.

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace runsupport::posix::linux_calls {

// A descriptor for the entry `name` of `directory` itself, a link
// included, that opens nothing; -1 and errno on failure. Tried again when
// interrupted.
int openEntry(int directory, const char* name);

// The target of the link that `linkFd` (from openEntry) names: 0, or an
// errno value.
int readLinkTarget(int linkFd, std::string& target);

// Calls `visit` with each name in `directory` (a descriptor of any kind);
// 0, or an errno value. Stops early when `visit` returns false.
int forEachName(int directory, bool (*visit)(std::string_view name, void* context), void* context);

// Whether `directory` lies on the process file system.
bool onProcessFileSystem(int directory);

// Takes a lock on the whole file without waiting: for writing when
// `exclusive`, else for reading. 0, or an errno value (EAGAIN when another
// open of the file holds a lock in the way).
int lockWholeFile(int fd, bool exclusive);

}  // namespace runsupport::posix::linux_calls
