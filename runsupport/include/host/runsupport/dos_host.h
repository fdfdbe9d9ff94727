#pragma once
// The one door to the host system. Its calls take and give what the DOS
// services they stand for take and give: handles, byte counts, 32-bit file
// positions and DOS error numbers. Everything above this interface is
// written as a DOS program would be; only the implementations know the host.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace runsupport {

using DosHandle = std::uint16_t;
using DosError = std::uint16_t;

// DOS error numbers that the hosts produce and the record layer tells apart.
namespace dos_error {
enum : DosError {
    None = 0,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    InsufficientMemory = 8,
    InvalidAccessCode = 12,
    SeekError = 25,
    GeneralFailure = 31,
    SharingViolation = 32,
    LockViolation = 33,
    FileExists = 80,
};
}  // namespace dos_error

// Access byte of the open call (3Dh): access in bits 0-2, sharing in bits 4-6.
namespace dos_access {
enum : std::uint8_t {
    Read = 0x00,
    Write = 0x01,
    ReadWrite = 0x02,
    AccessMask = 0x07,
    // The sharing mode's number (1 to 4; 0 is compatibility mode) in its bits.
    DenyAll = 1 << 4,
    DenyWrite = 2 << 4,
    DenyRead = 3 << 4,
    DenyNone = 4 << 4,
    SharingMask = 7 << 4,
};
}  // namespace dos_access

// Bit 7 of the device word of 4400h: the handle is a character device.
inline constexpr std::uint16_t DeviceWordIsDevice = 0x0080;

// The device word of a disk file: its drive in bits 0 to 5, 0 for A.
// `driveLetter` is upper case, as currentDrive gives it.
constexpr std::uint16_t deviceWordOfDrive(std::uint8_t driveLetter) {
    return static_cast<std::uint16_t>(driveLetter - 'A');
}

// The longest command tail the loader hands over (PSP offset 80h holds its
// length, 81h to FFh the tail and its carriage return).
inline constexpr std::size_t CommandTailLimit = 127;

// Handles 0 to 4 belong to the standard devices under DOS; a program's files
// get the handles from 5, and a program may hold 20 files at once.
inline constexpr DosHandle FirstFileHandle = 5;
inline constexpr std::size_t FileHandleLimit = 20;

// Outcome of a DOS call: carry clear with a value in AX, or carry set with
// the error number in AX.
struct DosResult {
    std::uint16_t value = 0;
    DosError error = dos_error::None;

    [[nodiscard]] bool failed() const { return error != dos_error::None; }
    static DosResult ok(std::uint16_t v = 0) { return {v, dos_error::None}; }
    static DosResult fail(DosError e) { return {0, e}; }
};

// Packed DOS date and time as function 5700h returns them.
struct DosStamp {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
};

class DosHost {
public:
    virtual ~DosHost() = default;

    // 19h: the current drive as its upper-case letter.
    virtual std::uint8_t currentDrive() = 0;

    // 3Dh: open an existing file; `path` is a NUL-terminated DOS path.
    virtual DosResult open(const char* path, std::uint8_t access) = 0;
    // 5Bh: create a file that must not exist yet, opened for read and write.
    virtual DosResult createNew(const char* path) = 0;
    // 3Ch: create a file, or empty the one that exists, opened for read and write.
    virtual DosResult create(const char* path) = 0;
    // 3Fh: read up to `count` bytes; fewer only at the end of the data.
    virtual DosResult read(DosHandle handle, std::uint8_t* buffer, std::uint16_t count) = 0;
    // 40h: write `count` bytes; a full disk takes fewer without an error.
    virtual DosResult write(DosHandle handle, const std::uint8_t* buffer, std::uint16_t count) = 0;
    // 42h, method 0: move the file pointer to `offset` from the start.
    virtual DosResult seek(DosHandle handle, std::uint32_t offset) = 0;
    // 3Eh.
    virtual DosResult close(DosHandle handle) = 0;
    // 4400h: the device word of the handle.
    virtual DosResult deviceInfo(DosHandle handle) = 0;
    // 5700h: the file's last-write date and time.
    virtual DosResult fileDateTime(DosHandle handle, DosStamp& stamp) = 0;
    // 59h: the error number of the most recent failed call.
    virtual DosError extendedError() = 0;

    // 48h and 49h, counted in bytes rather than paragraphs.
    virtual void* allocate(std::size_t bytes) = 0;
    virtual void release(void* block) = 0;

    // The command tail as the program loader hands it over (PSP offset 80h):
    // at most 127 bytes, its separating blank first, no carriage return.
    virtual std::span<const std::uint8_t> commandTail() = 0;

    // Handle 1, for what a program prints when asked (its usage and version,
    // a listing). False when not all the bytes were taken.
    virtual bool writeStandardOutput(const std::uint8_t* bytes, std::size_t count) = 0;
    // Handle 2, for the fatal report only. Failures are ignored by callers.
    virtual void writeStandardError(const std::uint8_t* bytes, std::size_t count) = 0;

    // 4Ch: end the process.
    [[noreturn]] virtual void exit(std::uint8_t status) = 0;

    // 3Bh: make the directory `path` the current one, spelled as the host
    // spells it (a directory named on the command line). Fails with
    // PathNotFound when there is no such directory, AccessDenied when it
    // may not be entered. Made before any file is opened.
    virtual DosResult changeDirectory(const char* path) = 0;
    // The program's one argument read as a host path (./kestavl.abc,
    // /jobs/run1/ABC) instead of a key or a DOS name: it is split at its
    // last slash, the command tail becomes a blank and the name after the
    // slash, and the directory before it is returned as the argument spells
    // it ("/" for the root), for changeDirectory to enter. "" when the
    // argument holds no slash, when there is not exactly one argument, or
    // when the host hands the command line over byte for byte (Windows):
    // then the tail stays as it was.
    virtual const char* takeHostPathArgument() = 0;
    // How a line of text ends on the console: CR LF on Windows, LF elsewhere.
    virtual std::string_view consoleLineEnd() = 0;
    // A host setting the program asks for: once the reader of standard
    // output has gone, the next write to it ends the run at once and
    // quietly, as the standard tools end, rather than failing. Files keep
    // reporting a reader that went as a failure.
    virtual void endRunWhenOutputReaderGoes() = 0;

    // Position of a code address within the program, for the location line
    // of the fatal report.
    virtual std::uint32_t codeOffset(const void* address) = 0;

    // The name of the host file that a DOS path stands for, for messages.
    // Writes at most `capacity` bytes, NUL-terminated, and returns the length.
    virtual std::size_t hostFileName(const char* path, char* out, std::size_t capacity) = 0;
};

// The host every part of the run support talks to. The programs install the
// system's host at their entry; tests install a fake.
DosHost& host();
void useHost(DosHost& host);
// Whether a host has been installed yet.
bool hostInUse();

}  // namespace runsupport
