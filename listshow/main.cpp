// kestavshow, the list viewer: prints a list file of KESTAV1 or KESTAV0.

#include <string>
#include <string_view>
#include <utility>

#include "host_path.h"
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
    "DOS name, such as kestavl.abc, or a path such as /jobs/run1/kestavl.abc),\n"
    "one line per entry: a list of KESTAV1 as each path and its file name with\n"
    "a tab between them, an entry of KESTAV0 as its text unscrambled. Bytes\n"
    "that are not printable are shown as \\xHH.\n"
    "It reads the file only; it never writes one.\n"
    "\n"
    "Exit status: 0 when the file was shown; 1 when it cannot be read, no\n"
    "file is named, or the listing could not be written; 2 when it is neither\n"
    "a list of KESTAV1 nor an entry of KESTAV0. See kestavshow(1).\n";

}  // namespace

int main(int argc, char** argv) {
    runsupport::ReportUncaughtExceptions();
    // A host path as the one argument: the run works in its directory, on
    // the file named after its last slash. The host reads the arguments
    // when it is built, below.
    std::string directory;
    if (argc == 2) {
        listshow::HostPathArgument split = listshow::splitHostPath(argv[1]);
        directory = std::move(split.directory);
        argv[1] = const_cast<char*>(split.file);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    }
    runsupport::useHost(runsupport::systemHost(argc, argv));
    // The host holds SIGPIPE back so that a list file whose reader has gone
    // is a failure the record layer reports. This program writes no file,
    // only its listing: when the reader of the listing goes away
    // (kestavshow BIG | head -2), it stops at once and quietly, as the
    // standard tools do.
    runsupport::EndRunWhenOutputReaderGoes();
    if (!directory.empty() && !listshow::enterDirectory(directory))
        return listshow::exit_status::Unreadable;
    runsupport::AnswerInfoRequest("kestavshow", Usage);
    runsupport::SetProgramName("kestavshow");
    runsupport::StartRun();
    listshow::ShowList();
}
