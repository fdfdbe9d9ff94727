#include "list_builder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "listbuild/list_file.h"
#include "path_field.h"
#include "runsupport/file_failure.h"
#include "runsupport/record_file.h"
#include "runsupport/run_frame.h"

namespace listbuild {
namespace {

using runsupport::Advancing;
using runsupport::CloseOption;
using runsupport::FileStatus;
using runsupport::OpenMode;

constexpr std::uint16_t ScanRecordSize = 129;
constexpr std::uint16_t MatchCountLimit = 65535;
constexpr std::uint16_t ManyMatches = 255;  // exit status for 255 matches and more

// The program's own data, for the whole run.
struct ListBuilder {
    std::uint16_t ScanPos = 0;
    std::uint16_t NamePos = 0;
    FileStatus ScanStatus;
    FileStatus ListStatus;
    std::uint8_t ListOpened = 'N';
    std::uint16_t MatchCount = 0;
    std::array<std::uint8_t, PathWidth> PathWork{};
    std::array<std::uint8_t, PathWidth> NamePart{};
    runsupport::ParmArea Parm;

    std::array<std::uint8_t, ScanRecordSize> ScanRecord{};
    std::array<std::uint8_t, ListRecordSize> ListRecord{};
    runsupport::FixedRecordFile<ScanRecordSize> ScanFile{ScanRecord, ScanRecordSize};
    runsupport::FixedRecordFile<ListRecordSize> ListFile{ListRecord, ListRecordSize};

    [[noreturn]] void run();
    void buildNames();
    [[nodiscard]] bool noScanFile() const;
    static bool endsInGif(const std::uint8_t* path, std::uint16_t length);
    // The writes of a match, out of the scan loop: most records do not
    // match, and the loop is the faster for not holding them.
    [[gnu::noinline]] void writePathRecord(std::uint16_t length);
    [[gnu::noinline]] void writeNameRecord(std::uint16_t length);
};

void ListBuilder::buildNames() {
    using runsupport::placeInName;
    const std::uint8_t* key = Parm.tailFrom(2);  // tail bytes 2 to 4

    ListFile.name.fill(0);
    placeListName(ListFile.name, key, "[N]");

    placeInName(ScanFile.name, 0, "FLIST");
    placeInName(ScanFile.name, 5, key, ListKeyLength);
    placeInName(ScanFile.name, 8, ".WRK[B]");
}

// After a failed open of the scan file: whether there is no scan file to
// read, which means nothing to do. That is a file that is missing, refused
// by the system or held by another run, a name that names no file, or a
// file of another kind. Every other failure, such as an I/O error, too many
// open files, no lock or no memory, and a file that was opened but could
// not be read, is a failure, never taken for "no match".
bool ListBuilder::noScanFile() const {
    using runsupport::OpenOutcome;
    switch (ScanFile.openOutcome()) {
    case OpenOutcome::Absent:
    case OpenOutcome::Refused:
    case OpenOutcome::Held:
    case OpenOutcome::Rejected: return true;
    case OpenOutcome::Opened:
    case OpenOutcome::Broken: return false;
    }
    return false;
}

// ".GIF" in upper case, compared from its last byte backwards.
bool ListBuilder::endsInGif(const std::uint8_t* path, std::uint16_t length) {
    if (length < 4) return false;
    return path[length - 1u] == 'F' && path[length - 2u] == 'I' && path[length - 3u] == 'G' &&
           path[length - 4u] == '.';
}

// The path of `length` bytes, followed by NUL; the first one opens the list
// file. Every failure of the list file ends the run (RequireSuccess): a
// count is reported only for a list that is wholly on disk.
void ListBuilder::writePathRecord(std::uint16_t length) {
    copyPath(ListRecord.data(), ScanRecord.data(), length);
    if (ListOpened == 'N') {
        ListFile.open(OpenMode::Output);
        ListOpened = 'Y';
        ListStatus = runsupport::RequireSuccess(ListFile);
    }
    ListFile.write(ListRecordSize, Advancing::LineBefore);
    ListStatus = runsupport::RequireSuccess(ListFile);
}

// The file name after the path's last backslash, or the whole path.
// The path record just written holds the path of `length` bytes that the
// test found: its length is that one again.
void ListBuilder::writeNameRecord(std::uint16_t length) {
    PathWork = ListRecord;
    // The name starts after the path's last backslash, or at its first byte.
    const std::uint16_t start = nameStart(PathWork.data(), length);

    NamePart.fill(0);
    // The name runs from its start to the path's NUL (or the field's end).
    NamePos = static_cast<std::uint16_t>(length - start);
    std::memcpy(NamePart.data(), PathWork.data() + start, NamePos);
    ScanPos = length;
    // NamePart holds NUL after the name, so all of it is the name record.
    ListRecord = NamePart;
    ListFile.write(ListRecordSize, Advancing::LineBefore);
    ListStatus = runsupport::RequireSuccess(ListFile);
}

void ListBuilder::run() {
    runsupport::GetParmArea(Parm);
    buildNames();

    ScanFile.open(OpenMode::Input);
    ScanStatus = ScanFile.status;
    if (ScanStatus != FileStatus::Success) {
        if (!noScanFile()) runsupport::FatalFileError(ScanFile);
        runsupport::ReturnCode = 0;
        runsupport::EndRun();
    }

    for (;;) {
        ScanFile.read();
        ScanStatus = ScanFile.status;
        if (ScanStatus.atEnd()) break;
        // A record that could not be read is never taken for the end of the scan.
        if (!ScanStatus.successful()) runsupport::FatalFileError(ScanFile);

        // The test reads the record area in place: most records do not match.
        const std::uint16_t length = pathLength(ScanRecord.data());
        if (!endsInGif(ScanRecord.data(), length)) continue;
        writePathRecord(length);
        writeNameRecord(length);
        if (MatchCount < MatchCountLimit) ++MatchCount;
    }

    ScanFile.close(CloseOption::Close);
    ScanStatus = ScanFile.status;
    if (ListOpened == 'Y') {
        ListFile.close(CloseOption::Close);
        ListStatus = runsupport::RequireSuccess(ListFile);
    }
    runsupport::ReturnCode = std::min(MatchCount, ManyMatches);
    runsupport::EndRun();
}

}  // namespace

constexpr runsupport::Program ListBuilderProgram{
    "KESTAV1",
    "Usage: KESTAV1 KEY\n"
    "       KESTAV1 --help | --version\n"
    "\n"
    "Reads the scan file FLIST<KEY>.WRK in the current directory and writes\n"
    "each upper-case .GIF path in it, with its file name, to the list file\n"
    "KESTAVL.<KEY>. KEY is the first three characters of the argument.\n"
    "\n"
    "Exit status: the number of paths listed (255 for 255 or more), 0 for none,\n"
    "99 after an error reported on standard error.\n"
    "See KESTAV1(1); kestavshow(1) prints a list file.\n",
    &runsupport::RunSteps<ListBuilder>,
};

}  // namespace listbuild
