#pragma once
// Runs of bytes as the tests build them, and a comparison that shows where
// two runs part.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace kestav::testing {

using Bytes = std::vector<std::uint8_t>;

// The bytes of `text`; a literal that holds NUL bytes must be a
// std::string_view ("..."sv) or a std::string ("..."s) to keep them.
inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The bytes of a fixed-width field.
template <std::size_t N>
Bytes bytesOf(const std::array<std::uint8_t, N>& field) {
    return Bytes(field.begin(), field.end());
}

// The parts one after the other.
inline Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Success when the two runs are equal; otherwise the sizes, the offset of
// the first difference and the bytes around it in hex, so that a failure
// on a file of megabytes stays readable.
::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected);

}  // namespace kestav::testing
