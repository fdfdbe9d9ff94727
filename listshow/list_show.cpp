#include "list_show.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "host_path.h"
#include "list_argument.h"
#include "listbuild/list_file.h"
#include "runsupport/record_file.h"
#include "runsupport/run_frame.h"
#include "runsupport/text_bytes.h"
#include "text_output.h"
#include "unscramble.h"

namespace listshow {
namespace {

using runsupport::FileStatus;
namespace text = runsupport::text;

// A list of KESTAV1 is a run of pairs: the 66-byte path record, CR, LF, the
// 66-byte name record, CR, then LF before the next pair or 0x1A at the end.
using listbuild::ListRecordSize;
constexpr std::uint16_t PairSize = 2 * (ListRecordSize + 2);
constexpr std::size_t NameRecordAt = ListRecordSize + 2;
// An entry of KESTAV0 is the 63-byte scrambled record, CR and 0x1A.
constexpr std::uint16_t EntrySize = entrywrite::EntryTextLength + 2;

// The lines of a list's first pairs are held back, so that a list that
// departs from its shape within them prints nothing but the message; the
// lines of later pairs are printed as they are read, so that the memory a
// list takes is bounded whatever its length: at most this many lines of at
// most 531 bytes each (a path and a name of 66 bytes each shown as \xHH, a
// tab and CR LF), some 550 KB.
constexpr std::uint32_t PairsHeld = 1024;

constexpr std::string_view Usage =
    "name one list file: kestavshow KEY or kestavshow FILE (kestavshow --help tells more)";

// The record bytes without the NUL bytes that fill them up.
std::span<const std::uint8_t> withoutPadding(std::span<const std::uint8_t> record) {
    std::size_t n = record.size();
    while (n > 0 && record[n - 1] == 0) --n;
    return record.first(n);
}

// The program's own data, for the whole run.
struct ListShow {
    runsupport::ParmArea Parm;
    // The file is read once, a byte at a time, so that a pipe or a named
    // pipe is read as it comes and the exact length of every piece is
    // known. The bytes of one pair, or of the one entry, are kept.
    std::array<std::uint8_t, 1> ByteRecord{};
    runsupport::RecordFile ListFile{ByteRecord, 1};
    std::array<std::uint8_t, PairSize> PairRecord{};
    FileStatus ShowStatus;
    std::uint32_t PairCount = 0;
    bool ListingPrinted = false;  // past PairsHeld: the lines so far are out
    TextOutput Out{TextOutput::Stream::Output};
    TextOutput Err{TextOutput::Stream::Error};
    std::span<const std::uint8_t> Argument;

    [[noreturn]] void run();
    void openOrStop();
    std::size_t fillPair();
    void showPairs();
    void showEntry();
    [[nodiscard]] bool pairLaidOut() const;

