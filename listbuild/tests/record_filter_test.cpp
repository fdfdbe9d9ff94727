// Which scan records reach the list file, and the two records written for
// each of them.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_names.h"
#include "list_builder_run.h"
#include "list_file_oracle.h"

namespace kestav::testing {
namespace {

using namespace std::string_literals;

TEST_F(ListBuilderRun, CatGifGivesItsPathRecordAndNameRecord) {
    fake.addFile(ScanFileABC, scanRecord("C:\\PICS\\CAT.GIF"));

    EXPECT_EQ(run(" ABC"), 1);

    Bytes expected = bytesOf("C:\\PICS\\CAT.GIF");
    expected.insert(expected.end(), 51, 0x00);
    expected.insert(expected.end(), {0x0D, 0x0A});
    const Bytes name = bytesOf("CAT.GIF");
    expected.insert(expected.end(), name.begin(), name.end());
    expected.insert(expected.end(), 59, 0x00);
    expected.insert(expected.end(), {0x0D, 0x1A});
    ASSERT_EQ(expected.size(), 136u);
    EXPECT_EQ(listFile(), expected);
    EXPECT_EQ(fake.standardError(), "");
    EXPECT_EQ(standardOutput, "");
    EXPECT_TRUE(nothingHeld(fake));
}

// The records of a case form one scan file in the order given, so a case can also test what a
// record's place or its neighbours change.
struct FilterCase {
    const char* label;
    std::vector<Bytes> records;
    std::vector<ListPair> listed;  // none: no list file is written
    // In each case this is the number of pairs in `listed`.
    std::uint8_t status;
};

// Test names and failure messages show the case by its label.
void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.label; }

class RecordFilter : public ListBuilderRun, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(RecordFilter, WritesAPairForEveryUpperCaseGifPath) {
    const FilterCase& c = GetParam();
    fake.addFile(ScanFileABC, scanFile(c.records));

    EXPECT_EQ(run(" ABC"), c.status);

