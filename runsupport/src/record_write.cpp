// Writing records: line ends, the record bytes and the buffer transfers.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "runsupport/dos_host.h"
#include "runsupport/record_file.h"
#include "runsupport/text_bytes.h"
#include "status_map.h"

namespace runsupport {

// Sends the buffer to the file at its kept position. A failure is kept and
// ends all further writing to the file, the line put in place included. A
// device that refuses bytes fails as a file does: a pipe without a reader
// or a full device must not pass for a list that was written.
bool RecordFile::flush() {
    if (fill_ == 0 || hasWriteFailure()) return !hasWriteFailure();
    FileStatus failure{};
    if (fill_ > UINT32_MAX - position_) {
        failure = FileStatus::DiskFull;  // no room left in a 32-bit file position
    } else if (host().seek(handle_, position_).failed()) {
        failure = transferStatus(host().extendedError());
    } else {
        const DosResult wrote = host().write(handle_, buffer_, fill_);
        if (wrote.failed()) {
            failure = transferStatus(host().extendedError());
        } else if (wrote.value < fill_) {
            failure = FileStatus::DiskFull;
        }
    }
    if (failure.bytes[0] != 0) {
        writeFailure_ = failure;
        lineEnd_ = 0;
        return false;
    }
    position_ += fill_;
    fill_ = 0;
    return true;
}

void RecordFile::put(std::uint8_t byte) { put(&byte, 1); }

void RecordFile::put(const std::uint8_t* bytes, std::uint16_t count) {
    while (count > 0 && !hasWriteFailure()) {
        const auto n = static_cast<std::uint16_t>(std::min<unsigned>(count, bufferSize_ - fill_));
        std::memcpy(buffer_ + fill_, bytes, n);
        fill_ = static_cast<std::uint16_t>(fill_ + n);
        bytes += n;
        count = static_cast<std::uint16_t>(count - n);
        if (fill_ == bufferSize_) flush();
    }
}

// A line end owed after a record is written only when the next one comes;
// two line ends in a row make an empty line.
void RecordFile::emitLineEnd(LineEnd end) {
    if (pending_ != LineEnd::CR) {
        if (pending_ == LineEnd::LF || pending_ == LineEnd::FF) put(lineEndByte(pending_));
        put(text::CarriageReturn);
    }
    pending_ = end;
}

void RecordFile::writeTextRecord(std::uint16_t length) {
    std::uint16_t n = std::min(length, recordLength_);
    const bool dropBlanks = parsed_.kind != RecordKind::u;
    if (dropBlanks) {
        while (n > 0 && area_[n - 1u] == text::Blank) --n;
    }
    if (pending_ == LineEnd::LF || pending_ == LineEnd::FF) put(lineEndByte(pending_));
    if (parsed_.kind == RecordKind::t) {
        writeTabbed(area_.data(), n);
    } else {
        put(area_.data(), n);
    }
    put(text::CarriageReturn);
    pending_ = LineEnd::CR;
}

// Tab compression: each group of 8 bytes with more than 8 bytes from its
// start to the end of the record, and blanks in its last two places, loses
// its trailing blanks to one TAB. Records with quotes are left as they are.
void RecordFile::writeTabbed(const std::uint8_t* bytes, std::uint16_t count) {
    if (std::memchr(bytes, '\'', count) != nullptr || std::memchr(bytes, '"', count) != nullptr) {
        return put(bytes, count);
    }
    std::uint16_t group = 0;
    for (; count - group > text::TabWidth;
         group = static_cast<std::uint16_t>(group + text::TabWidth)) {
        const std::uint8_t* g = bytes + group;
        if (g[text::TabWidth - 2] != text::Blank || g[text::TabWidth - 1] != text::Blank) {
            put(g, text::TabWidth);
            continue;
        }
        std::uint16_t kept = text::TabWidth;
        while (kept > 0 && g[kept - 1u] == text::Blank) --kept;
        put(g, kept);
        put(text::Tab);
    }
    put(bytes + group, static_cast<std::uint16_t>(count - group));
}

// The end of a file being written: a line end still owed and the
// end-of-file byte of the text kinds, then the last buffer.
void RecordFile::completeOutput() {
    if (parsed_.kind != RecordKind::b) {
        if (pending_ == LineEnd::LF || pending_ == LineEnd::FF) put(lineEndByte(pending_));
        put(text::EndOfFile);
    }
    flush();
}

void RecordFile::passToDevice() {
    if (pending_ == LineEnd::LF || pending_ == LineEnd::FF) {
        put(lineEndByte(pending_));
        pending_ = LineEnd::CR;
    }
    flush();
}

void RecordFile::writePieces(std::uint16_t length, Advancing advancing, std::uint8_t lineCount) {
    if (isOpen() && (length < minimumLength_ || length > area_.size())) {
        return finish(FileStatus::BadLength);
    }
    if (!has(Writing)) return finish(FileStatus::NoOutput);
    if (hasWriteFailure()) return finish(writeFailure_);

    if (parsed_.kind == RecordKind::b) {
        put(area_.data(), std::min(length, recordLength_));
    } else {
        switch (advancing) {
        case Advancing::LineBefore:
            if (pending_ != LineEnd::None) emitLineEnd(LineEnd::LF);
            break;
        case Advancing::PageBefore: emitLineEnd(LineEnd::FF); break;
        case Advancing::LinesBefore:
            for (unsigned i = 0; i < lineCount; ++i) emitLineEnd(LineEnd::LF);
            break;
        default: break;
        }
        writeTextRecord(length);
        switch (advancing) {
        case Advancing::LineAfter: emitLineEnd(LineEnd::LF); break;
        case Advancing::PageAfter: emitLineEnd(LineEnd::FF); break;
        case Advancing::LinesAfter:
            for (unsigned i = 0; i < lineCount; ++i) emitLineEnd(LineEnd::LF);
            break;
        default: break;
        }
    }
    if (has(OnDevice)) passToDevice();
    finish(hasWriteFailure() ? writeFailure_ : FileStatus::Success);
}

}  // namespace runsupport
