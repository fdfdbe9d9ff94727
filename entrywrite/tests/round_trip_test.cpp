// A scrambled record can be turned back into its text: the substitution
// is a permutation, and the trim removes only what the text itself had
// at its end.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "entry_writer_run.h"
#include "entrywrite/encrypt.h"
#include "scramble_oracle.h"

namespace kestav::testing {
namespace {

using namespace entrywrite;

using Field = std::array<std::uint8_t, EntryTextLength>;

// The text as it can be read back: its first 63 bytes, without its
// trailing run of bytes up to 0x20, then NUL bytes.
Field readableText(const std::string& text) {
    Field field{};
    std::size_t n = std::min(text.size(), EntryTextLength);
    while (n > 0 && static_cast<std::uint8_t>(text[n - 1]) <= 0x20) --n;
    std::copy_n(text.begin(), n, field.begin());
    return field;
}

std::vector<std::string> textsToTry() {
    std::vector<std::string> texts = {
        "",
        "hello",
        " hello",
        "  two leading blanks",
        "blanks   inside   and at the end     ",
        "a",
        " ",
        "\t tab and blank at the end \t",
        "x                                                              y",
        std::string(63, '~'),
        std::string(62, 'z') + " ",
        std::string(70, 'w'),
        "\xC3\xA9t\xC3\xA9 \xFF\x80\xFE ",
    };
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<int> length(0, 70);
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> blanks(0, 5);
    for (int i = 0; i < 300; ++i) {
        std::string text;
        const int n = length(random);
        for (int j = 0; j < n; ++j) text.push_back(static_cast<char>(byte(random)));
        text.append(static_cast<std::size_t>(blanks(random)), ' ');
        texts.push_back(text);
    }
    return texts;
}

TEST(ScrambleRoundTrip, InverseTableUndoesEncrypt) {
    const ByteTable& inverse = unscrambleTable();
    std::mt19937 random(7u);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 200; ++i) {
        Field field{};
        for (auto& b : field) b = static_cast<std::uint8_t>(byte(random));
        const Field plain = field;
        ENCRYPT(field.data());
        for (auto& b : field) b = inverse[b];
        EXPECT_EQ(field, plain);
    }
}

// Each text goes through the entry writer; its record, turned back, is the
// text up to its trailing blanks and controls.
TEST_F(EntryWriterRun, RecordTurnsBackIntoItsText) {
    const ByteTable& inverse = unscrambleTable();
    for (const std::string& text : textsToTry()) {
        SCOPED_TRACE(::testing::PrintToString(text));
        ASSERT_EQ(run(" KEY" + text), 0);

        const auto list = listFile("C:kestavl.key");
        ASSERT_TRUE(list.has_value());
        ASSERT_EQ(list->size(), EntryTextLength + 2);
        EXPECT_EQ((*list)[EntryTextLength], 0x0D);
        EXPECT_EQ((*list)[EntryTextLength + 1], 0x1A);
        Field readBack{};
        for (std::size_t i = 0; i < EntryTextLength; ++i) readBack[i] = inverse[(*list)[i]];
        EXPECT_EQ(readBack, readableText(text));
    }
}

}  // namespace
}  // namespace kestav::testing
