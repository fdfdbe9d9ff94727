// The one record the entry writer leaves in the list file: the scrambled
// text after the key, its trailing blanks and controls turned into NUL.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_names.h"
#include "entry_writer_run.h"

namespace kestav::testing {
namespace {

using namespace std::string_literals;

const std::string Text63 = "The quick brown fox jumps over the lazy dog, 0123456789 ABCDEFG";

TEST_F(EntryWriterRun, HelloGivesItsScrambledBytesAndNulPadding) {
    EXPECT_EQ(run(" ABC hello"), 0);

    const auto list = listFile();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 65u);
    EXPECT_EQ((*list)[0], 0x20);  // the blank between key and text is the text's first byte
    const std::string hello = "hello";
    for (std::size_t i = 0; i < hello.size(); ++i) {
        EXPECT_EQ((*list)[1 + i], table[static_cast<std::uint8_t>(hello[i])]) << "text byte " << i;
    }
    EXPECT_NE(Bytes(list->begin() + 1, list->begin() + 6), bytesOf(hello))
        << "the text was not scrambled";
    for (std::size_t i = 6; i < 63; ++i) EXPECT_EQ((*list)[i], 0x00) << "record byte " << i;
    EXPECT_EQ((*list)[63], 0x0D);
    EXPECT_EQ((*list)[64], 0x1A);
    EXPECT_EQ(fake.standardError(), "");
    EXPECT_EQ(standardOutput, "");
    EXPECT_TRUE(nothingHeld(fake));
}

struct EntryCase {
    const char* label;
    std::string tail;
    std::string listFile;
    std::string kept;  // the text without its trailing blanks and controls
};

// Test names and failure messages show the case by its label.
void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.label; }

class EntryRecord : public EntryWriterRun, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryRecord, HoldsTheScrambledTextWithoutItsTrailingBlanks) {
    const EntryCase& c = GetParam();

    EXPECT_EQ(run(c.tail), 0);

    EXPECT_EQ(listFile(c.listFile), entryFileOf(recordOf(c.kept)));
    EXPECT_EQ(fake.standardError(), "");
    EXPECT_EQ(standardOutput, "");
    EXPECT_TRUE(nothingHeld(fake));
}

const EntryCase EntryCases[] = {
    {"EmptyText", " ABC", ListFileABC, ""},
    // A short tail leaves NUL key bytes, which end the name: no kind option, text lines.
    {"ThreeByteTail", " AB", "C:kestavl.ab.", ""},
    {"TwoByteTail", " A", "C:kestavl.a.", ""},
    {"EmptyTail", "", "C:kestavl.", ""},
    {"Full63Bytes", " ABC" + Text63, ListFileABC, Text63},
    {"MoreThan63Bytes", " ABC" + Text63 + " and more", ListFileABC, Text63},
    {"Full63EndingInABlank", " ABC" + Text63.substr(0, 62) + " ", ListFileABC,
     Text63.substr(0, 62)},
    {"BlanksInsideAndAtTheEnd", " ABC a b  c   ", ListFileABC, " a b  c"},
    {"OnlyBlanks", " ABC" + std::string(40, ' '), ListFileABC, ""},
    {"TabsInsideAndAtTheEnd", " ABC a\tb\t", ListFileABC, " a\tb"},
    // Written in full: a text-line file would put a TAB for the two blanks.
    {"BlanksEndingAGroupOfEight", " ABCabcdef  ghijklmn", ListFileABC, "abcdef  ghijklmn"},
    {"HighBytesInTheText", " ABC caf\xE9 \xFF!", ListFileABC, " caf\xE9 \xFF!"},
    {"LowerCaseKey", " xyz hi", "C:kestavl.xyz", " hi"},
    {"KeyOfOtherNameCharacters", " x$9 hi", "C:kestavl.x$9", " hi"},
    // 0x81 cannot be part of a name: the extension ends before it, the option is not seen.
    {"KeyWithAByteOutsideNames",
     " \x81"
     "BC hi",
     "C:kestavl.", " hi"},
};

INSTANTIATE_TEST_SUITE_P(Texts, EntryRecord, ::testing::ValuesIn(EntryCases), ByLabel{});

// The trim compares unsigned values: a scrambled last byte of 0x80 or more
// is text, not a control.
TEST_F(EntryWriterRun, ScrambledHighByteAtTheEndIsKept) {
    std::string last;
    for (unsigned v = 0x21; v <= 0x7E && last.empty(); ++v) {
        if (table[v] >= 0x80) last = std::string(1, static_cast<char>(v));
    }
    ASSERT_FALSE(last.empty()) << "no printable byte scrambles to 0x80 or more";

    EXPECT_EQ(run(" ABC hi" + last), 0);

    EXPECT_EQ(listFile(), entryFileOf(recordOf(" hi" + last)));
}

TEST_F(EntryWriterRun, ReplacesWhatTheListFileHeld) {
    Bytes earlier = bytesOf("C:\\PICS\\CAT.GIF");
    earlier.resize(200, 0);
    fake.addFile(ListFileABC, earlier);

    EXPECT_EQ(run(" ABC hello"), 0);

    EXPECT_EQ(listFile(), entryFileOf(recordOf(" hello")));
    EXPECT_TRUE(nothingHeld(fake));
}

// With a blank in the key the name has no kind option, so the record is
// written as a text line: the blanks that end its first 8 bytes become a TAB.
TEST_F(EntryWriterRun, BlankInTheKeyWritesATextLine) {
    const Bytes record = recordOf("abcdef  ghijklmn");
    for (const std::uint8_t b : record) {
        ASSERT_TRUE(b != '\'' && b != '"') << "a quote in the record would keep the blanks";
    }

    EXPECT_EQ(run(" A Babcdef  ghijklmn"), 0);

    Bytes expected(record.begin(), record.begin() + 6);
    expected.push_back(0x09);
    expected.insert(expected.end(), record.begin() + 8, record.end());
    expected.insert(expected.end(), {0x0D, 0x1A});
    EXPECT_EQ(listFile("C:kestavl.a"), expected);
    EXPECT_EQ(listFile(ListFileABC), std::nullopt);
}

}  // namespace
}  // namespace kestav::testing
