#include "host_path.h"

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#endif

namespace listshow {

#ifdef _WIN32
// The Windows host takes the command line as Windows hands it over, not
// the arguments, so the argument is the key or DOS name it always was.
const char* enterDirectoryOf(const char* argument) { return argument; }
#else
const char* enterDirectoryOf(const char* argument) {
    const char* slash = std::strrchr(argument, '/');
    if (slash == nullptr) return argument;
    // "/kestavl.abc" lies in the root directory.
    const std::string directory =
        slash == argument ? std::string("/") : std::string(argument, slash);
    if (::chdir(directory.c_str()) != 0) {
        // The run has no host yet, so the message goes through the C
        // library's standard error.
        std::fprintf(stderr, "kestavshow: %s: %s\n", directory.c_str(),
                     errno == ENOENT || errno == ENOTDIR ? "no such directory"
                                                         : "the directory cannot be entered");
        return nullptr;
    }
    return slash + 1;
}
#endif

}  // namespace listshow
