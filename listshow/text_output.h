#pragma once
// Text for standard output or standard error, collected in a buffer of its
// own and handed to the host a buffer at a time, so that a long listing
// costs few writes. A listing can be held back whole until it is known to
// be worth printing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace listshow {

class TextOutput {
public:
    enum class Stream : std::uint8_t { Output, Error };

    // Takes the console's line end from the host.
    explicit TextOutput(Stream stream);
    ~TextOutput() { discard(); }
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    // A line feed, the only control byte put as it is, ends a line: it
    // becomes the console's line end (CR LF on Windows, LF elsewhere).
    void put(std::uint8_t byte);
    void put(std::string_view text);
    void putNumber(std::uint32_t value);
    // Record bytes as a line shows them: printable ASCII as it is, every
    // other byte as \xHH. A backslash right before an "x" is shown as \x5C
    // too, so that every \x in the output begins an escape and DOS paths
    // keep their backslashes readable.
    void putShown(std::span<const std::uint8_t> bytes);
    // From now on nothing reaches the host until flush: what is put is kept
    // in blocks of memory from the host. With no memory left for a block the
    // run ends with the fatal report of message 10.
    void hold() { held_ = true; }
    // Forgets what is held.
    void discard();
    // Hands what is collected, and what is held, to the host; false once
    // anything handed to standard output was not taken.
    bool flush();

private:
    // A piece of a held listing.
    struct Block {
        static constexpr std::size_t Capacity = std::size_t{60} * 1024;
        Block* next = nullptr;
        std::size_t used = 0;
        std::array<std::uint8_t, Capacity> bytes;
    };

    void putByte(std::uint8_t byte) {
        if (used_ == buffer_.size()) pass();
        buffer_[used_++] = byte;
    }
    void pass();  // the buffer to the host, or into the held blocks
    void send(const std::uint8_t* bytes, std::size_t count);

    Stream stream_;
    std::string_view lineEnd_;
    std::array<std::uint8_t, 4096> buffer_{};
    std::size_t used_ = 0;
    bool lost_ = false;
    bool held_ = false;
    Block* first_ = nullptr;
    Block* last_ = nullptr;
};

}  // namespace listshow