    if (c.listed.empty()) {
        EXPECT_EQ(listFile(), std::nullopt);
    } else {
        EXPECT_EQ(listFile(), listFileOf(c.listed));
    }
    EXPECT_EQ(fake.standardError(), "");
    EXPECT_EQ(standardOutput, "");
    EXPECT_TRUE(nothingHeld(fake));
}

// 66 path bytes without a NUL: a directory and a 55-letter name ending in ".GIF".
const std::string FullWidthPath = "C:\\DIR\\" + std::string(55, 'N') + ".GIF";
// The path fills its field (7 + 55 + 4 = 66), while the name has 59 bytes and is padded with 7
// NULs.
const std::string FullWidthName = std::string(55, 'N') + ".GIF";

// A path matches when its last four bytes are exactly ".GIF", and it ends at the first NUL or
// after 66 bytes. In GifEndingAfterByte66 the extension starts at offset 63, so its F falls
// outside the field and the path ends in ".GI". In the two cases with DOG.GIF, 11 bytes and 55
// fillers put the second path right at offset 66. A short last record counts only if a NUL ends
// its path: "C:\B.GIF" cut off without one is dropped.
const FilterCase FilterCases[] = {
    {"DotInDirectory", {scanRecord("C:\\A.B\\CAT.GIF")}, {{"C:\\A.B\\CAT.GIF", "CAT.GIF"}}, 1},
    {"NoBackslash", {scanRecord("CAT.GIF")}, {{"CAT.GIF", "CAT.GIF"}}, 1},
    {"DriveWithoutBackslash", {scanRecord("C:CAT.GIF")}, {{"C:CAT.GIF", "C:CAT.GIF"}}, 1},
    {"ExactlyDotGif", {scanRecord(".GIF")}, {{".GIF", ".GIF"}}, 1},
    {"BackslashFirst", {scanRecord("\\CAT.GIF")}, {{"\\CAT.GIF", "CAT.GIF"}}, 1},
    {"NothingBetweenBackslashAndDot",
     {scanRecord("C:\\PICS\\.GIF")},
     {{"C:\\PICS\\.GIF", ".GIF"}},
     1},
    {"BlanksInsideThePath",
     {scanRecord("C:\\MY PICS\\A B.GIF")},
     {{"C:\\MY PICS\\A B.GIF", "A B.GIF"}},
     1},
    {"LineEndBytesAreData",
     {scanRecord("C:\\A\r\nB\x1A.GIF")},
     {{"C:\\A\r\nB\x1A.GIF", "A\r\nB\x1A.GIF"}},
     1},

    {"LowerCaseExtension", {scanRecord("C:\\CAT.gif")}, {}, 0},
    {"MixedCaseExtension", {scanRecord("C:\\CAT.Gif")}, {}, 0},
    {"BlankAfterExtension", {scanRecord("C:\\CAT.GIF ")}, {}, 0},
    {"LastByteDiffers", {scanRecord("C:\\CAT.GIf")}, {}, 0},
    {"ThirdLastByteDiffers", {scanRecord("C:\\CAT.GiF")}, {}, 0},
    {"SecondByteDiffers", {scanRecord("C:\\CAT.gIF")}, {}, 0},
    {"NoFullStop", {scanRecord("C:\\CATxGIF")}, {}, 0},
    {"LongerExtension", {scanRecord("C:\\CAT.GIFF")}, {}, 0},
    {"ThreeBytes", {scanRecord("GIF")}, {}, 0},
    {"OneByte", {scanRecord("F")}, {}, 0},
    {"EmptyPath", {scanRecord("")}, {}, 0},

    {"NoNulInTheWholeRecord", {rawRecord(FullWidthPath, 'Q')}, {{FullWidthPath, FullWidthName}}, 1},
    {"NulRightAfterByte66", {rawRecord(FullWidthPath, 0x00)}, {{FullWidthPath, FullWidthName}}, 1},
    {"GifEndingAfterByte66", {scanRecord("C:\\" + std::string(60, 'A') + ".GIF")}, {}, 0},
    {"NulAfterByte66DoesNotEndThePath", {rawRecord(std::string(66, 'A') + ".GIF\0"s)}, {}, 0},
    {"GifAfterByte66IsNotLookedAt",
     {rawRecord("C:\\CAT.JPG\0"s + std::string(55, 'Q') + "\\DOG.GIF\0"s)},
     {},
     0},
    {"MatchWithAnotherPathAfterByte66",
     {rawRecord("C:\\CAT.GIF\0"s + std::string(55, 'Q') + "\\DOG.GIF\0"s)},
     {{"C:\\CAT.GIF", "CAT.GIF"}},
     1},

    {"ShortLastRecordWithNul",
     {scanRecord("C:\\A.GIF"), bytesOf("C:\\B\\B.GIF\0junk"s)},
     {{"C:\\A.GIF", "A.GIF"}, {"C:\\B\\B.GIF", "B.GIF"}},
     2},
    {"ShortLastRecordWithoutNul",
     {scanRecord("C:\\A.GIF"), bytesOf("C:\\B.GIF")},
     {{"C:\\A.GIF", "A.GIF"}},
     1},
    {"OnlyAShortRecord", {bytesOf("CAT.GIF\0"s)}, {{"CAT.GIF", "CAT.GIF"}}, 1},

    {"DuplicatesKeptInOrder",
     {scanRecord("C:\\A.GIF"), scanRecord("C:\\B\\B.GIF"), scanRecord("C:\\A.GIF")},
     {{"C:\\A.GIF", "A.GIF"}, {"C:\\B\\B.GIF", "B.GIF"}, {"C:\\A.GIF", "A.GIF"}},
     3},
    {"OthersBetweenMatches",
     {scanRecord("C:\\X.JPG"), scanRecord("C:\\Y.GIF"), scanRecord(""), scanRecord("C:\\Z.gif"),
      scanRecord("C:\\W\\V.GIF"), scanRecord("C:\\U.GIF ")},
     {{"C:\\Y.GIF", "Y.GIF"}, {"C:\\W\\V.GIF", "V.GIF"}},
     2},
};

// The labels become parts of the test names, so they must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(ScanRecords, RecordFilter, ::testing::ValuesIn(FilterCases), ByLabel{});

}  // namespace
}  // namespace kestav::testing
