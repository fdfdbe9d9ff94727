#pragma once
// The inverse of the substitution that KESTAV0 scrambles its entries with,
// worked out by the compiler from ENCRYPT itself, so that there is no second
// copy of the table to drift from the first. Entry s of UnscrambleTable is
// the byte value that ENCRYPT turns into s.

#include <array>
#include <cstddef>
#include <cstdint>

#include "entrywrite/encrypt.h"

namespace listshow {

using ByteTable = std::array<std::uint8_t, 256>;

namespace derive {

constexpr bool isPermutation(const ByteTable& table) {
    std::array<bool, 256> seen{};
    for (const std::uint8_t b : table) {
        if (seen[b]) return false;
        seen[b] = true;
    }
    return true;
}

constexpr ByteTable inverseOf(const ByteTable& table) {
    ByteTable inverse{};
    for (std::size_t v = 0; v < table.size(); ++v) inverse[table[v]] = static_cast<std::uint8_t>(v);
    return inverse;
}

// ENCRYPT applied to the unscrambled form of every byte gives that byte back.
constexpr bool undoes(const ByteTable& inverse) {
    for (std::size_t s = 0; s < inverse.size(); ++s) {
        std::array<std::uint8_t, entrywrite::EntryTextLength> field{};
        field.fill(inverse[s]);
        entrywrite::ENCRYPT(field.data());
        if (field[0] != s) return false;
    }
    return true;
}

}  // namespace derive

static_assert(derive::isPermutation(entrywrite::scrambledForms()),
              "ENCRYPT must map the 256 byte values onto each other to be undone");

inline constexpr ByteTable UnscrambleTable = derive::inverseOf(entrywrite::scrambledForms());

static_assert(derive::undoes(UnscrambleTable), "the inverse must undo ENCRYPT");

}  // namespace listshow