    [[noreturn]] void stop(std::uint8_t status);
    [[noreturn]] void notAName();
    void beginMessage();
    [[noreturn]] void unreadable();
    [[noreturn]] void otherShape(std::string_view why, bool namingPair = false);
};

[[noreturn]] void ListShow::stop(std::uint8_t status) {
    // A listing that did not reach its reader was not shown.
    if (!Out.flush() && status == exit_status::Shown) {
        Err.put("kestavshow: standard output: the listing could not be written\n");
        status = exit_status::Unreadable;
    }
    Err.flush();
    runsupport::ReturnCode = status;
    runsupport::EndRun();
}

[[noreturn]] void ListShow::notAName() {
    Err.put("kestavshow: ");
    Err.putShown(Argument);
    Err.put(
        ": not a key or a DOS file name of the current directory (such as ABC or kestavl.abc)\n");
    stop(exit_status::Unreadable);
}

// "kestavshow: <host file name>: ", in place of the listing: of a file that
// cannot be shown, nothing but the message is printed. Once the lines of
// the first pairs have been printed, the lines of the pairs read before the
// failure come out in full, and the message after them.
void ListShow::beginMessage() {
    if (ListingPrinted) {
        Out.flush();  // what standard output refuses, the failure's status covers
    } else {
        Out.discard();
    }
    Err.put("kestavshow: ");
    const runsupport::HostFileName name = ListFile.hostName();
    Err.putShown(std::span(reinterpret_cast<const std::uint8_t*>(name.bytes.data()), name.length));
    Err.put(": ");
}

[[noreturn]] void ListShow::unreadable() {
    beginMessage();
    if (ListFile.status == FileStatus::FileMissing) {
        Err.put("no such file\n");
    } else {
        Err.put("cannot be read (file status ");
        Err.put(ListFile.status.bytes[0]);
        Err.put(ListFile.status.bytes[1]);
        Err.put(")\n");
    }
    stop(exit_status::Unreadable);
}

// `why` the file is neither; `namingPair`: it is the pair being read, named
// (counted from 1) with its bytes.
[[noreturn]] void ListShow::otherShape(std::string_view why, bool namingPair) {
    beginMessage();
    Err.put("not a list of KESTAV1 or an entry of KESTAV0: ");
    if (namingPair) {
        Err.put("pair ");
        Err.putNumber(PairCount + 1);
        Err.put(" (bytes ");
        Err.putNumber(PairCount * PairSize);
        Err.put(" to ");
        Err.putNumber(PairCount * PairSize + PairSize - 1);
        Err.put(") ");
    }
    Err.put(why);
    Err.put("\n");
    stop(exit_status::OtherShape);
}

void ListShow::openOrStop() {
    // A list or an entry may begin with a capital letter and 0x1A: KESTAV0
    // writes one for a text whose first byte scrambles to a capital, and
    // KESTAV1 for a path that begins so. The shapes below tell them from
    // files of other programs.
    ListFile.readsAnyHead = true;
    ListFile.open(runsupport::OpenMode::Input);
    ShowStatus = ListFile.status;
    if (ShowStatus == FileStatus::Success) return;
    if (ShowStatus == FileStatus::Unusable) notAName();  // a name the record layer cannot parse
    unreadable();
}

// Reads the next pair's bytes, as many as the file still has up to a whole
// pair, and gives their number.
std::size_t ListShow::fillPair() {
    std::size_t got = 0;
    while (got < PairSize) {
        ListFile.read();
        ShowStatus = ListFile.status;
        if (ShowStatus.atEnd()) break;
        if (!ShowStatus.successful()) unreadable();
        PairRecord[got++] = ByteRecord[0];
    }
    return got;
}

bool ListShow::pairLaidOut() const {
    return PairRecord[ListRecordSize] == text::CarriageReturn &&
           PairRecord[ListRecordSize + 1] == text::LineFeed &&
           PairRecord[PairSize - 2] == text::CarriageReturn &&
           (PairRecord[PairSize - 1] == text::LineFeed ||
            PairRecord[PairSize - 1] == text::EndOfFile);
}

// Every piece a laid-out pair, the last one ended by 0x1A, nothing after
// it. The first pair is in PairRecord. The lines of the first PairsHeld
// pairs are held back until all of those pairs have been read, so that a
// list that departs from its shape within them prints nothing but the
// message; from then on each line goes out as its pair is read.
void ListShow::showPairs() {
    Out.hold();
    PairCount = 0;
    bool ended = false;  // the last pair read ended with 0x1A
    for (std::size_t got = PairSize; got != 0; got = fillPair()) {
        if (got < PairSize) otherShape("is cut short", /*namingPair=*/true);
        if (ended) otherShape("follows the end-of-file byte 0x1A", /*namingPair=*/true);
        if (!pairLaidOut())
            otherShape("has no CR, LF or 0x1A where a list has them", /*namingPair=*/true);
        ended = PairRecord[PairSize - 1] == text::EndOfFile;
        const std::span<const std::uint8_t> pair(PairRecord);
        Out.putShown(withoutPadding(pair.first(ListRecordSize)));
        Out.put(text::Tab);
        Out.putShown(withoutPadding(pair.subspan(NameRecordAt, ListRecordSize)));
        Out.put(text::LineFeed);
        ++PairCount;
        if (PairCount == PairsHeld) {
            Out.flush();  // what standard output refuses, stop tells at the end
            ListingPrinted = true;
        }
    }
    if (!ended) otherShape("is missing: the list stops after a line feed", /*namingPair=*/true);
}

// Exactly 65 bytes, which are in PairRecord: the scrambled text, CR, 0x1A.
void ListShow::showEntry() {
    if (PairRecord[EntrySize - 2] != text::CarriageReturn ||
        PairRecord[EntrySize - 1] != text::EndOfFile)
        otherShape("its 65 bytes do not end with CR and 0x1A");
    std::array<std::uint8_t, entrywrite::EntryTextLength> text{};
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = UnscrambleTable[PairRecord[i]];
    Out.putShown(withoutPadding(text));
    Out.put(text::LineFeed);
}

void ListShow::run() {
    runsupport::GetParmArea(Parm);
    const std::span<const std::uint8_t> tail(Parm.bytes.data() + 2, Parm.length());
    Argument = argumentOf(tail);
    const ArgumentProblem problem = listFileName(tail, ListFile.name);
    if (problem == ArgumentProblem::NotAName) notAName();
    if (problem != ArgumentProblem::None) {
        Err.put("kestavshow: ");
        Err.put(Usage);
        Err.put("\n");
        stop(exit_status::Unreadable);
    }

    openOrStop();
    const std::size_t got = fillPair();
    if (got == PairSize) {
        showPairs();
    } else if (got == EntrySize) {
        showEntry();
    } else if (got == 0) {
        otherShape("it is empty");
    } else {
        otherShape("it is neither 65 bytes long nor made of pairs of 136 bytes");
    }
    ListFile.close(runsupport::CloseOption::Close);
    stop(exit_status::Shown);
}

}  // namespace

constexpr runsupport::Program ListShowProgram{
    "kestavshow",
    "Usage: kestavshow KEY\n"
    "       kestavshow FILE\n"
    "       kestavshow --help | --version\n"
    "\n"
    "Prints the list file KESTAVL.<KEY> of the current directory, or FILE (its\n"
    "DOS name, such as kestavl.abc, or a path such as /jobs/run1/kestavl.abc),\n"
    "one line per entry: a list of KESTAV1 as each path and its file name with\n"
    "a tab between them, an entry of KESTAV0 as its text unscrambled. Bytes\n"
    "that are not printable are shown as \\xHH.\n"
    "It reads the file only; it never writes one.\n"
    "\n"
    "Exit status: 0 when the file was shown; 1 when it cannot be read, no\n"
    "file is named, or the listing could not be written; 2 when it is neither\n"
    "a list of KESTAV1 nor an entry of KESTAV0; 99 when it ran out of memory,\n"
    "with the report on standard error. See kestavshow(1).\n",
    &runsupport::RunSteps<ListShow>,
    &prepareRun,
};

}  // namespace listshow
