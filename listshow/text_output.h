#pragma once
// Text for standard output or standard error, collected in a buffer of its
// own and handed to the host a buffer at a time, so that a long listing
// costs few writes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace listshow {

class TextOutput {
public:
    enum class Stream : std::uint8_t { Output, Error };

    explicit TextOutput(Stream stream) : stream_(stream) {}
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    void put(std::uint8_t byte);
    void put(std::string_view text);
    void putNumber(std::uint32_t value);
    // Record bytes as a line shows them: printable ASCII as it is, every
    // other byte as \xHH. A backslash right before an "x" is shown as \x5C
    // too, so that every \x in the output begins an escape and DOS paths
    // keep their backslashes readable.
    void putShown(std::span<const std::uint8_t> bytes);
    // Hands what is collected to the host; false once anything handed to
    // standard output was not taken.
    bool flush();

private:
    Stream stream_;
    std::array<std::uint8_t, 4096> buffer_{};
    std::size_t used_ = 0;
    bool lost_ = false;
};

}  // namespace listshow
