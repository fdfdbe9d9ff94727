#pragma once
// Record files: a program's declared file with its 16-byte name field,
// record area and status, and the four operations that move records
// between the record area and the disk.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "runsupport/file_status.h"
#include "runsupport/record_name.h"
#include "runsupport/text_bytes.h"

namespace runsupport {

enum class OpenMode : std::uint8_t {
    Input = 1,
    InputBackward = 2,
    InputNoted = 3,  // as Input, "07" on success
    Output = 4,
    OutputNoted = 5,  // as Output, "07" on success
    InputOutput = 6,
    Extend = 7,
};

// Where RecordFile::write puts line ends for the text kinds.
enum class Advancing : std::uint8_t {
    LineAfter = 0,
    LineBefore = 1,
    PageAfter = 2,
    PageBefore = 3,
    LinesAfter = 4,
    LinesBefore = 5,
};

enum class CloseOption : std::uint8_t {
    Close = 1,
    CloseWithLock = 2,  // a later open gives "38"
    CloseNoted = 3,     // closes, "07"
    // 4 and above: "07", the file stays open
};

// A host file's name as messages show it, cut to the buffer's size.
struct HostFileName {
    std::array<char, 96> bytes{};
    std::size_t length = 0;

    [[nodiscard]] std::string_view view() const { return {bytes.data(), length}; }
};

// How the last open ended, in the layer's own terms: what a program that
// treats a missing file as nothing to do needs to tell apart, which the
// status alone does not ("91" is both too many open files and access
// denied).
enum class OpenOutcome : std::uint8_t {
    Opened,    // the file is open (and before any open)
    Absent,    // the file or its directory is not there
    Refused,   // the system refused the file to this run
    Held,      // another run holds the file
    Rejected,  // the layer turned it down: the name names no file it opens,
               // or the file's kind, length or first bytes are not its own
    Broken,    // every other failure: a transfer that failed, a file opened
               // but unreadable, too many open files, no memory, an open
               // the layer does not allow
};

class RecordFile {
public:
    // `recordArea` is the program's record area; its size is the record size.
    RecordFile(std::span<std::uint8_t> recordArea, std::uint16_t minimumRecordLength);
    virtual ~RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Filled by the program before open; the name ends at the first byte
    // that cannot belong to it.
    NameField name{};
    // Left by every operation.
    FileStatus status;
    // Set before an input open: the file is read whatever its first bytes
    // are, also when they are a capital letter and 0x1A. For a reader that
    // tells the shapes of files apart itself.
    bool readsAnyHead = false;

    void open(OpenMode mode);
    // Most reads of fixed records take a whole record as it lies in the
    // buffer; every other read goes the long way, byte by byte as needed.
    void read();
    // The way both programs write their list lines, one whole record with a
    // line before it, goes into the buffer in place when it can; every other
    // write puts its bytes one piece at a time.
    void write(std::uint16_t length, Advancing advancing, std::uint8_t lineCount = 1);
    void close(CloseOption option);

    [[nodiscard]] bool isOpen() const { return (state_ & (Reading | Writing)) != 0; }
    // How the last open ended.
    [[nodiscard]] OpenOutcome openOutcome() const { return outcome_; }
    // The DOS path the last open parsed the name into ("" before any).
    [[nodiscard]] const char* dosPath() const { return parsed_.path.data(); }
    // The name of the host file that the DOS path stands for, for messages;
    // when the name could not be parsed, its printable bytes as they stand.
    [[nodiscard]] HostFileName hostName() const;

private:
    // The file's state, one word of these bits. An open clears all but
    // LockedByClose; a close clears them all and may set that one.
    enum StateBit : std::uint16_t {
        Reading = 1U << 0,
        Writing = 1U << 1,
        OnDevice = 1U << 2,             // the handle is a character device
        LockedByClose = 1U << 3,        // closed with lock: no open any more
        ReadFailed = 1U << 4,           // a read failed: later reads give "46"
        EndReported = 1U << 5,          // the end was reported: later reads give "46"
        PositionsUsedUp = 1U << 6,      // the buffer reached the last 32-bit position
        GoesOnPastPositions = 1U << 7,  // and the file has bytes beyond it
        // Fixed records of the record area's size at least as long as the
        // minimum: each refill opens the whole-record read up to its end.
        WholeRecordFile = 1U << 8,
    };
    enum class LineEnd : std::uint8_t { None, CR, LF, FF };
    enum class Fill : std::uint8_t { Data, End, Failed };

