#include "host_path.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "list_show.h"
#include "runsupport/run_frame.h"

namespace listshow {
namespace {

void writeError(std::string_view text) {
    runsupport::WriteStandardError(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string_view whyNotEntered(runsupport::DirectoryChange change) {
    switch (change) {
    case runsupport::DirectoryChange::TooLong: return ": the path is too long\n";
    case runsupport::DirectoryChange::Missing: return ": no such directory\n";
    default: return ": the directory cannot be entered\n";
    }
}

}  // namespace

void prepareRun() {
    // The host holds SIGPIPE back so that a list file whose reader has gone
    // is a failure the record layer reports. This program writes no file,
    // only its listing: when the reader of the listing goes away
    // (kestavshow BIG | head -2), it stops at once and quietly, as the
    // standard tools do.
    runsupport::EndRunWhenOutputReaderGoes();
    const runsupport::HostPathDirectory entered = runsupport::EnterHostPathDirectory();
    if (entered.change == runsupport::DirectoryChange::Entered) return;
    writeError("kestavshow: ");
    writeError(entered.directory);
    writeError(whyNotEntered(entered.change));
    runsupport::ReturnCode = exit_status::Unreadable;
    runsupport::EndRun();
}

}  // namespace listshow
