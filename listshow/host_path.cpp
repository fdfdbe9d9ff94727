#include "host_path.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "runsupport/run_frame.h"

namespace listshow {
namespace {

void writeError(std::string_view text) {
    runsupport::WriteStandardError(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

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

}  // namespace

#ifdef _WIN32
// The Windows host takes the command line as Windows hands it over, not
// the arguments, so the argument is the key or DOS name it always was.
HostPathArgument splitHostPath(const char* argument) { return {{}, argument}; }
#else
HostPathArgument splitHostPath(const char* argument) {
    const char* slash = std::strrchr(argument, '/');
    if (slash == nullptr) return {{}, argument};
    // "/kestavl.abc" lies in the root directory.
    return {slash == argument ? std::string("/") : std::string(argument, slash), slash + 1};
}
#endif

bool enterDirectory(const std::string& directory) {
    if (isTooLong(directory)) {
        writeError("kestavshow: ");
        writeError(directory);
        writeError(": the path is too long\n");
        return false;
    }
    const runsupport::DirectoryChange change = runsupport::ChangeDirectory(directory.c_str());
    if (change == runsupport::DirectoryChange::Entered) return true;
    const bool missing = change == runsupport::DirectoryChange::Missing;
    writeError("kestavshow: ");
    writeError(directory);
    writeError(missing ? ": no such directory\n" : ": the directory cannot be entered\n");
    return false;
}

}  // namespace listshow
