#pragma once
// Record files: a program's declared file with its 16-byte name field,
// record area and status, and the four operations that move records
// between the record area and the disk.

#include <array>
#include <cstdint>
#include <span>

#include "runsupport/dos_host.h"
#include "runsupport/file_status.h"
#include "runsupport/record_name.h"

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

class RecordFile {
public:
    // `recordArea` is the program's record area; its size is the record size.
    RecordFile(std::span<std::uint8_t> recordArea, std::uint16_t minimumRecordLength);
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Filled by the program before open; the name ends at the first byte
    // that cannot belong to it.
    std::array<std::uint8_t, 16> name{};
    // Left by every operation.
    FileStatus status;

    void open(OpenMode mode);
    void read();
    void write(std::uint16_t length, Advancing advancing, std::uint8_t lineCount = 1);
    void close(CloseOption option);

    [[nodiscard]] bool isOpen() const { return state_ != State::Closed; }
    // The DOS path the last open parsed the name into ("" before any).
    [[nodiscard]] const char* dosPath() const { return parsed_.path.data(); }
    [[nodiscard]] RecordKind kind() const { return parsed_.kind; }
    // After a failed open: the file was there and was opened, but its first
    // bytes could not be read. A program can tell this from a file that is
    // missing or refused, as the status alone does not.
    [[nodiscard]] bool unreadable() const { return unreadable_; }

private:
    enum class State : std::uint8_t { Closed, Reading, Writing };
    enum class LineEnd : std::uint8_t { None, CR, LF, FF };
    enum class Fill : std::uint8_t { Data, End, Failed };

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
    [[nodiscard]] bool hasWriteFailure() const { return writeFailure_.bytes[0] != 0; }
    static std::uint8_t lineEndByte(LineEnd end) { return end == LineEnd::FF ? 0x0C : 0x0A; }

    std::span<std::uint8_t> area_;
    std::uint16_t minimumLength_;

    ParsedName parsed_{};
    State state_ = State::Closed;
    OpenMode mode_ = OpenMode::Input;
    bool onDevice_ = false;
    bool lockedByClose_ = false;
    bool readFailed_ = false;
    bool endReported_ = false;
    bool positionsUsedUp_ = false;      // the buffer reached the last 32-bit position
    bool goesOnPastPositions_ = false;  // and the file has bytes beyond it
    bool unreadable_ = false;
    FileStatus writeFailure_{};  // sticky once a buffer transfer failed
    LineEnd pending_ = LineEnd::None;
    std::uint16_t recordLength_ = 0;
    DosHandle handle_ = 0;
    DosStamp stamp_{};

    std::uint8_t* buffer_ = nullptr;
    std::uint16_t bufferSize_ = 0;
    std::uint16_t fill_ = 0;    // valid bytes in the buffer
    std::uint16_t offset_ = 0;  // next byte to use
    std::uint32_t position_ = 0;  // file offset of the next transfer

    RecordFile* nextOpen_ = nullptr;
    friend struct OpenFileList;
};

}  // namespace runsupport
