#pragma once
// What ENCRYPT must make of each byte value, and the inverse, computed here
// from the rule the scramble follows and not from the program, so that a
// wrong entry in the program's table fails the tests that expect these.
//
// The rule: 0x00 to 0x20 (the controls and the blank) stand for
// themselves; 0x21 to 0xFF, numbered 0 to 222 from 0x21, are permuted by
// n -> (41 + 97 n) mod 223. 97 is prime to 223, so each of them stands for
// exactly one other. The entries of "hello" are 30 CB D5 D5 3A.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestav::testing {

using ByteTable = std::array<std::uint8_t, 256>;

// Entry v is the scrambled form of the byte value v.
constexpr ByteTable scrambleTableOfRule() {
    constexpr unsigned FirstMoved = 0x21;
    constexpr unsigned Moved = 256 - FirstMoved;  // 223 values
    constexpr unsigned Offset = 41;
    constexpr unsigned Factor = 97;
    ByteTable table{};
    for (unsigned v = 0; v < 256; ++v) {
        table[v] = static_cast<std::uint8_t>(
            v < FirstMoved ? v : FirstMoved + (Offset + Factor * (v - FirstMoved)) % Moved);
    }
    return table;
}

inline const ByteTable& scrambleTable() {
    static constexpr ByteTable table = scrambleTableOfRule();
    return table;
}

// Entry s is the byte value whose scrambled form is s.
inline const ByteTable& unscrambleTable() {
    static const ByteTable table = [] {
        ByteTable inverse{};
        const ByteTable& scramble = scrambleTable();
        for (std::size_t v = 0; v < scramble.size(); ++v)
            inverse[scramble[v]] = static_cast<std::uint8_t>(v);
        return inverse;
    }();
    return table;
}

}  // namespace kestav::testing
