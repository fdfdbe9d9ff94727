// kestavshow, the list viewer: prints a list file of KESTAV1 or KESTAV0.

#ifndef _WIN32
#include <csignal>
#endif

#include "host_path.h"
#include "list_show.h"
#include "runsupport/run_frame.h"
#include "runsupport/system_host.h"

namespace {

// The host holds SIGPIPE back for the whole run, so that a list file whose
// reader has gone is a failure the record layer reports. This program
// writes no file, only its listing: when the reader of the listing goes
// away (kestavshow BIG | head -2), it stops at once and quietly, ended by
// the signal as the standard tools are.
void stopWhenTheReaderGoes() {
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    runsupport::ReportUncaughtExceptions();
    // A host path as the one argument: the run works in its directory, on
    // the file named after its last slash. The host reads the arguments
    // when it is built, below.
    if (argc == 2) {
        const char* file = listshow::enterDirectoryOf(argv[1]);
        if (file == nullptr) return listshow::exit_status::Unreadable;
        argv[1] = const_cast<char*>(file);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    }
    runsupport::useHost(runsupport::systemHost(argc, argv));
    stopWhenTheReaderGoes();
    runsupport::RunProgram(listshow::ListShowProgram);
}
