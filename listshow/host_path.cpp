#include "host_path.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "runsupport/dos_host.h"
#include "runsupport/run_frame.h"

namespace listshow {
namespace {

void writeError(std::string_view text) {
    runsupport::WriteStandardError(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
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
    const runsupport::DosError error = runsupport::ChangeDirectory(directory.c_str());
    if (error == runsupport::dos_error::None) return true;
    const bool missing = error == runsupport::dos_error::FileNotFound ||
                         error == runsupport::dos_error::PathNotFound;
    writeError("kestavshow: ");
    writeError(directory);
    writeError(missing ? ": no such directory\n" : ": the directory cannot be entered\n");
    return false;
}

}  // namespace listshow
