#include "entry_writer.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "encrypt.h"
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

constexpr std::uint16_t EntryRecordSize = 63;
constexpr std::uint8_t TrimBound = 0x20;

// The program's own data, for the whole run.
struct EntryWriter {
    std::uint16_t TrimPos = 0;
    FileStatus ListStatus;
    runsupport::ParmArea Parm;
    std::array<std::uint8_t, EntryRecordSize> EntryRecord{};
    RecordFile ListFile{EntryRecord, EntryRecordSize};

    [[noreturn]] void run();
    void listed();
};

// Every failure of the list file ends the run with the fatal report, so an
// exit status of 0 always means the record is on disk.
void EntryWriter::listed() {
    ListStatus = ListFile.status;
    if (!ListStatus.successful()) runsupport::FatalFileError(ListFile);
}

void EntryWriter::run() {
    runsupport::GetParmArea(Parm);
    std::uint8_t* const key = Parm.bytes.data() + 3;         // tail bytes 2 to 4
    std::uint8_t* const EntryText = Parm.bytes.data() + 6;  // tail bytes 5 to 67

    runsupport::ReturnCode = static_cast<std::uint16_t>(ENCRYPT(EntryText));

    // The trailing run of scrambled bytes of 0x20 or less becomes NUL.
    TrimPos = EntryRecordSize - 1;
    while (EntryText[TrimPos] <= TrimBound) {
        EntryText[TrimPos] = 0;
        if (TrimPos == 0) break;
        --TrimPos;
    }

    std::memcpy(ListFile.name.data(), "KESTAVL.", 8);
    std::memcpy(ListFile.name.data() + 8, key, 3);
    std::memcpy(ListFile.name.data() + 11, "[U]", 3);

    ListFile.open(OpenMode::Output);
    listed();
    std::memcpy(EntryRecord.data(), EntryText, EntryRecordSize);
    ListFile.write(EntryRecordSize, Advancing::LineBefore);
    listed();
    ListFile.close(CloseOption::Close);
    listed();
    runsupport::EndRun();
}

}  // namespace

void WriteEntry() {
    // The run ends inside run(), so this frame lasts for the whole run.
    EntryWriter writer;
    writer.run();
}

}  // namespace entrywrite
