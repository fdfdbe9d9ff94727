#pragma once
// The two status characters every record-file operation leaves behind.

#include <array>
#include <cstdint>

namespace runsupport {

struct FileStatus {
    std::array<std::uint8_t, 2> bytes{};  // two NUL bytes before the first operation

    constexpr FileStatus() = default;
    constexpr FileStatus(const char (&text)[3])
        : bytes{static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1])} {}

    // Success of some sort: a record was delivered, a file was opened.
    [[nodiscard]] constexpr bool successful() const { return bytes[0] == '0'; }
    // End of file.
    [[nodiscard]] constexpr bool atEnd() const { return bytes[0] == '1'; }
    // The value the exception indicator takes after an operation with this
    // status: first character in the low byte, second in the high byte.
    [[nodiscard]] constexpr std::uint16_t exceptionValue() const {
        return successful() ? 0 : static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    }

    friend constexpr bool operator==(const FileStatus& a, const FileStatus& b) {
        return a.bytes[0] == b.bytes[0] && a.bytes[1] == b.bytes[1];
    }

    // The statuses by name. The two characters are the system's own:
    // programs and batch jobs know them, and a report shows them.
    static const FileStatus Success;
    static const FileStatus ShortRecord;  // read: shorter than the minimum, filled with blanks
    static const FileStatus Noted;        // success of an option these programs do not use
    static const FileStatus EndOfFile;
    static const FileStatus ReadFailed;   // read: the buffer could not be filled
    static const FileStatus DiskFull;     // write: fewer bytes taken than given
    static const FileStatus FileMissing;  // open for input: the file or its directory is missing
    // open: not in this mode, a mode the layer does not offer or an output
    // file that may not be written
    static const FileStatus ModeNotAllowed;
    static const FileStatus LockedByClose;
    static const FileStatus Unusable;  // open: the name, kind, length or header
    static const FileStatus AlreadyOpen;
    static const FileStatus NotOpen;      // close
    static const FileStatus BadLength;    // write: the length is out of range
    static const FileStatus PastTheEnd;   // read after the end or after a failed read
    static const FileStatus NoInput;      // read: not open for input
    static const FileStatus NoOutput;     // write: not open for output
    static const FileStatus Refused;      // access denied, too many open files
    static const FileStatus NoDirectory;  // the directory is missing, or a DOS error up to 3
    static const FileStatus NoMemory;     // no memory for the buffer
    static const FileStatus OtherError;
    static const FileStatus ForeignFile;  // a capital letter and 0x1A: a file of another kind
    static const FileStatus HeadLocked;   // the first bytes could not be read: denied or locked
};

inline constexpr FileStatus FileStatus::Success{"00"};
inline constexpr FileStatus FileStatus::ShortRecord{"04"};
inline constexpr FileStatus FileStatus::Noted{"07"};
inline constexpr FileStatus FileStatus::EndOfFile{"10"};
inline constexpr FileStatus FileStatus::ReadFailed{"30"};
inline constexpr FileStatus FileStatus::DiskFull{"34"};
inline constexpr FileStatus FileStatus::FileMissing{"35"};
inline constexpr FileStatus FileStatus::ModeNotAllowed{"37"};
inline constexpr FileStatus FileStatus::LockedByClose{"38"};
inline constexpr FileStatus FileStatus::Unusable{"39"};
inline constexpr FileStatus FileStatus::AlreadyOpen{"41"};
inline constexpr FileStatus FileStatus::NotOpen{"42"};
inline constexpr FileStatus FileStatus::BadLength{"44"};
inline constexpr FileStatus FileStatus::PastTheEnd{"46"};
inline constexpr FileStatus FileStatus::NoInput{"47"};
inline constexpr FileStatus FileStatus::NoOutput{"48"};
inline constexpr FileStatus FileStatus::Refused{"91"};
inline constexpr FileStatus FileStatus::NoDirectory{"92"};
inline constexpr FileStatus FileStatus::NoMemory{"96"};
inline constexpr FileStatus FileStatus::OtherError{"97"};
inline constexpr FileStatus FileStatus::ForeignFile{"9I"};
inline constexpr FileStatus FileStatus::HeadLocked{"9L"};

// 0 after a record-file operation whose status begins with "0", else the two
// status characters (first in the low byte): every operation sets it as its
// last action. One value for the process, 0 when the run starts.
extern std::uint16_t ExceptionIndicator;

}  // namespace runsupport
