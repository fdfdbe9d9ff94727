// ENCRYPT: a fixed byte-for-byte substitution of exactly 63 bytes in place.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include "entrywrite/encrypt.h"
#include "runsupport/text_bytes.h"
#include "scramble_oracle.h"

namespace kestav::testing {
namespace {

using namespace entrywrite;

using runsupport::text::CarriageReturn;
using runsupport::text::EndOfFile;
using runsupport::text::LineFeed;

TEST(Encrypt, EachByteValueGetsTheEntryOfTheScrambleRule) {
    const ByteTable applied = scrambledForms();
    const ByteTable& expected = scrambleTable();
    for (unsigned v = 0; v < 256; ++v) EXPECT_EQ(applied[v], expected[v]) << "byte value " << v;
}

// The entries that docs/file-formats.md shows for the text " hello".
TEST(Encrypt, HelloScramblesAsTheFileFormatsShow) {
    std::array<std::uint8_t, EntryTextLength> field{' ', 'h', 'e', 'l', 'l', 'o'};
    ENCRYPT(field.data());
    EXPECT_EQ((std::vector<std::uint8_t>(field.begin(), field.begin() + 7)),
              (std::vector<std::uint8_t>{0x20, 0x30, 0xCB, 0xD5, 0xD5, 0x3A, 0x00}));
}

TEST(Encrypt, FieldOfEqualBytesGives63CopiesOfOneEntry) {
    for (unsigned v = 0; v < 256; ++v) {
        std::array<std::uint8_t, EntryTextLength> field{};
        field.fill(static_cast<std::uint8_t>(v));
        EXPECT_EQ(ENCRYPT(field.data()), 0);
        EXPECT_EQ(std::count(field.begin(), field.end(), field[0]), 63) << "byte value " << v;
    }
}

TEST(Encrypt, TableIsAPermutationOfAllByteValues) {
    ByteTable table = scrambledForms();
    std::sort(table.begin(), table.end());
    ByteTable all{};
    std::iota(all.begin(), all.end(), std::uint8_t{0});
    EXPECT_EQ(table, all);
}

// Controls and the blank stand for themselves and nothing else maps onto
// them, so a scrambled record gains no line end, no end-of-file byte and no
// trailing blank of its own.
TEST(Encrypt, ControlBytesAndTheBlankStandForThemselves) {
    const ByteTable table = scrambledForms();
    for (unsigned v = 0; v <= 0x20; ++v) EXPECT_EQ(table[v], v) << "byte value " << v;
    for (unsigned v = 0x21; v <= 0xFF; ++v) {
        EXPECT_GE(table[v], 0x21) << "byte value " << v;
        EXPECT_NE(table[v], CarriageReturn);
        EXPECT_NE(table[v], LineFeed);
        EXPECT_NE(table[v], EndOfFile);
    }
}

TEST(Encrypt, ControlBytesInTheMiddleDoNotStopThePass) {
    const ByteTable& table = scrambleTable();
    // Bytes that the table changes, so that a pass that stopped would show.
    std::vector<std::uint8_t> moved;
    for (unsigned v = 0x21; v <= 0x7E; ++v) {
        if (table[v] != v) moved.push_back(static_cast<std::uint8_t>(v));
    }
    ASSERT_GE(moved.size(), 20u);
    std::array<std::uint8_t, EntryTextLength> field{};
    for (std::size_t i = 0; i < field.size(); ++i) field[i] = moved[i % moved.size()];
    field[3] = 0x00;
    field[10] = CarriageReturn;
    field[20] = EndOfFile;
    field[30] = LineFeed;
    field[40] = 0x20;
    const auto plain = field;

    EXPECT_EQ(ENCRYPT(field.data()), 0);

    for (std::size_t i = 0; i < field.size(); ++i) {
        EXPECT_EQ(field[i], table[plain[i]]) << "position " << i;
        if (plain[i] > 0x20) {
            EXPECT_NE(field[i], plain[i]) << "position " << i;
        }
    }
}

TEST(Encrypt, HighBytesAreLookedUpByTheirUnsignedValue) {
    const ByteTable& table = scrambleTable();
    std::array<std::uint8_t, EntryTextLength> field{};
    for (std::size_t i = 0; i < field.size(); ++i)
        field[i] = static_cast<std::uint8_t>(0x80 + 2 * i);
    field[62] = 0xFF;
    const auto plain = field;

    EXPECT_EQ(ENCRYPT(field.data()), 0);

    for (std::size_t i = 0; i < field.size(); ++i) {
        EXPECT_EQ(field[i], table[plain[i]]) << "position " << i;
        // Not the entry of the same value without its high bit.
        EXPECT_NE(field[i], table[plain[i] & 0x7F]) << "position " << i;
    }
}

TEST(Encrypt, TouchesNoByteOutsideThe63) {
    const ByteTable& table = scrambleTable();
    constexpr std::size_t Guard = 16;
    std::vector<std::uint8_t> storage(Guard + EntryTextLength + Guard);
    for (std::size_t i = 0; i < storage.size(); ++i)
        storage[i] = static_cast<std::uint8_t>(0x41 + i * 7);
    const auto before = storage;

    EXPECT_EQ(ENCRYPT(storage.data() + Guard), 0);

    for (std::size_t i = 0; i < Guard; ++i) {
        EXPECT_EQ(storage[i], before[i]) << "guard byte " << i << " before the field";
        const std::size_t after = Guard + EntryTextLength + i;
        EXPECT_EQ(storage[after], before[after]) << "guard byte " << i << " after the field";
    }
    for (std::size_t i = Guard; i < Guard + EntryTextLength; ++i) {
        EXPECT_EQ(storage[i], table[before[i]]) << "field byte " << i - Guard;
    }
}

}  // namespace
}  // namespace kestav::testing
