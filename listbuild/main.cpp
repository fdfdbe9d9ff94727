// KESTAV1, the list builder.

#include <string_view>

#include "list_builder.h"
#include "runsupport/info_request.h"
#include "runsupport/run_frame.h"
#include "runsupport/system_host.h"

namespace {

constexpr std::string_view Usage =
    "Usage: KESTAV1 KEY\n"
    "       KESTAV1 --help | --version\n"
    "\n"
    "Reads the scan file FLIST<KEY>.WRK in the current directory and writes\n"
    "each upper-case .GIF path in it, with its file name, to the list file\n"
    "KESTAVL.<KEY>. KEY is the first three characters of the argument.\n"
    "\n"
    "Exit status: the number of paths listed (255 for 255 or more), 0 for none,\n"
    "99 after an error reported on standard error.\n"
    "See KESTAV1(1); kestavshow(1) prints a list file.\n";

}  // namespace

int main(int argc, char** argv) {
    runsupport::ReportUncaughtExceptions();
    runsupport::useHost(runsupport::systemHost(argc, argv));
    runsupport::AnswerInfoRequest("KESTAV1", Usage);
    runsupport::SetProgramName("KESTAV1");
    runsupport::StartRun();
    listbuild::BuildList();
}
