#pragma once
// The substitution that ENCRYPT applies, learnt from ENCRYPT itself, and
// its inverse. The program never turns a record back; only the tests do.

#include <array>
#include <cstddef>
#include <cstdint>

#include "encrypt.h"

namespace entrywrite::testing {

using Table = std::array<std::uint8_t, 256>;

// Entry v is what ENCRYPT makes of the byte value v (read from a field of
// 63 copies of v).
inline Table learnScrambleTable() {
    Table table{};
    for (std::size_t v = 0; v < table.size(); ++v) {
        std::array<std::uint8_t, EntryTextLength> field{};
        field.fill(static_cast<std::uint8_t>(v));
        ENCRYPT(field.data());
        table[v] = field[0];
    }
    return table;
}

// Only meaningful for a table that is a permutation.
inline Table inverseOf(const Table& table) {
    Table inverse{};
    for (std::size_t v = 0; v < table.size(); ++v) inverse[table[v]] = static_cast<std::uint8_t>(v);
    return inverse;
}

}  // namespace entrywrite::testing
