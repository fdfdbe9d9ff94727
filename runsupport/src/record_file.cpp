// Opening and closing record files.

#include "runsupport/record_file.h"
#include "runsupport/dos_host.h"
#include "runsupport/text_bytes.h"

#include "status_map.h"

namespace runsupport {

std::uint16_t ExceptionIndicator = 0;

namespace {

constexpr std::uint16_t DefaultBufferSize = 4096;
constexpr std::uint16_t SmallTextBufferSize = 1024;

bool isTextKind(RecordKind kind) {
    return kind == RecordKind::t || kind == RecordKind::n || kind == RecordKind::u ||
           kind == RecordKind::None;
}

// The kinds this layer reads and writes; the others are refused at open.
bool isSupportedKind(RecordKind kind) { return kind == RecordKind::b || isTextKind(kind); }

bool isDevice(DosHandle handle) {
    const DosResult info = host().deviceInfo(handle);
    return !info.failed() && (info.value & DeviceWordIsDevice) != 0;
}

// A file that begins with a letter A to Z and the end-of-file byte was
// written by a program of another kind and is left alone.
bool isForeignFile(const std::uint8_t* head, std::uint16_t got) {
    return got >= 2 && head[0] >= 'A' && head[0] <= 'Z' && head[1] == text::EndOfFile;
}

}  // namespace

RecordFile::RecordFile(std::span<std::uint8_t> recordArea, std::uint16_t minimumRecordLength)
    : area_(recordArea), minimumLength_(minimumRecordLength) {}

HostFileName RecordFile::hostName() const {
    HostFileName shown;
    if (dosPath()[0] != '\0') {
        shown.length = host().hostFileName(dosPath(), shown.bytes.data(), shown.bytes.size());
        return shown;
    }
    for (const std::uint8_t c : name) {
        if (c <= 0x20 || c >= 0x7F || shown.length + 1 == shown.bytes.size()) break;
        shown.bytes[shown.length++] = static_cast<char>(c);
    }
    return shown;
}

void RecordFile::finish(FileStatus result) {
    status = result;
    ExceptionIndicator = result.exceptionValue();
}

// Without its buffer a file has no fast path either.
void RecordFile::releaseBuffer() {
    if (buffer_ != nullptr) host().release(buffer_);
    buffer_ = nullptr;
    fill_ = 0;
    offset_ = 0;
    wholeEnd_ = 0;
    lineEnd_ = 0;
}

// A DOS call of the open failed with `dosError`: the outcome it stands for,
// and the status `result`.
FileStatus RecordFile::failedCall(DosError dosError, FileStatus result) {
    outcome_ = openOutcomeOf(dosError);
    return result;
}

void RecordFile::open(OpenMode mode) {
    outcome_ = OpenOutcome::Opened;
    const FileStatus result = openFile(mode);
    // A failure that no DOS call gave: the layer's own refusal of the name
    // or the file, or an open it does not allow.
    if (!result.successful() && outcome_ == OpenOutcome::Opened) {
        outcome_ = result == FileStatus::Unusable || result == FileStatus::ForeignFile
                       ? OpenOutcome::Rejected
                       : OpenOutcome::Broken;
    }
    finish(result);
}

FileStatus RecordFile::openFile(OpenMode mode) {
    if (isOpen()) return FileStatus::AlreadyOpen;
    if (has(LockedByClose)) return FileStatus::LockedByClose;

    const bool input = mode == OpenMode::Input || mode == OpenMode::InputNoted;
    const bool output = mode == OpenMode::Output || mode == OpenMode::OutputNoted;
    if (!input && !output) return FileStatus::ModeNotAllowed;  // modes this layer does not offer

    if (parseRecordName(name, host().currentDrive(), parsed_) != FileStatus::Success) {
        parsed_.path[0] = '\0';  // no file was named
        return FileStatus::Unusable;
    }
    if (!isSupportedKind(parsed_.kind)) return FileStatus::Unusable;
    if (output && parsed_.kind == RecordKind::None) parsed_.kind = RecordKind::t;
    recordLength_ =
        parsed_.recordLength != 0 ? parsed_.recordLength : static_cast<std::uint16_t>(area_.size());
    // Checked before the disk is touched, so that a refused open of an
    // output file never empties it.
    if (recordLength_ > area_.size()) return FileStatus::Unusable;

    bufferSize_ = DefaultBufferSize;
    if (parsed_.bufferGiven) {
        bufferSize_ = parsed_.bufferSize;
        if (bufferSize_ == 0) {
            bufferSize_ = parsed_.kind == RecordKind::b ? recordLength_ : SmallTextBufferSize;
        }
    }
    // An input buffer has one byte to spare, for the transfer that reaches
    // the last 32-bit file position (see refill).
    buffer_ = static_cast<std::uint8_t*>(host().allocate(bufferSize_ + (input ? 1U : 0U)));
    if (buffer_ == nullptr) return failedCall(dos_error::InsufficientMemory, FileStatus::NoMemory);

    position_ = 0;
    pending_ = LineEnd::None;
    writeFailure_ = FileStatus{};
    const FileStatus opened = input ? openInput() : openOutput();
    if (opened != FileStatus::Success) {
        releaseBuffer();
        state_ = 0;  // what the open found of the handle goes with it
        return opened;
    }
    // Fetched as DOS does at every open; nothing in these programs uses it.
    DosStamp stamp{};
    host().fileDateTime(handle_, stamp);
    set(input ? Reading : Writing);
    if (input) {
        if (parsed_.kind == RecordKind::b && recordLength_ == area_.size() &&
            recordLength_ >= minimumLength_) {
            set(WholeRecordFile);
        }
        refill();  // a failure here is met again, and reported, by the first read
    }
    enterOpenFiles();
    return mode == OpenMode::InputNoted || mode == OpenMode::OutputNoted ? FileStatus::Noted
                                                                         : FileStatus::Success;
}

FileStatus RecordFile::checkHeaderFree(DosHandle handle, std::uint16_t sniffLength) {
    std::uint8_t head[4] = {};
    const DosResult got = host().read(handle, head, sniffLength);
    FileStatus verdict = FileStatus::Success;
    if (got.failed()) {
        // The file was there and was opened, but cannot be read: never taken
        // for a file that is missing or refused.
        verdict = headReadStatus(host().extendedError());
        outcome_ = OpenOutcome::Broken;
    } else if (parsed_.kind == RecordKind::b) {
        if (!readsAnyHead && isForeignFile(head, got.value)) verdict = FileStatus::ForeignFile;
    } else if (got.value == 4 && head[1] == text::EndOfFile) {
        verdict = FileStatus::Unusable;  // a file with a header, which this layer does not read
    }
    if (verdict != FileStatus::Success) host().close(handle);
    return verdict;
}

FileStatus RecordFile::openInput() {
    const DosResult opened =
        host().open(parsed_.path.data(), dos_access::Read | dos_access::DenyWrite);
    if (opened.failed()) {
        const DosError error = host().extendedError();
        return failedCall(error, inputOpenStatus(error));
    }
    handle_ = opened.value;
    if (isDevice(handle_)) {
        set(OnDevice);
    } else {
        const FileStatus head = checkHeaderFree(handle_, parsed_.kind == RecordKind::b ? 2 : 4);
        if (head != FileStatus::Success) return head;
    }
    if (parsed_.kind == RecordKind::None) parsed_.kind = RecordKind::t;
    return FileStatus::Success;
}

// The open for reading and writing, deny all, that shows whether an
// existing file may be replaced, before the create empties it.
FileStatus RecordFile::holdExclusively() {
    const DosResult exclusive =
        host().open(parsed_.path.data(), dos_access::ReadWrite | dos_access::DenyAll);
    if (exclusive.failed()) {
        const DosError error = host().extendedError();
        if (error != dos_error::FileNotFound) return failedCall(error, replaceStatus(error));
    } else {
        host().close(exclusive.value);
    }
    return FileStatus::Success;
}

FileStatus RecordFile::openOutput() {
    DosResult created = host().createNew(parsed_.path.data());
    if (created.failed()) {
        // An existing file: look at its first bytes before anything changes it.
        // A look that fails on a file that exists ends the open: the file
        // is never emptied unseen.
        const DosResult probe =
            host().open(parsed_.path.data(), dos_access::Read | dos_access::DenyNone);
        bool device = false;
        if (probe.failed()) {
            const DosError error = host().extendedError();
            if (!meansMissing(error)) return failedCall(error, replaceStatus(error));
        } else {
            // A device is never read to look at it, and never held
            // exclusively: a pipe opened and closed again before the create
            // would tell its reader that the data had ended.
            device = isDevice(probe.value);
            std::uint8_t head[2] = {};
            std::uint16_t got = 0;
            DosError failure = dos_error::None;
            while (got < 2 && !device) {
                const DosResult r =
                    host().read(probe.value, head + got, static_cast<std::uint16_t>(2 - got));
                if (r.failed()) {
                    failure = host().extendedError();
                    break;
                }
                if (r.value == 0) break;
                got = static_cast<std::uint16_t>(got + r.value);
            }
            host().close(probe.value);
            if (failure != dos_error::None) return failedCall(failure, replaceStatus(failure));
            if (isForeignFile(head, got)) return FileStatus::ForeignFile;
        }
        if (!device) {
            const FileStatus held = holdExclusively();
            if (held != FileStatus::Success) return held;
        }
        created = host().create(parsed_.path.data());
        if (created.failed()) {
            const DosError error = host().extendedError();
            return failedCall(error, transferStatus(error));
        }
    }
    handle_ = created.value;
    if (isDevice(handle_)) {
        set(OnDevice);
    } else if ((parsed_.kind == RecordKind::n || parsed_.kind == RecordKind::u) &&
               recordLength_ == area_.size() && recordLength_ >= minimumLength_) {
        lineEnd_ = bufferSize_;  // lines may go into the buffer in place
    }
    return FileStatus::Success;
}

void RecordFile::close(CloseOption option) {
    if (!isOpen()) return finish(FileStatus::NotOpen);
    if (static_cast<std::uint8_t>(option) >= 4) return finish(FileStatus::Noted);

    FileStatus result = FileStatus::Success;
    if (has(Writing)) {
        completeOutput();
        if (hasWriteFailure()) result = writeFailure_;
    }
    if (host().close(handle_).failed() && result == FileStatus::Success) {
        result = transferStatus(host().extendedError());
    }
    releaseBuffer();
    state_ = option == CloseOption::CloseWithLock ? std::uint16_t{LockedByClose} : std::uint16_t{0};
    leaveOpenFiles();
    if (option == CloseOption::CloseNoted && result == FileStatus::Success)
        result = FileStatus::Noted;
    finish(result);
}

}  // namespace runsupport