    [[nodiscard]] bool has(StateBit bit) const { return (state_ & bit) != 0; }
    void set(StateBit bit) { state_ = static_cast<std::uint16_t>(state_ | bit); }

    // Copies one whole record, of the record area's size; FixedRecordFile
    // does so with moves of its fixed size.
    virtual void copyRecord(std::uint8_t* to, const std::uint8_t* from) const {
        std::memcpy(to, from, area_.size());
    }

    // The fast paths of read and write, inline below.
    [[nodiscard]] bool wholeRecordInBuffer() const;
    std::uint8_t* lineInPlace(std::size_t length);
    void lineWritten(std::uint8_t* end);
    void delivered();

    void readFromBuffer();
    void writePieces(std::uint16_t length, Advancing advancing, std::uint8_t lineCount);

    void finish(FileStatus result);
    FileStatus openFile(OpenMode mode);
    FileStatus openInput();
    FileStatus openOutput();
    FileStatus holdExclusively();
    FileStatus checkHeaderFree(std::uint16_t handle, std::uint16_t sniffLength);
    FileStatus failedCall(std::uint16_t dosError, FileStatus result);
    void releaseBuffer();

    Fill refill();
    int peekByte();  // the next byte, or EndOfData / FailedData
    FileStatus readFixed();
    FileStatus readLine();

    void put(std::uint8_t byte);
    void put(const std::uint8_t* bytes, std::uint16_t count);
    bool flush();
    void emitLineEnd(LineEnd end);
    void writeTextRecord(std::uint16_t length);
    void writeTabbed(const std::uint8_t* bytes, std::uint16_t count);
    void passToDevice();
    void completeOutput();
    [[nodiscard]] bool hasWriteFailure() const { return writeFailure_.bytes[0] != 0; }
    static std::uint8_t lineEndByte(LineEnd end) {
        return end == LineEnd::FF ? text::FormFeed : text::LineFeed;
    }

    std::span<std::uint8_t> area_;
    std::uint16_t minimumLength_;

    ParsedName parsed_{};
    std::uint16_t state_ = 0;  // StateBit
    OpenOutcome outcome_ = OpenOutcome::Opened;
    FileStatus writeFailure_{};  // sticky once a buffer transfer failed
    LineEnd pending_ = LineEnd::None;
    std::uint16_t recordLength_ = 0;
    std::uint16_t handle_ = 0;  // the host's handle of the open file

    std::uint8_t* buffer_ = nullptr;
    std::uint16_t bufferSize_ = 0;
    std::uint16_t fill_ = 0;      // valid bytes in the buffer
    std::uint16_t offset_ = 0;    // next byte to use
    std::uint32_t position_ = 0;  // file offset of the next transfer
    // The ends of the fast paths, as musl's stdio keeps its buffer
    // pointers: a whole record may be read while it ends at or before
    // wholeEnd_, a line be put in place while it ends before lineEnd_. 0
    // closes a path. Only a refill that delivers data opens the read's (so
    // a read that failed or reached the end leaves it closed), only a
    // successful open for output the write's, and a failed transfer and the
    // release of the buffer close both.
    std::uint16_t wholeEnd_ = 0;
    std::uint16_t lineEnd_ = 0;

