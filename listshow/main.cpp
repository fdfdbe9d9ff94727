// kestavshow, the list viewer: prints a list file of KESTAV1 or KESTAV0.

#include <string_view>

#include "list_show.h"
#include "runsupport/info_request.h"
#include "runsupport/run_frame.h"
#include "runsupport/system_host.h"

namespace {

constexpr std::string_view Usage =
    "Usage: kestavshow KEY\n"
    "       kestavshow FILE\n"
    "       kestavshow --help | --version\n"
    "\n"
    "Prints the list file KESTAVL.<KEY> of the current directory, or FILE (its\n"
    "DOS name, such as kestavl.abc), one line per entry: a list of KESTAV1 as\n"
    "each path and its file name with a tab between them, an entry of KESTAV0\n"
    "as its text unscrambled. Bytes that are not printable are shown as \\xHH.\n"
    "It reads the file only; it never writes one.\n"
    "\n"
    "Exit status: 0 when the file was shown; 1 when it cannot be read, no\n"
    "file is named, or the listing could not be written; 2 when it is neither\n"
    "a list of KESTAV1 nor an entry of KESTAV0. See kestavshow(1).\n";

}  // namespace

int main(int argc, char** argv) {
    runsupport::ReportUncaughtExceptions();
    runsupport::useHost(runsupport::systemHost(argc, argv));
    runsupport::AnswerInfoRequest("kestavshow", Usage);
    runsupport::SetProgramName("kestavshow");
    runsupport::StartRun();
    listshow::ShowList();
}
