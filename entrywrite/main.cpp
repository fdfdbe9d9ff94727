// KESTAV0, the scrambled entry writer.

#include "entry_writer.h"
#include "runsupport/run_frame.h"
#include "runsupport/system_host_entry.h"

int main(int argc, char** argv) {
    runsupport::ReportUncaughtExceptions();
    runsupport::UseSystemHost(argc, argv);
    runsupport::RunProgram(entrywrite::EntryWriterProgram);
}