    // The list of open files (open_files.cpp).
    void enterOpenFiles();
    void leaveOpenFiles();
    RecordFile* nextOpen_ = nullptr;
    friend void* closeOpenFiles();
};

// The files open in a run, most recently opened first: a successful open
// puts a file on the list, close takes it off. The list lives in a block of
// openFileListSize() bytes that StartRun obtains from the host; a file
// opened while no block is kept is on no list.
[[nodiscard]] std::size_t openFileListSize();
// StartRun: the list, empty, in `block`; nullptr: no list.
void keepOpenFileList(void* block);
// EndRun: closes every file on the list with CloseOption 2, most recently
// opened first, and ends the list. Gives back its block, to be released;
// nullptr when none was kept.
[[nodiscard]] void* closeOpenFiles();

// A record file whose record size is fixed when the program is built, as
// the programs declare their files. It reads and writes exactly as a
// RecordFile does; all it adds is the copy of a whole record that the read
// and the in-place line write make, in moves of a size known at build time.
// A copy whose size is known only at run time goes through memcpy, which
// first sorts the size: on a scan that costs about a tenth more
// instructions per record. A program's file is an object of this type, so
// the compiler calls this copy directly and inlines it.
template <std::size_t RecordSize>
class FixedRecordFile final : public RecordFile {
    static_assert(RecordSize >= 1 && RecordSize <= 0xFFFF);

public:
    FixedRecordFile(std::span<std::uint8_t, RecordSize> recordArea,
                    std::uint16_t minimumRecordLength)
        : RecordFile(recordArea, minimumRecordLength) {}

private:
    // 16-byte pieces, each stored as a whole, then the few bytes left;
    // inlined into the read and the line write that call it, which the
    // compiler does not do by itself once they are out of the class.
    [[gnu::always_inline]] void copyRecord(std::uint8_t* to,
                                           const std::uint8_t* from) const override {
        constexpr std::size_t Pieces = RecordSize / 16 * 16;
        for (std::size_t i = 0; i < Pieces; i += 16) std::memcpy(to + i, from + i, 16);
        if constexpr (RecordSize > Pieces)
            std::memcpy(to + Pieces, from + Pieces, RecordSize - Pieces);
    }
};

// ---------------------------------------------------------------------
// The inline fast path of read and write. Nothing below is interface: it
// is here so that the compiler inlines it into the programs' loops.
// ---------------------------------------------------------------------

inline void RecordFile::read() {
    if (wholeRecordInBuffer()) {
        copyRecord(area_.data(), buffer_ + offset_);
        offset_ = static_cast<std::uint16_t>(offset_ + area_.size());
        delivered();
        return;
    }
    readFromBuffer();
}

inline void RecordFile::write(std::uint16_t length, Advancing advancing, std::uint8_t lineCount) {
    if (advancing == Advancing::LineBefore) {
        if (std::uint8_t* out = lineInPlace(length)) {
            copyRecord(out, area_.data());
            return lineWritten(out + area_.size());
        }
    }
    writePieces(length, advancing, lineCount);
}

// A whole record of the record area's size lies in the buffer, and a read
// may take it as it is.
inline bool RecordFile::wholeRecordInBuffer() const { return offset_ + area_.size() <= wholeEnd_; }

inline void RecordFile::delivered() {
    status = FileStatus::Success;
    ExceptionIndicator = 0;
}

// Where a line of `length` record bytes, all of the record area, goes when
// it fits into the buffer with room to spare and needs no more than its LF
// before it: kinds n (whose record does not end in a blank, the one byte
// dropped there) and u, after the line end of the record before. Writes
// that LF and gives the place for the record; nullptr, having written
// nothing, when the line needs the general path of write.
inline std::uint8_t* RecordFile::lineInPlace(std::size_t length) {
    if (length != area_.size() || fill_ + length + 2 >= lineEnd_ ||
        (pending_ != LineEnd::None && pending_ != LineEnd::CR) ||
        (parsed_.kind == RecordKind::n && area_[length - 1] == text::Blank)) {
        return nullptr;
    }
    std::uint8_t* out = buffer_ + fill_;
    if (pending_ == LineEnd::CR) *out++ = text::LineFeed;
    return out;
}

// The line whose record bytes end at `end` is in the buffer: its CR
// follows, and the write is done.
inline void RecordFile::lineWritten(std::uint8_t* end) {
    *end++ = text::CarriageReturn;
    fill_ = static_cast<std::uint16_t>(end - buffer_);
    pending_ = LineEnd::CR;
    delivered();
}

}  // namespace runsupport
