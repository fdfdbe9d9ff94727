// kestavshow, the list viewer: prints a list file of KESTAV1 or KESTAV0.

#include "list_show.h"
#include "runsupport/run_frame.h"
#include "runsupport/system_host_entry.h"

int main(int argc, char** argv) {
    runsupport::ReportUncaughtExceptions();
    runsupport::UseSystemHost(argc, argv);
    runsupport::RunProgram(listshow::ListShowProgram);
}
