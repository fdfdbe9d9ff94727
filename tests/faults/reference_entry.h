#pragma once
// A second, independent reading of the record the entry writer must write
// for a command tail, and of the key both programs take from it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestav::testing {

inline constexpr std::size_t TailLimit = 127;
inline constexpr std::size_t EntryLength = 63;

using ScrambleTable = std::array<std::uint8_t, 256>;

// Tail byte k, counted from 1, of the tail as the program receives it:
// NUL where the tail, cut to 127 bytes, does not reach.
inline std::uint8_t tailByte(const std::string& tail, std::size_t k) {
    return k <= tail.size() && k <= TailLimit ? static_cast<std::uint8_t>(tail[k - 1]) : 0;
}

inline std::array<std::uint8_t, 3> keyOf(const std::string& tail) {
    return {tailByte(tail, 2), tailByte(tail, 3), tailByte(tail, 4)};
}

// Tail bytes 5 to 67, each replaced by its scrambled form; the trailing
// run of scrambled bytes of 0x20 or less becomes NUL.
inline std::vector<std::uint8_t> entryRecord(const std::string& tail, const ScrambleTable& table) {
    std::vector<std::uint8_t> record(EntryLength);
    for (std::size_t i = 0; i < EntryLength; ++i) record[i] = table[tailByte(tail, 5 + i)];
    for (std::size_t i = EntryLength; i > 0 && record[i - 1] <= 0x20; --i) record[i - 1] = 0;
    return record;
}

}  // namespace kestav::testing
