#pragma once
// kestavshow's one argument may be a host path instead of a key or a DOS
// name: ./kestavl.abc, /jobs/run1/kestavl.abc. Such a path names a file in
// a directory of its own, which the run then works in. (On POSIX hosts,
// whose host reads the arguments; the Windows host reads the command line.)

#include <string>

namespace listshow {

struct HostPathArgument {
    std::string directory;  // "" when the argument names no directory
    const char* file;       // the key or DOS name, within the argument
};

// Splits `argument` at its last slash: the directory before it, the key or
// DOS name after it. An argument without a slash is the file alone.
HostPathArgument splitHostPath(const char* argument);

// Makes `directory` the current one through the run frame. False, and the
// message written on standard error, when it cannot be entered.
bool enterDirectory(const std::string& directory);

}  // namespace listshow
