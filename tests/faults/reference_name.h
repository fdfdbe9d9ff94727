#pragma once
// A second, independent reading of the rules by which a 16-byte name field
// becomes a DOS path and a record kind. The tests compare the files the
// programs open with the ones these rules name; written from the rules,
// not from the record layer's code.

#include <array>
#include <cstdint>
#include <string>

namespace kestav::testing {

struct NameResult {
    bool parsed = false;             // false: the open gives "39"
    std::string path;                // drive, colon, directory, base, full stop, extension
    std::string directory;           // drive, colon and directory part ("" when none)
    char kind = 0;                   // lower-case kind letter, 0 when the name gives none
    std::uint32_t recordLength = 0;  // 0: the record size
    bool bufferGiven = false;
    std::uint32_t bufferBytes = 0;
};

namespace detail {

inline bool isSeparator(std::uint8_t c) {
    static constexpr char separators[] = ":.;,=+/\"[]<>|";
    for (const char s : std::string(separators)) {
        if (c == static_cast<std::uint8_t>(s)) return true;
    }
    return false;
}

inline bool isNameCharacter(std::uint8_t c) { return c >= 0x21 && c <= 0x7F && !isSeparator(c); }
inline bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
inline char folded(std::uint8_t c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

class Field {
public:
    explicit Field(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
    // Bytes past the field read as the implied NUL.
    std::uint8_t operator[](std::size_t i) const { return i < 16 ? bytes_[i] : 0; }

private:
    const std::array<std::uint8_t, 16>& bytes_;
};

// Base name or extension: name characters up to `width` positions; a
// question mark keeps a position blank, an asterisk ends the part. The
// result keeps its blanks; false when one character too many comes.
inline bool takePart(const Field& field, std::size_t& at, std::size_t width, std::string& part) {
    part.clear();
    while (isNameCharacter(field[at])) {
        const std::uint8_t c = field[at++];
        if (c == '*') break;
        if (part.size() == width) return false;
        part.push_back(c == '?' ? ' ' : folded(c));
    }
    return true;
}

// Trailing blanks go; a blank that stays inside makes the name unusable.
inline bool settlePart(std::string& part) {
    while (!part.empty() && part.back() == ' ') part.pop_back();
    return part.find(' ') == std::string::npos;
}

inline bool takeNumber(const Field& field, std::size_t& at, std::uint64_t& value) {
    if (!isDigit(field[at])) return false;
    value = 0;
    while (isDigit(field[at])) {
        value = value * 10 + (field[at++] - '0');
        if (value > 100'000'000) value = 100'000'000;  // far past every limit
    }
    return true;
}

}  // namespace detail

inline NameResult parseName(const std::array<std::uint8_t, 16>& bytes, char currentDrive = 'C') {
    using namespace detail;
    const Field field(bytes);
    NameResult out;
    std::size_t at = 0;

    std::string drive;
    if (isNameCharacter(field[0]) && field[1] == ':') {
        drive = std::string(1, folded(field[0])) + ":";
        at = 2;
    } else {
        drive = std::string(1, currentDrive) + ":";
    }

    std::size_t stretch = at;
    std::size_t afterBackslash = at;
    while (isNameCharacter(field[stretch]) || field[stretch] == '.') {
        if (field[stretch] == '\\') afterBackslash = stretch + 1;
        ++stretch;
    }
    std::string directory;
    if (afterBackslash > at) {
        if (afterBackslash - at > 63) return out;
        for (std::size_t i = at; i < afterBackslash; ++i) directory.push_back(folded(field[i]));
        at = afterBackslash;
    }

    std::string base;
    if (!takePart(field, at, 8, base)) return out;
    if (field[at] == '.') ++at;
    std::string extension;
    if (!takePart(field, at, 3, extension)) return out;
    if (!settlePart(base) || base.empty() || !settlePart(extension)) return out;

    out.directory = directory.empty() ? std::string() : drive + directory;
    out.path = drive + directory + base + "." + extension;

    if (field[at] == '[') {
        ++at;
        const std::uint8_t first = field[at];
        if (first != ':' && !isDigit(first)) {
            const char letter = folded(first);
            if (std::string("bcdefnrtuv").find(letter) == std::string::npos) return out;
            out.kind = letter;
            ++at;
            std::uint64_t length = 0;
            if (takeNumber(field, at, length)) {
                if (length == 0 || length > 65535) return out;
                out.recordLength = static_cast<std::uint32_t>(length);
            }
        }
        if (field[at] == ':') ++at;
        if (field[at] != ']') {
            std::uint64_t size = 0;
            if (!takeNumber(field, at, size)) return out;
            std::uint64_t kilobytes = size <= 63 ? size : (size + 1023) / 1024;
            if (kilobytes > 63) kilobytes = 63;
            out.bufferGiven = true;
            out.bufferBytes = static_cast<std::uint32_t>(kilobytes * 1024);
        }
        if (field[at] != ']') return out;
    }
    out.parsed = true;
    return out;
}

// The name field the programs build: `prefix`, the key bytes, `suffix`,
// NUL bytes to 16.
inline std::array<std::uint8_t, 16> nameField(const std::string& prefix,
                                              const std::array<std::uint8_t, 3>& key,
                                              const std::string& suffix) {
    std::string bytes = prefix;
    bytes.append(key.begin(), key.end());
    bytes += suffix;
    std::array<std::uint8_t, 16> field{};
    for (std::size_t i = 0; i < field.size() && i < bytes.size(); ++i)
        field[i] = static_cast<std::uint8_t>(bytes[i]);
    return field;
}

}  // namespace kestav::testing
