// KESTAV1, the list builder.

#include "list_builder.h"
#include "runsupport/run_frame.h"
#include "runsupport/system_host_entry.h"

int main(int argc, char** argv) {
    runsupport::ReportUncaughtExceptions();
    runsupport::UseSystemHost(argc, argv);
    runsupport::RunProgram(listbuild::ListBuilderProgram);
}
