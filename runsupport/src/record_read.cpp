// Reading records: fixed-length records of kind b and text lines.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "runsupport/dos_host.h"
#include "runsupport/record_file.h"
#include "runsupport/text_bytes.h"

namespace runsupport {
namespace {

constexpr int EndOfData = -1;
constexpr int FailedData = -2;

}  // namespace

// One DOS read of a whole buffer at the position kept for it.
//
// File positions are 32-bit: every byte they can address is delivered, the
// last at 0xFFFFFFFF, and a file that goes on beyond them is a failed read
// rather than one read again from its start. The transfer that reaches the
// last position asks for one byte more, into the spare byte of an input
// buffer, to learn which of the two it is.
//
// Only a transfer that delivers data opens the whole-record read, up to the
// end of what it delivered: a failure or the end leaves it closed.
RecordFile::Fill RecordFile::refill() {
    wholeEnd_ = 0;
    if (has(PositionsUsedUp)) return has(GoesOnPastPositions) ? Fill::Failed : Fill::End;
    if (host().seek(handle_, position_).failed()) return Fill::Failed;
    const std::uint64_t room = (std::uint64_t{1} << 32) - position_;
    const bool last = room <= bufferSize_;
    const auto want = static_cast<std::uint16_t>(last ? room + 1 : bufferSize_);
    const DosResult got = host().read(handle_, buffer_, want);
    if (got.failed()) return Fill::Failed;
    fill_ = got.value;
    if (last && fill_ >= room) {
        set(PositionsUsedUp);
        if (fill_ > room) set(GoesOnPastPositions);
        fill_ = static_cast<std::uint16_t>(room);
    }
    offset_ = 0;
    position_ += fill_;  // wraps to 0 only once the positions are used up
    if (fill_ == 0) return Fill::End;
    if (has(WholeRecordFile)) wholeEnd_ = fill_;
    return Fill::Data;
}

int RecordFile::peekByte() {
    if (offset_ == fill_) {
        const Fill f = refill();
        if (f == Fill::Failed) return FailedData;
        if (f == Fill::End) return EndOfData;
    }
    return buffer_[offset_];
}

// Every read that cannot take a whole record as it lies in the buffer.
void RecordFile::readFromBuffer() {
    if (!has(Reading)) return finish(FileStatus::NoInput);
    // The file stays at its end once the end has been reported, and a failed
    // read is not tried again, until the file is opened anew. (The refill
    // that met the end or the failure has closed the whole-record read.)
    if (has(ReadFailed) || has(EndReported)) return finish(FileStatus::PastTheEnd);

    const FileStatus result = parsed_.kind == RecordKind::b ? readFixed() : readLine();
    if (result.atEnd()) {
        set(EndReported);
    } else if (!result.successful()) {
        set(ReadFailed);
    }
    finish(result);
}

FileStatus RecordFile::readFixed() {
    std::uint16_t got = 0;
    while (got < recordLength_) {
        if (offset_ == fill_) {
            const Fill f = refill();
            if (f == Fill::Failed) return FileStatus::ReadFailed;
            if (f == Fill::End) break;
        }
        const auto n = static_cast<std::uint16_t>(
            std::min<unsigned>(recordLength_ - got, static_cast<unsigned>(fill_ - offset_)));
        std::memcpy(area_.data() + got, buffer_ + offset_, n);
        got = static_cast<std::uint16_t>(got + n);
        offset_ = static_cast<std::uint16_t>(offset_ + n);
    }
    if (got == 0) return FileStatus::EndOfFile;
    std::fill(area_.begin() + got, area_.end(), ' ');
    return got < minimumLength_ ? FileStatus::ShortRecord : FileStatus::Success;
}

FileStatus RecordFile::readLine() {
    int c = peekByte();
    if (c == FailedData) return FileStatus::ReadFailed;
    if (c == EndOfData || c == text::EndOfFile) return FileStatus::EndOfFile;

    const bool expandTabs = parsed_.kind != RecordKind::u;
    std::uint16_t column = 0;
    for (;;) {
        c = peekByte();
        if (c == FailedData) return FileStatus::ReadFailed;
        if (c == EndOfData || c == text::EndOfFile) break;  // 0x1A stays for the next read
        ++offset_;
        if (c == text::CarriageReturn) {
            const int next = peekByte();
            if (next == FailedData) return FileStatus::ReadFailed;
            if (next == text::LineFeed || next == text::FormFeed) ++offset_;
            break;
        }
        if (c == text::Tab && expandTabs) {
            const auto stop = static_cast<std::uint16_t>(
                std::min<unsigned>((column / text::TabWidth + 1u) * text::TabWidth, recordLength_));
            while (column < stop) area_[column++] = ' ';
        } else if (column < recordLength_) {
            area_[column++] = static_cast<std::uint8_t>(c);
        }
    }
    std::fill(area_.begin() + column, area_.end(), ' ');
    return (column < minimumLength_ && parsed_.kind == RecordKind::u) ? FileStatus::ShortRecord
                                                                      : FileStatus::Success;
}

}  // namespace runsupport
