// KESTAV1, the list builder.

#include "list_builder.h"
#include "runsupport/run_frame.h"
#include "runsupport/system_host.h"

// Sets up the report for uncaught exceptions first, then a host from the command line, and runs
// the program.
int main(int argc, char** argv) {
    runsupport::ReportUncaughtExceptions();
    runsupport::useHost(runsupport::systemHost(argc, argv));
    runsupport::RunProgram(listbuild::ListBuilderProgram);
}
