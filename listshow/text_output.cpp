#include "text_output.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "runsupport/run_frame.h"
#include "runsupport/text_bytes.h"

namespace listshow {
namespace {

bool printable(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

}  // namespace

TextOutput::TextOutput(Stream stream) : stream_(stream), lineEnd_(runsupport::ConsoleLineEnd()) {}

void TextOutput::put(std::uint8_t byte) {
    if (byte == runsupport::text::LineFeed) {
        for (const char c : lineEnd_) putByte(static_cast<std::uint8_t>(c));
        return;
    }
    putByte(byte);
}

void TextOutput::put(std::string_view text) {
    for (const char c : text) put(static_cast<std::uint8_t>(c));
}

void TextOutput::putNumber(std::uint32_t value) {
    // Ten digits hold the largest value, 4294967295, so to_chars cannot run out of room.
    std::array<char, 10> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    put(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

void TextOutput::putShown(std::span<const std::uint8_t> bytes) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[i];
        const bool escapesOthers =
            byte == runsupport::text::Backslash && i + 1 < bytes.size() && bytes[i + 1] == 'x';
        if (printable(byte) && !escapesOthers) {
            putByte(byte);
            continue;
        }
        put("\\x");
        putByte(static_cast<std::uint8_t>(Hex[byte >> 4]));
        putByte(static_cast<std::uint8_t>(Hex[byte & 0xF]));
    }
}

void TextOutput::send(const std::uint8_t* bytes, std::size_t count) {
    if (stream_ == Stream::Output) {
        // The write stands left of the ||, so it is still made after an earlier loss, and lost_
        // once set stays set.
        lost_ = !runsupport::WriteStandardOutput({bytes, count}) || lost_;
    } else {
        runsupport::WriteStandardError({bytes, count});
    }
}

void TextOutput::pass() {
    if (!held_) {
        if (used_ != 0) send(buffer_.data(), used_);
        used_ = 0;
        return;
    }
    std::size_t at = 0;
    while (at < used_) {
        if (last_ == nullptr || last_->used == Block::Capacity) {
            void* memory = runsupport::GetMemory(sizeof(Block));
            if (memory == nullptr)
                runsupport::FatalError(runsupport::message::InsufficientMemory, {});
            // Without parentheses after Block, its byte array stays uninitialised, which saves
            // clearing 60 KB; only the first `used` bytes may be read.
            Block* block = new (memory) Block;
            (last_ == nullptr ? first_ : last_->next) = block;
            last_ = block;
        }
        const std::size_t n = std::min(used_ - at, Block::Capacity - last_->used);
        std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(at), n,
                    last_->bytes.begin() + static_cast<std::ptrdiff_t>(last_->used));
        last_->used += n;
        at += n;
    }
    used_ = 0;
}

void TextOutput::discard() {
    while (first_ != nullptr) {
        // The link is read before its block is freed.
        Block* next = first_->next;
        first_->~Block();
        runsupport::FreeMemory(first_);
        first_ = next;
    }
    last_ = nullptr;
    used_ = 0;
}

bool TextOutput::flush() {
    if (held_) {
        held_ = false;
        for (const Block* block = first_; block != nullptr; block = block->next) {
            send(block->bytes.data(), block->used);
        }
        // discard zeroes used_ but leaves the buffer's bytes alone, so restoring the count lets
        // pass send the newest text after the blocks.
        const std::size_t pending = used_;
        used_ = 0;
        discard();
        used_ = pending;
    }
    pass();
    return !lost_;
}

}  // namespace listshow
