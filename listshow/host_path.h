#pragma once
// kestavshow's one argument may be a host path instead of a key or a DOS
// name: ./kestavl.abc, /jobs/run1/kestavl.abc. Such a path names a file in
// a directory of its own, which the run then works in. (On POSIX hosts,
// whose host reads the arguments; the Windows host reads the command line.)

namespace listshow {

// When `argument` holds a slash, makes the directory before its last slash
// the current one and gives what follows that slash, the key or DOS name
// of the file there; gives `argument` unchanged otherwise. Nothing, and
// the message written, when the directory cannot be entered.
const char* enterDirectoryOf(const char* argument);

}  // namespace listshow
