/*
 * Finds where two runs of bytes part and shows a short hex window from each at that offset, so the
 * message stays short however long the runs are.
 */
#include "bytes.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace kestav::testing {
namespace {

std::string hexAround(const Bytes& bytes, std::size_t at) {
    // Offsets are unsigned, so an `at` below 8 starts the window at 0 instead of wrapping.
    const std::size_t from = at < 8 ? 0 : at - 8;
    const std::size_t to = std::min(bytes.size(), at + 8);
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
        char cell[8];
        std::snprintf(cell, sizeof cell, i == at ? "[%02X]" : " %02X ", bytes[i]);
        text += cell;
    }
    return text.empty() ? "(nothing)" : text;
}

}  // namespace

::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected) {
    const auto parted =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    // Both ends must be reached: if one run is a prefix of the other, `at` is the shorter one's
    // size and its window has no bracketed byte.
    if (parted.first == actual.end() && parted.second == expected.end()) {
        return ::testing::AssertionSuccess();
    }
    const auto at = static_cast<std::size_t>(parted.first - actual.begin());
    return ::testing::AssertionFailure() << "actual " << actual.size() << " bytes, expected "
                                         << expected.size() << " bytes; first difference at offset "
                                         << at << "\n  actual:   " << hexAround(actual, at)
                                         << "\n  expected: " << hexAround(expected, at);
}

}  // namespace kestav::testing
