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

#include "runsupport/dos_host.h"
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

    void open(OpenMode mode);
    // Most reads of fixed records take a whole record as it lies in the
    // buffer; every other read goes the long way, byte by byte as needed.
    void read() {
        if (wholeRecordInBuffer()) {
            copyRecord(area_.data(), buffer_ + offset_);
            offset_ = static_cast<std::uint16_t>(offset_ + area_.size());
            delivered();
            return;
        }
        readFromBuffer();
    }
    // The way both programs write their list lines, one whole record with a
    // line before it, goes into the buffer in place when it can; every other
    // write puts its bytes one piece at a time.
    void write(std::uint16_t length, Advancing advancing, std::uint8_t lineCount = 1) {
        if (advancing == Advancing::LineBefore) {
            if (std::uint8_t* out = lineInPlace(length)) {
                copyRecord(out, area_.data());
                return lineWritten(out + area_.size());
            }
        }
        writePieces(length, advancing, lineCount);
    }
    void close(CloseOption option);

    [[nodiscard]] bool isOpen() const { return state_ != State::Closed; }
    // The DOS path the last open parsed the name into ("" before any).
    [[nodiscard]] const char* dosPath() const { return parsed_.path.data(); }
    [[nodiscard]] RecordKind kind() const { return parsed_.kind; }
    // The name of the host file that the DOS path stands for, for messages;
    // when the name could not be parsed, its printable bytes as they stand.
    [[nodiscard]] HostFileName hostName() const;
    // After a failed open: the file was there and was opened, but its first
    // bytes could not be read. A program can tell this from a file that is
    // missing or refused, as the status alone does not.
    [[nodiscard]] bool unreadable() const { return unreadable_; }
    // After a failed open: the DOS error that made it fail (8 when no
    // memory was left for the buffer), or 0 when the layer refused the file
    // itself (a name it cannot parse, a file of another kind). Tells apart
    // what one status covers: "91" is both too many open files (4) and
    // access denied (5).
    [[nodiscard]] DosError openError() const { return openError_; }
    // Set before an input open: the file is read whatever its first bytes
    // are, also when they are a capital letter and 0x1A. For a reader that
    // tells the shapes of files apart itself.
    bool readsAnyHead = false;

private:
    enum class State : std::uint8_t { Closed, Reading, Writing };
    enum class LineEnd : std::uint8_t { None, CR, LF, FF };
    enum class Fill : std::uint8_t { Data, End, Failed };

    // Copies one whole record, of the record area's size; FixedRecordFile
    // does so with moves of its fixed size.
    virtual void copyRecord(std::uint8_t* to, const std::uint8_t* from) const {
        std::memcpy(to, from, area_.size());
    }

    // A whole record of the record area's size lies in the buffer, and a
    // read may take it as it is.
    [[nodiscard]] bool wholeRecordInBuffer() const {
        return wholeRecords_ && static_cast<std::size_t>(fill_ - offset_) >= area_.size();
    }
    void delivered() {
        status = FileStatus::Success;
        ExceptionIndicator = 0;
    }
    void readFromBuffer();

    // Where a line of `length` record bytes, all of the record area, goes
    // when it fits into the buffer with room to spare and needs no more than
    // its LF before it: kinds n (whose record does not end in a blank, the
    // one byte dropped there) and u, after the line end of the record
    // before. Writes that LF and gives the place for the record; nullptr,
    // having written nothing, when the line needs the general path of write.
    std::uint8_t* lineInPlace(std::size_t length) {
        if (!linesInPlace_ || length != area_.size() ||
            (pending_ != LineEnd::None && pending_ != LineEnd::CR) ||
            length + 2 >= static_cast<std::size_t>(bufferSize_ - fill_) ||
            (parsed_.kind == RecordKind::n && area_[length - 1] == text::Blank)) {
            return nullptr;
        }
        std::uint8_t* out = buffer_ + fill_;
        if (pending_ == LineEnd::CR) *out++ = text::LineFeed;
        return out;
    }
    // The line whose record bytes end at `end` is in the buffer: its CR
    // follows, and the write is done.
    void lineWritten(std::uint8_t* end) {
        *end++ = text::CarriageReturn;
        fill_ = static_cast<std::uint16_t>(end - buffer_);
        pending_ = LineEnd::CR;
        delivered();
    }
    void writePieces(std::uint16_t length, Advancing advancing, std::uint8_t lineCount);

    void finish(FileStatus result);
    FileStatus openInput();
    FileStatus openOutput();
    FileStatus holdExclusively();
    FileStatus checkHeaderFree(DosHandle handle, std::uint16_t sniffLength);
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
    State state_ = State::Closed;
    bool onDevice_ = false;
    bool lockedByClose_ = false;
    bool readFailed_ = false;
    bool endReported_ = false;
    // Open for reading fixed records of the record area's size, neither at
    // the end nor after a failed read: a read may take a whole record as it
    // lies.
    bool wholeRecords_ = false;
    // Open for writing text lines of kind n or u, of the record area's size,
    // to a file, not a device, and no transfer has failed: a line may go
    // into the buffer in place.
    bool linesInPlace_ = false;
    bool positionsUsedUp_ = false;      // the buffer reached the last 32-bit position
    bool goesOnPastPositions_ = false;  // and the file has bytes beyond it
    bool unreadable_ = false;
    DosError openError_ = dos_error::None;
    FileStatus writeFailure_{};  // sticky once a buffer transfer failed
    LineEnd pending_ = LineEnd::None;
    std::uint16_t recordLength_ = 0;
    DosHandle handle_ = 0;
    DosStamp stamp_{};

    std::uint8_t* buffer_ = nullptr;
    std::uint16_t bufferSize_ = 0;
    std::uint16_t fill_ = 0;      // valid bytes in the buffer
    std::uint16_t offset_ = 0;    // next byte to use
    std::uint32_t position_ = 0;  // file offset of the next transfer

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
    // 16-byte pieces, each stored as a whole, then the few bytes left.
    void copyRecord(std::uint8_t* to, const std::uint8_t* from) const override {
        constexpr std::size_t Pieces = RecordSize / 16 * 16;
        for (std::size_t i = 0; i < Pieces; i += 16) std::memcpy(to + i, from + i, 16);
        if constexpr (RecordSize > Pieces)
            std::memcpy(to + Pieces, from + Pieces, RecordSize - Pieces);
    }
};

}  // namespace runsupport
