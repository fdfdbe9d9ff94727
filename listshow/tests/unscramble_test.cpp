// The inverse table undoes ENCRYPT as the program runs it: every byte value,
// and whole fields of random bytes, come back as they were.

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "entrywrite/encrypt.h"
#include "scramble_oracle.h"
#include "unscramble.h"

namespace kestav::testing {
namespace {

using namespace listshow;

using Field = std::array<std::uint8_t, entrywrite::EntryTextLength>;

TEST(Unscramble, EveryByteValueComesBack) {
    for (unsigned v = 0; v < 256; ++v) {
        Field field{};
        field.fill(static_cast<std::uint8_t>(v));
        entrywrite::ENCRYPT(field.data());
        EXPECT_EQ(UnscrambleTable[field[0]], v) << "byte value " << v;

        // And the other way round: the unscrambled form scrambles to v.
        field.fill(UnscrambleTable[v]);
        entrywrite::ENCRYPT(field.data());
        EXPECT_EQ(field[0], v) << "scrambled value " << v;
    }
}

// The inverse of the scramble rule, not only of what ENCRYPT does: a wrong
// entry in ENCRYPT's table would pass the round trips above.
TEST(Unscramble, IsTheInverseOfTheScrambleRule) {
    const auto& expected = unscrambleTable();
    for (unsigned s = 0; s < 256; ++s)
        EXPECT_EQ(UnscrambleTable[s], expected[s]) << "scrambled value " << s;
}

TEST(Unscramble, RandomFieldsComeBack) {
    std::mt19937 random(1103u);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 200; ++i) {
        Field field{};
        for (auto& b : field) b = static_cast<std::uint8_t>(byte(random));
        const Field plain = field;
        entrywrite::ENCRYPT(field.data());
        for (auto& b : field) b = UnscrambleTable[b];
        EXPECT_EQ(field, plain);
    }
}

// An entry's padding is NUL after the scramble and must stay NUL, and a
// text's controls stay the controls they were.
TEST(Unscramble, ControlsAndTheBlankStandForThemselves) {
    for (unsigned v = 0; v <= 0x20; ++v) EXPECT_EQ(UnscrambleTable[v], v) << "byte value " << v;
}

}  // namespace
}  // namespace kestav::testing
