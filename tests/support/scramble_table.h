#pragma once
// The substitution that ENCRYPT applies, learnt from ENCRYPT itself, and
// its inverse. KESTAV0 never turns a record back; the tests do, to read
// what it wrote.

#include <array>
#include <cstdint>

namespace kestav::testing {

using ByteTable = std::array<std::uint8_t, 256>;

// Entry v is what ENCRYPT makes of the byte value v, read from a field of
// 63 copies of v. Learnt once, at the first call.
const ByteTable& scrambleTable();

// Entry s is the byte value that ENCRYPT turns into s. Only meaningful
// while the scramble table is a permutation, as the tests of ENCRYPT check.
const ByteTable& unscrambleTable();

}  // namespace kestav::testing
