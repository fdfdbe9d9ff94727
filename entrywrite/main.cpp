// KESTAV0, the scrambled entry writer.

#include <string_view>

#include "entry_writer.h"
#include "runsupport/info_request.h"
#include "runsupport/run_frame.h"
#include "runsupport/system_host.h"

namespace {

constexpr std::string_view Usage =
    "Usage: KESTAV0 KEY [TEXT...]\n"
    "       KESTAV0 --help | --version\n"
    "\n"
    "Writes up to 63 bytes of text, scrambled by a fixed substitution\n"
    "(obfuscation, not encryption), as the one record of the list file\n"
    "KESTAVL.<KEY> in the current directory. KEY is the first three characters\n"
    "of the argument; the text is what follows them, so KESTAV0 XYZ hello\n"
    "writes \" hello\".\n"
    "\n"
    "Exit status: 0 when the record is on disk, 99 after an error reported on\n"
    "standard error.\n"
    "See KESTAV0(1); kestavshow(1) prints the entry unscrambled.\n";

}  // namespace

int main(int argc, char** argv) {
    runsupport::ReportUncaughtExceptions();
    runsupport::useHost(runsupport::systemHost(argc, argv));
    runsupport::AnswerInfoRequest("KESTAV0", Usage);
    runsupport::SetProgramName("KESTAV0");
    runsupport::StartRun();
    entrywrite::WriteEntry();
}
