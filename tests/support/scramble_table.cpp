/*
 * Fills both tables by running ENCRYPT on all 256 byte values at the first call and keeps them in
 * function-local statics. Later calls only return a reference, and asking for the inverse first
 * fills the forward table on the way.
 */
#include "scramble_table.h"

#include <cstddef>

#include "entrywrite/encrypt.h"

namespace kestav::testing {

const ByteTable& scrambleTable() {
    static const ByteTable table = [] {
        ByteTable learnt{};
        for (std::size_t v = 0; v < learnt.size(); ++v) {
            // ENCRYPT receives only a pointer, so a whole field is supplied.
            std::array<std::uint8_t, entrywrite::EntryTextLength> field{};
            field.fill(static_cast<std::uint8_t>(v));
            entrywrite::ENCRYPT(field.data());
            learnt[v] = field[0];
        }
        return learnt;
    }();
    return table;
}

const ByteTable& unscrambleTable() {
    static const ByteTable table = [] {
        const ByteTable& scramble = scrambleTable();
        ByteTable inverse{};
        for (std::size_t v = 0; v < scramble.size(); ++v)
            inverse[scramble[v]] = static_cast<std::uint8_t>(v);
        return inverse;
    }();
    return table;
}

}  // namespace kestav::testing
