#pragma once
// Name parsing: the 16-byte name field of a record file becomes a DOS path
// and the values of its bracketed option.

#include <array>
#include <cstdint>
#include <string_view>

#include "runsupport/file_status.h"

namespace runsupport {

// The kind letter of the option, kept in lower case; None when the name
// gives no letter.
enum class RecordKind : std::uint8_t {
    None = 0,
    b = 'b',
    c = 'c',
    d = 'd',
    e = 'e',
    f = 'f',
    n = 'n',
    r = 'r',
    t = 't',
    u = 'u',
    v = 'v',
};

struct ParsedName {
    // Drive letter, colon, directory, base name, full stop, extension, NUL.
    std::array<char, 80> path{};
    RecordKind kind = RecordKind::None;
    std::uint16_t recordLength = 0;  // 0: the record size
    bool bufferGiven = false;        // the option set a buffer size
    std::uint16_t bufferSize = 0;    // bytes, when given; 0 asks for the small default
};

using NameField = std::array<std::uint8_t, 16>;

// Puts a literal into a name field from byte `at` (counted from 0): the
// programs build their names from literals and key bytes side by side.
template <std::size_t N>
void placeInName(NameField& field, std::size_t at, const char (&literal)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i) field[at + i] = static_cast<std::uint8_t>(literal[i]);
}
// Puts the bytes of a named piece of text into a name field from byte `at`.
inline void placeInName(NameField& field, std::size_t at, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        field[at + i] = static_cast<std::uint8_t>(text[i]);
}
// Puts `count` bytes into a name field from byte `at`, whatever they hold.
inline void placeInName(NameField& field, std::size_t at, const std::uint8_t* bytes,
                        std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) field[at + i] = bytes[i];
}

// A byte of a base name or an extension in a name field: 0x21 to 0x7F, and
// none of the separators of a DOS name (: . ; , = + / " [ ] < > |). The
// wildcards ? and * are name bytes; so is the backslash of a directory.
[[nodiscard]] bool isNameByte(std::uint8_t byte);

// Parses `field`, followed by an implied NUL. `currentDrive` is the upper-case
// letter used when the name names no drive. Gives "00" or "39".
FileStatus parseRecordName(const std::array<std::uint8_t, 16>& field, std::uint8_t currentDrive,
                           ParsedName& out);

}  // namespace runsupport
