// The directory of a host path given as the one argument: taken from the
// argument by the host, held to the longest path a host takes, and entered
// through the host.

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "runsupport/dos_host.h"
#include "runsupport/run_frame.h"

namespace runsupport {
namespace {

// The longest path and name that a host takes: Linux's PATH_MAX and
// NAME_MAX, which Windows' long paths stay within too.
constexpr std::size_t LongestPath = 4095;
constexpr std::size_t LongestName = 255;

bool isTooLong(std::string_view path) {
    if (path.size() > LongestPath) return true;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t cut = std::min(path.find_first_of("/\\", at), path.size());
        if (cut - at > LongestName) return true;
        at = cut + 1;
    }
    return false;
}

DirectoryChange changeOf(DosError error) {
    switch (error) {
    case dos_error::None: return DirectoryChange::Entered;
    case dos_error::FileNotFound:
    case dos_error::PathNotFound: return DirectoryChange::Missing;
    default: return DirectoryChange::Refused;
    }
}

}  // namespace

HostPathDirectory EnterHostPathDirectory() {
    const char* directory = host().takeHostPathArgument();
    HostPathDirectory entered{DirectoryChange::Entered, directory};
    if (entered.directory.empty()) return entered;
    entered.change = isTooLong(entered.directory)
                         ? DirectoryChange::TooLong
                         : changeOf(host().changeDirectory(directory).error);
    return entered;
}

}  // namespace runsupport
