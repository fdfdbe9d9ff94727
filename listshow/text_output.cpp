#include "text_output.h"

#include <charconv>

#include "runsupport/dos_host.h"

namespace listshow {
namespace {

constexpr std::uint8_t Backslash = 0x5C;

bool printable(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

}  // namespace

void TextOutput::put(std::uint8_t byte) {
    if (used_ == buffer_.size()) flush();
    buffer_[used_++] = byte;
}

void TextOutput::put(std::string_view text) {
    for (const char c : text) put(static_cast<std::uint8_t>(c));
}

void TextOutput::putNumber(std::uint32_t value) {
    std::array<char, 10> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    put(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

void TextOutput::putShown(std::span<const std::uint8_t> bytes) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[i];
        const bool escapesOthers = byte == Backslash && i + 1 < bytes.size() && bytes[i + 1] == 'x';
        if (printable(byte) && !escapesOthers) {
            put(byte);
            continue;
        }
        put("\\x");
        put(static_cast<std::uint8_t>(Hex[byte >> 4]));
        put(static_cast<std::uint8_t>(Hex[byte & 0xF]));
    }
}

bool TextOutput::flush() {
    if (used_ != 0) {
        if (stream_ == Stream::Output) {
            lost_ = !runsupport::host().writeStandardOutput(buffer_.data(), used_) || lost_;
        } else {
            runsupport::host().writeStandardError(buffer_.data(), used_);
        }
        used_ = 0;
    }
    return !lost_;
}

}  // namespace listshow
