// KESTAV0, the scrambled entry writer.

#include "entry_writer.h"
#include "runsupport/run_frame.h"
#include "runsupport/system_host.h"

int main(int argc, char** argv) {
    // Comes first, so exceptions thrown while setting up the host are covered too.
    runsupport::ReportUncaughtExceptions();
    // The host carries the command line, so it must precede the run.
    runsupport::useHost(runsupport::systemHost(argc, argv));
    runsupport::RunProgram(entrywrite::EntryWriterProgram);
}
