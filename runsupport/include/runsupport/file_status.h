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
};

}  // namespace runsupport
