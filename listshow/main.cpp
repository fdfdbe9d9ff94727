// kestavshow, the list viewer: prints a list file of KESTAV1 or KESTAV0.

#include <string>
#include <utility>

#include "host_path.h"
#include "list_show.h"
#include "runsupport/run_frame.h"
#include "runsupport/system_host_entry.h"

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
    runsupport::UseSystemHost(argc, argv);
    // The host holds SIGPIPE back so that a list file whose reader has gone
    // is a failure the record layer reports. This program writes no file,
    // only its listing: when the reader of the listing goes away
    // (kestavshow BIG | head -2), it stops at once and quietly, as the
    // standard tools do.
    runsupport::EndRunWhenOutputReaderGoes();
    if (!directory.empty() && !listshow::enterDirectory(directory))
        return listshow::exit_status::Unreadable;
    runsupport::RunProgram(listshow::ListShowProgram);
}
