#pragma once

#include <cstddef>
#include <cstdint>

namespace entrywrite {

inline constexpr std::size_t EntryTextLength = 63;

// Replaces the 63 bytes at `field` by their scrambled forms, in place, and
// returns 0. Bytes after the 63rd are neither read nor written.
std::int32_t ENCRYPT(std::uint8_t* field);

}  // namespace entrywrite
