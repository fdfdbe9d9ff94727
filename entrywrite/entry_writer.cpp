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
using runsupport::RecordFile;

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
    // The steps on the list file. Each is a function of its own that reports
    // its own failure, so that the location line of a report names the step
    // that failed.
    [[gnu::noinline]] void openListFile();
    [[gnu::noinline]] void writeEntry();
    [[gnu::noinline]] void closeListFile();
    [[gnu::always_inline]] inline void listed();
};

// Every failure of the list file ends the run with the fatal report, so an
// exit status of 0 always means the record is on disk. Inlined into each
// step, so that each reports from a place of its own.
void EntryWriter::listed() {
    ListStatus = ListFile.status;
    if (!ListStatus.successful()) runsupport::FatalFileError(ListFile);
}

void EntryWriter::openListFile() {
    ListFile.open(OpenMode::Output);
    listed();
}

void EntryWriter::writeEntry() {
    ListFile.write(EntryRecordSize, Advancing::LineBefore);
    listed();
}

void EntryWriter::closeListFile() {
    ListFile.close(CloseOption::Close);
    listed();
}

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

    using listbuild::ListKeyLength;
    using listbuild::ListNamePrefix;
    runsupport::placeInName(ListFile.name, 0, ListNamePrefix);
    runsupport::placeInName(ListFile.name, ListNamePrefix.size(), key, ListKeyLength);
    runsupport::placeInName(ListFile.name, ListNamePrefix.size() + ListKeyLength, "[U]");

    openListFile();
    std::memcpy(EntryRecord.data(), EntryText, EntryRecordSize);
    writeEntry();
    closeListFile();
    runsupport::EndRun();
}

}  // namespace

void WriteEntry() {
    // The run ends inside run(), so this frame lasts for the whole run.
    EntryWriter writer;
    writer.run();
}

}  // namespace entrywrite
