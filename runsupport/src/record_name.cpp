#include "runsupport/record_name.h"

#include <cstddef>

namespace runsupport {
namespace {

constexpr std::size_t MaxDirectory = 63;
constexpr std::size_t BaseWidth = 8;
constexpr std::size_t ExtensionWidth = 3;
constexpr std::uint32_t KilobyteLimit = 63;

bool isSeparator(std::uint8_t c) {
    switch (c) {
    case ':':
    case '.':
    case ';':
    case ',':
    case '=':
    case '+':
    case '/':
    case '"':
    case '[':
    case ']':
    case '<':
    case '>':
    case '|': return true;
    default: return false;
    }
}

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
char lower(std::uint8_t c) {
    return static_cast<char>((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
}

// The name field and its implied NUL, read without ever leaving it.
class Cursor {
public:
    explicit Cursor(const std::array<std::uint8_t, 16>& field) : field_(field) {}
    [[nodiscard]] std::uint8_t at(std::size_t i) const { return i < field_.size() ? field_[i] : 0; }
    [[nodiscard]] std::uint8_t here() const { return at(pos); }
    std::size_t pos = 0;

private:
    const std::array<std::uint8_t, 16>& field_;
};

// A base name or extension of up to `width` positions. A question mark takes
// a position and leaves it blank; an asterisk ends the part.
bool takePart(Cursor& in, std::size_t width, std::array<char, BaseWidth>& part, std::size_t& used) {
    part.fill(' ');
    used = 0;
    while (isNameByte(in.here())) {
        const std::uint8_t c = in.here();
        ++in.pos;
        if (c == '*') return true;
        if (used == width) return false;  // one character too many
        part[used++] = (c == '?') ? ' ' : lower(c);
    }
    return true;
}

// Appends the part without its trailing blanks; a blank left inside fails.
bool appendPart(const std::array<char, BaseWidth>& part, std::size_t used, ParsedName& out,
                std::size_t& at) {
    while (used > 0 && part[used - 1] == ' ') --used;
    for (std::size_t i = 0; i < used; ++i) {
        if (part[i] == ' ') return false;
        out.path[at++] = part[i];
    }
    return true;
}

// A decimal number; false when none starts here. Saturates far above any
// value the callers accept.
bool takeNumber(Cursor& in, std::uint32_t& value) {
    if (!isDigit(in.here())) return false;
    value = 0;
    while (isDigit(in.here())) {
        if (value < 1'000'000) value = value * 10 + (in.here() - '0');
        ++in.pos;
    }
    return true;
}

FileStatus parseOption(Cursor& in, ParsedName& out) {
    ++in.pos;  // the left square bracket
    const std::uint8_t first = in.here();
    if (first != ':' && !isDigit(first)) {
        switch (lower(first)) {
        case 'b':
        case 'c':
        case 'd':
        case 'e':
        case 'f':
        case 'n':
        case 'r':
        case 't':
        case 'u':
        case 'v': out.kind = static_cast<RecordKind>(lower(first)); break;
        default: return FileStatus::Unusable;
        }
        ++in.pos;
        std::uint32_t length = 0;
        if (takeNumber(in, length)) {
            if (length == 0 || length > 65535) return FileStatus::Unusable;
            out.recordLength = static_cast<std::uint16_t>(length);
        }
    }
    if (in.here() == ':') ++in.pos;
    if (in.here() != ']') {
        std::uint32_t size = 0;
        if (!takeNumber(in, size)) return FileStatus::Unusable;
        if (size > KilobyteLimit) size = (size + 1023) / 1024;  // bytes, up to whole kilobytes
        if (size > KilobyteLimit) size = KilobyteLimit;
        out.bufferGiven = true;
        out.bufferSize = static_cast<std::uint16_t>(size * 1024);
    }
    if (in.here() != ']') return FileStatus::Unusable;
    return FileStatus::Success;
}

}  // namespace

bool isNameByte(std::uint8_t byte) { return byte >= 0x21 && byte <= 0x7F && !isSeparator(byte); }

FileStatus parseRecordName(const std::array<std::uint8_t, 16>& field, std::uint8_t currentDrive,
                           ParsedName& out) {
    out = ParsedName{};
    Cursor in(field);
    std::size_t at = 0;

    // Drive.
    if (isNameByte(in.at(0)) && in.at(1) == ':') {
        out.path[at++] = lower(in.at(0));
        in.pos = 2;
    } else {
        out.path[at++] = static_cast<char>(currentDrive);
    }
    out.path[at++] = ':';

    // Directory: up to and including the last backslash of the stretch of
    // name characters and full stops.
    std::size_t end = in.pos;
    std::size_t lastBackslash = 0;
    bool haveBackslash = false;
    while (isNameByte(in.at(end)) || in.at(end) == '.') {
        if (in.at(end) == '\\') {
            lastBackslash = end;
            haveBackslash = true;
        }
        ++end;
    }
    if (haveBackslash) {
        const std::size_t length = lastBackslash + 1 - in.pos;
        if (length > MaxDirectory) return FileStatus::Unusable;
        for (; in.pos <= lastBackslash; ++in.pos) out.path[at++] = lower(in.here());
    }

    std::array<char, BaseWidth> base{};
    std::size_t baseUsed = 0;
    if (!takePart(in, BaseWidth, base, baseUsed)) return FileStatus::Unusable;

    if (in.here() == '.') ++in.pos;
    std::array<char, BaseWidth> extension{};
    std::size_t extensionUsed = 0;
    if (!takePart(in, ExtensionWidth, extension, extensionUsed)) return FileStatus::Unusable;

    const std::size_t baseStart = at;
    if (!appendPart(base, baseUsed, out, at)) return FileStatus::Unusable;
    if (at == baseStart) return FileStatus::Unusable;  // empty base name
    out.path[at++] = '.';
    if (!appendPart(extension, extensionUsed, out, at)) return FileStatus::Unusable;
    out.path[at] = '\0';

    // Whatever follows the option, or stands where no option begins, is ignored.
    return in.here() == '[' ? parseOption(in, out) : FileStatus::Success;
}

}  // namespace runsupport
