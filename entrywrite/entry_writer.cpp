#include "entry_writer.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "entrywrite/encrypt.h"
#include "listbuild/list_file.h"
#include "runsupport/file_failure.h"
#include "runsupport/record_file.h"
#include "runsupport/run_frame.h"

namespace entrywrite {
namespace {

using runsupport::Advancing;
using runsupport::CloseOption;
using runsupport::FileStatus;
using runsupport::OpenMode;

// The record is the scrambled text, as long as ENCRYPT makes it.
constexpr std::uint16_t EntryRecordSize = EntryTextLength;
constexpr std::uint8_t TrimBound = 0x20;

// The program's own data, for the whole run.
struct EntryWriter {
    std::uint16_t TrimPos = 0;
    FileStatus ListStatus;
    runsupport::ParmArea Parm;
    std::array<std::uint8_t, EntryRecordSize> EntryRecord{};
    runsupport::FixedRecordFile<EntryRecordSize> ListFile{EntryRecord, EntryRecordSize};

    [[noreturn]] void run();
};

void EntryWriter::run() {
    runsupport::GetParmArea(Parm);
    const std::uint8_t* const key = Parm.tailFrom(2);  // tail bytes 2 to 4
    std::uint8_t* const EntryText = Parm.tailFrom(5);  // tail bytes 5 to 67

    runsupport::ReturnCode = static_cast<std::uint16_t>(ENCRYPT(EntryText));

    // The trailing run of scrambled bytes of 0x20 or less becomes NUL.
    TrimPos = EntryRecordSize - 1;
    while (EntryText[TrimPos] <= TrimBound) {
        EntryText[TrimPos] = 0;
        if (TrimPos == 0) break;
        --TrimPos;
    }

    listbuild::placeListName(ListFile.name, key, "[U]");

    // Every failure of the list file ends the run with the fatal report, so
    // an exit status of 0 always means the record is on disk.
    ListFile.open(OpenMode::Output);
    ListStatus = runsupport::RequireSuccess(ListFile);
    std::memcpy(EntryRecord.data(), EntryText, EntryRecordSize);
    ListFile.write(EntryRecordSize, Advancing::LineBefore);
    ListStatus = runsupport::RequireSuccess(ListFile);
    ListFile.close(CloseOption::Close);
    ListStatus = runsupport::RequireSuccess(ListFile);
    runsupport::EndRun();
}

}  // namespace

constexpr runsupport::Program EntryWriterProgram{
    "KESTAV0",
    "Usage: KESTAV0 KEY [TEXT...]\n"
    "       KESTAV0 --help | --version\n"
    "\n"
    "Writes up to 63 bytes of text, scrambled by a fixed substitution\n"
    "(obfuscation, not encryption), as the one record of the list file\n"
    "KESTAVL.<KEY> in the current directory. KEY is the first three characters\n"
    "of the argument; the text is what follows them, so KESTAV0 XYZ hello\n"
    "writes \" hello\".\n"
    "Every other command line writes a list file: KESTAV0 alone writes\n"
    "\"kestavl\", and a KEY shorter than three characters, or with a blank, a full\n"
    "stop or a * in it, cuts the name short: KESTAV0 'A*C' writes \"kestavl.a\".\n"
    "\n"
    "Exit status: 0 when the record is on disk, 99 after an error reported on\n"
    "standard error.\n"
    "See KESTAV0(1); kestavshow(1) prints the entry unscrambled.\n",
    &runsupport::RunSteps<EntryWriter>,
};

}  // namespace entrywrite
