// The oracles against the examples that docs/file-formats.md shows, so that
// a slip in an oracle does not become what every test expects.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "case_names.h"
#include "list_file_oracle.h"
#include "scramble_oracle.h"

namespace kestav::testing {
namespace {

using namespace std::string_literals;

Bytes nul(std::size_t count) { return Bytes(count, 0); }

TEST(ScrambleOracle, IsAPermutationThatKeepsTheControlsAndTheBlank) {
    const ByteTable& table = scrambleTable();
    const ByteTable& inverse = unscrambleTable();
    for (unsigned v = 0; v < 256; ++v) {
        EXPECT_EQ(inverse[table[v]], v) << "byte value " << v;
        EXPECT_EQ(v <= 0x20, table[v] <= 0x20) << "byte value " << v;
    }
    for (unsigned v = 0; v <= 0x20; ++v) EXPECT_EQ(table[v], v);
}

struct Example {
    const char* label;
    Bytes actual;
    Bytes documented;
};
void PrintTo(const Example& e, std::ostream* out) { *out << e.label; }

class DocumentedExample : public ::testing::TestWithParam<Example> {};

TEST_P(DocumentedExample, IsWhatTheOracleGives) {
    EXPECT_TRUE(sameBytes(GetParam().actual, GetParam().documented));
}

const Bytes CatGifPair = joined({bytesOf("C:\\PICS\\CAT.GIF"), nul(66 - 15), bytesOf("\r\n"),
                                 bytesOf("CAT.GIF"), nul(66 - 7), bytesOf("\r\x1A")});

INSTANTIATE_TEST_SUITE_P(
    FileFormats, DocumentedExample,
    ::testing::Values(
        // `KESTAV0 XYZ hello`: a blank, hello scrambled, NUL to 63, CR, 0x1A.
        Example{"EntryOfHello", entryFileFor(" XYZ hello"),
                joined({{0x20, 0x30, 0xCB, 0xD5, 0xD5, 0x3A}, nul(57), {0x0D, 0x1A}})},
        Example{"ListOfOnePair", listFileOf({{"C:\\PICS\\CAT.GIF", "CAT.GIF"}}), CatGifPair},
        Example{"ListOfTheScanOfOnePath",
                listFileFor(scanFile({scanRecord("C:\\PICS\\CAT.GIF"), scanRecord("C:\\A.TXT")})),
                CatGifPair},
        // Kind t: the trailing blanks of a group of 8 that ends in two become a TAB.
        Example{"TextLineOfKindT", listFileBytes('t', {bytesOf("abcdef  ghijklmn  ")}),
                bytesOf("abcdef\tghijklmn\r\x1A")},
        Example{"FixedRecordsOfKindB", listFileBytes('b', {bytesOf("ab "), bytesOf("cd")}),
                bytesOf("ab cd")}),
    ByLabel{});

// The example of the file formats: four matches, 544 bytes, each record 68
// bytes after the one before it.
TEST(ListOracle, TheExampleListHasItsDocumentedLayout) {
    const Bytes list = listFileOf({{"C:\\PICS\\CAT.GIF", "CAT.GIF"},
                                   {"C:\\PICS\\HOLIDAY\\BEACH.GIF", "BEACH.GIF"},
                                   {"C:\\DOCS\\LOGO.GIF", "LOGO.GIF"},
                                   {"C:LOGO.GIF", "C:LOGO.GIF"}});
    ASSERT_EQ(list.size(), 544u);
    EXPECT_EQ(Bytes(list.begin() + 0x1DA, list.begin() + 0x1E8), bytesOf("\r\nC:LOGO.GIF\0\0"s));
    EXPECT_EQ(Bytes(list.end() - 2, list.end()), bytesOf("\r\x1A"));
}

}  // namespace
}  // namespace kestav::testing
