// Reading: fixed records of kind b and text lines of kinds t, n and u, each
// delivered into the record area and filled up with blanks, then the end of
// the file.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos_names.h"
#include "test_support.h"

namespace kestav::testing {
namespace {

using namespace std::literals;
using runsupport::CloseOption;
using runsupport::OpenMode;

// Checks what read puts into the record area, and with which status, for files of fixed records
// and of text lines. Each row of the main table holds the bytes of a file and the records expected
// from it; the test puts the file on the fake host, opens it, reads every record, reads twice past
// the end and closes it. Two more tests use files larger than one buffer, where records and lines
// run from one buffer into the next. Reading is sequential, so one record of the wrong length also
// spoils those after it.
struct Delivered {
    Bytes data;  // the record area holds this, then blanks to the record size
    // "04" marks a record that was delivered but is too short; the read still succeeds with
    // indicator 0.
    const char* status;
};

struct ReadCase {
    const char* label;
    std::string_view name;
    const char* path;
    std::size_t recordSize;
    // The shortest record the declaration allows. It decides when a line of kind u counts as
    // short: with 4, "ABC" gives "04" and "ABCD" gives "00".
    std::size_t minimumLength;
    Bytes file;
    // An empty list means that the very first read must report the end.
    std::vector<Delivered> records;  // then "10", then "46"
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.label; }

using RecordReadTest = DeclaredCaseTest<ReadCase>;

TEST_P(RecordReadTest, DeliversRecords) {
    const ReadCase& c = row();
    fake.addFile(c.path, c.file);
    DeclaredFile f(declaration(), c.name, c.recordSize, c.minimumLength);
    f.area.assign(c.recordSize, '#');
    f.file.open(OpenMode::Input);
    ASSERT_TRUE(outcome(f.file, "00", 0));
    for (std::size_t k = 0; k < c.records.size(); ++k) {
        SCOPED_TRACE("record " + std::to_string(k));
        f.file.read();
        EXPECT_TRUE(outcome(f.file, c.records[k].status, 0));
        EXPECT_EQ(f.area, padded(c.records[k].data, c.recordSize));
    }
    const Bytes last = f.area;
    f.file.read();
    EXPECT_TRUE(outcome(f.file, "10", 0x3031));
    EXPECT_EQ(f.area, last);
    f.file.read();
    EXPECT_TRUE(outcome(f.file, "46", 0x3634));
    EXPECT_EQ(f.area, last);
    f.file.close(CloseOption::Close);
    EXPECT_TRUE(outcome(f.file, "00", 0));
    EXPECT_TRUE(nothingHeld(fake, baselineBlocks));
}

const Bytes RecordA = repeated('a', 129);
const Bytes RecordB = repeated('b', 129);
// Bytes that a text file would treat as line and file ends.
const Bytes ControlBytes = padded(bytesOf("\r\n\x1A\0\r\x1A\n\0"sv), 129);

// The short records follow from the sizes: 200 bytes give 129 and a rest of 71, and 250 bytes at
// length 100 leave 50. TAB fills up to the next multiple of 8, so "AB", TAB, "C" puts C at column
// 8, counted from 0. With 10 columns, "ABCDEFGH", TAB, "X" keeps two blanks of the TAB and loses
// the X. A CR ends a line and takes a following LF or form feed with it; either of them without a
// CR before it is data.
std::vector<ReadCase> readCases() {
    const std::string_view scan = "FLISTABC.WRK[B]";
    const char* scanPath = ScanFileABC;
    const char* textPath = "C:list.txt";
    // Some literals are split after \x1A because a hex escape takes in every hex digit that
    // follows; "\x1AB" in one piece would not be 1Ah and B.
    return {
        {"KindBTwoRecords",
         scan,
         scanPath,
         129,
         129,
         joined({RecordA, RecordB}),
         {{RecordA, "00"}, {RecordB, "00"}}},
        {"KindBShortLastRecord",
         scan,
         scanPath,
         129,
         129,
         repeated('s', 200),
         {{repeated('s', 129), "00"}, {repeated('s', 71), "04"}}},
        {"KindBEmptyFile", scan, scanPath, 129, 129, {}, {}},
        {"KindBControlBytesAreData",
         scan,
         scanPath,
         129,
         129,
         joined({ControlBytes, RecordA}),
         {{ControlBytes, "00"}, {RecordA, "00"}}},
        {"KindBRecordLengthFromName",
         "FLIST.WRK[B100]",
         "C:flist.wrk",
         129,
         100,
         repeated('r', 250),
         {{repeated('r', 100), "00"}, {repeated('r', 100), "00"}, {repeated('r', 50), "04"}}},
        // Kind t.
        {"TabExpanded",
         "LIST.TXT[T]",
         textPath,
         20,
         20,
         bytesOf("AB\tC\r\n"),
         {{bytesOf("AB      C"), "00"}}},
        {"TabsAtEveryColumn",
         "LIST.TXT[T]",
         textPath,
         20,
         20,
         bytesOf("\tA\t\tB\r\n"),
         {{bytesOf("        A               B"sv.substr(0, 20)), "00"}}},
        {"TabStopsAtRecordLength",
         "LIST.TXT[T]",
         textPath,
         10,
         10,
         bytesOf("ABCDEFGH\tX\r\n"),
         {{bytesOf("ABCDEFGH  "), "00"}}},
        {"LoneLineFeedIsData",
         "LIST.TXT[T]",
         textPath,
         20,
         20,
         bytesOf("A\nB\r\nC\r\n"),
         {{bytesOf("A\nB"), "00"}, {bytesOf("C"), "00"}}},
        {"LongLineCut",
         "LIST.TXT[T]",
         textPath,
         10,
         10,
         bytesOf("ABCDEFGHIJKLMNO\r\nXYZ\r\n"),
         {{bytesOf("ABCDEFGHIJ"), "00"}, {bytesOf("XYZ"), "00"}}},
        {"LastLineWithoutEnd",
         "LIST.TXT[T]",
         textPath,
         20,
         20,
         bytesOf("A\r\nB"),
         {{bytesOf("A"), "00"}, {bytesOf("B"), "00"}}},
        {"EndByteEndsFile",
         "LIST.TXT[T]",
         textPath,
         20,
         20,
         bytesOf("A\r\n\x1A"
                 "B\r\n"),
         {{bytesOf("A"), "00"}}},
        {"EndByteInsideLine",
         "LIST.TXT[T]",
         textPath,
         20,
         20,
         bytesOf("AB\x1A"
                 "CD\r\n"),
         {{bytesOf("AB"), "00"}}},
        {"CarriageReturnThenFormFeed",
         "LIST.TXT[T]",
         textPath,
         20,
         20,
         bytesOf("A\r\fB\r"),
         {{bytesOf("A"), "00"}, {bytesOf("B"), "00"}}},
        {"CarriageReturnAlone",
         "LIST.TXT[T]",
         textPath,
         20,
         20,
         bytesOf("A\rB"),
         {{bytesOf("A"), "00"}, {bytesOf("B"), "00"}}},
        {"EmptyLines",
         "LIST.TXT[T]",
         textPath,
         20,
         20,
         bytesOf("\r\n\r\nA\r\n"),
         {{{}, "00"}, {{}, "00"}, {bytesOf("A"), "00"}}},
        {"NulAndFormFeedAreData",
         "LIST.TXT[T]",
         textPath,
         20,
         20,
         bytesOf("\fA\0B\r\n"sv),
         {{bytesOf("\fA\0B"sv), "00"}}},
        {"EmptyTextFile", "LIST.TXT[T]", textPath, 20, 20, {}, {}},
        {"FileOfEndByteOnly", "LIST.TXT[T]", textPath, 20, 20, bytesOf("\x1A"), {}},
        {"NameWithoutOptionIsKindT",
         "LIST.TXT",
         textPath,
         20,
         20,
         bytesOf("AB\tC\r\n"),
         {{bytesOf("AB      C"), "00"}}},
        {"ScanNameCutByNulIsKindT",
         "FLISTAB\0.WRK[B]"sv,
         "C:flistab.",
         20,
         20,
         bytesOf("AB\tC\r\nD"),
         {{bytesOf("AB      C"), "00"}, {bytesOf("D"), "00"}}},
        {"WhatKindNWrote",
         "KESTAVL.ABC[N]",
         ListFileABC,
         66,
         66,
         joined({bytesOf("A\r\n\r\nB"), repeated(0, 65), bytesOf("\r\x1A")}),
         {{bytesOf("A"), "00"}, {{}, "00"}, {joined({bytesOf("B"), repeated(0, 65)}), "00"}}},
        // Kinds n and u read like t; u keeps tabs and reports short lines.
        {"KindNExpandsTabs",
         "LIST.TXT[N]",
         textPath,
         10,
         10,
         bytesOf("AB\tC\r\n"),
         {{bytesOf("AB      C"), "00"}}},
        {"KindUKeepsTabs",
         "LIST.TXT[U]",
         textPath,
         10,
         10,
         bytesOf("AB\tC\r\n0123456789\r\n"),
         {{bytesOf("AB\tC"), "04"}, {bytesOf("0123456789"), "00"}}},
        {"KindUShortLineBelowMinimum",
         "LIST.TXT[U]",
         textPath,
         10,
         4,
         bytesOf("ABC\r\nABCD\r\n"),
         {{bytesOf("ABC"), "04"}, {bytesOf("ABCD"), "00"}}},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, RecordReadTest, withBothDeclarations(readCases()),
                         ByLabelAndDeclaration{});

// Many fixed records, so that most of them straddle two buffers.
struct BufferCase {
    const char* label;
    std::string_view name;
};

void PrintTo(const BufferCase& c, std::ostream* out) { *out << c.label; }

using FixedAcrossBuffersTest = DeclaredCaseTest<BufferCase>;

// Makes bytes that depend on both record and position. 131 is odd, so the first bytes of all 100
// records differ: 0, 131, 6 and so on. Neighbouring bytes differ by 7, so a record that is
// skipped, repeated or shifted by a byte shows up.
Bytes scanRecord(std::size_t k) {
    Bytes record(129);
    for (std::size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<std::uint8_t>((k * 131 + i * 7) % 256);
    }
    return record;
}

TEST_P(FixedAcrossBuffersTest, DeliversEveryRecord) {
    // Record 31, for one, covers bytes 3999 to 4127 and so crosses the first boundary at 4096.
    constexpr std::size_t Count = 100;  // 12900 bytes: four 4096-byte buffers
    Bytes file;
    for (std::size_t k = 0; k < Count; ++k) {
        const Bytes r = scanRecord(k);
        file.insert(file.end(), r.begin(), r.end());
    }
    fake.addFile("C:flist.wrk", file);
    DeclaredFile scan(declaration(), row().name, 129);
    scan.file.open(OpenMode::Input);
    ASSERT_TRUE(outcome(scan.file, "00", 0));
    for (std::size_t k = 0; k < Count; ++k) {
        scan.file.read();
        // ASSERT and not EXPECT: after one wrong record the others would most likely fail too and
        // bury the first message.
        ASSERT_TRUE(outcome(scan.file, "00", 0)) << "record " << k;
        ASSERT_EQ(scan.area, scanRecord(k)) << "record " << k;
    }
    scan.file.read();
    EXPECT_TRUE(outcome(scan.file, "10", 0x3031));
}

// The buffer size must not change what is delivered. The rows cover 1024 bytes, a given size of 0,
// and a length in the name that equals the record size.
const BufferCase bufferCases[] = {{"DefaultBuffer", "FLIST.WRK[B]"},
                                  {"OneKilobyte", "FLIST.WRK[B:1]"},
                                  {"BufferZero", "FLIST.WRK[B:0]"},
                                  {"LengthGiven", "FLIST.WRK[b129]"}};

INSTANTIATE_TEST_SUITE_P(BufferSizes, FixedAcrossBuffersTest, withBothDeclarations(bufferCases),
                         ByLabelAndDeclaration{});

// Lines that cross buffer boundaries, one of them with its CR as the last
// byte of the first buffer and its LF as the first byte of the second.
using TextAcrossBuffersTest = DeclaredTest;

TEST_P(TextAcrossBuffersTest, DeliversEveryLine) {
    // 4095 bytes of x put the CR at offset 4095, the last byte of a 4096-byte buffer. If the
    // reader forgot the CR when it fills the buffer again, the LF would appear as data in front of
    // "NEXT".
    Bytes file = joined({repeated('x', 4095), bytesOf("\r\nNEXT\r\n")});
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < 400; ++k)
        lines.push_back("ln " + std::to_string(k) + "\t" + std::string(k % 13, '*'));
    for (const std::string& line : lines) {
        const Bytes b = joined({bytesOf(line), bytesOf("\r\n")});
        file.insert(file.end(), b.begin(), b.end());
    }
    fake.addFile("C:list.txt", file);
    DeclaredFile list(declaration(), "LIST.TXT", 40);
    list.file.open(OpenMode::Input);
    ASSERT_TRUE(outcome(list.file, "00", 0));
    list.file.read();
    EXPECT_TRUE(outcome(list.file, "00", 0));
    // Only 40 of the 4095 bytes fit; the rest of the line must be passed over up to its CR, or the
    // next read would deliver more x.
    EXPECT_EQ(list.area, repeated('x', 40));
    list.file.read();
    EXPECT_TRUE(outcome(list.file, "00", 0));
    EXPECT_EQ(list.area, padded(bytesOf("NEXT"), 40));
    for (std::size_t k = 0; k < lines.size(); ++k) {
        list.file.read();
        ASSERT_TRUE(outcome(list.file, "00", 0)) << "line " << k;
        // "ln k" is at most 6 bytes, so the TAB always reaches column 8.
        const std::string head = "ln " + std::to_string(k);
        // For k = 15 this is "ln 15", blanks up to column 8, two asterisks, then blanks up to 40.
        // The longest line takes 8 + 12 = 20 columns, so none of them is cut.
        const Bytes expected =
            padded(joined({padded(bytesOf(head), 8), repeated('*', k % 13)}), 40);
        ASSERT_EQ(list.area, expected) << "line " << k;
    }
    // The file ends with CR LF and has no 1Ah. The last line end must not produce an extra empty
    // record before the "10".
    list.file.read();
    EXPECT_TRUE(outcome(list.file, "10", 0x3031));
}

INSTANTIATE_TEST_SUITE_P(Declarations, TextAcrossBuffersTest, ::testing::ValuesIn(BothDeclarations),
                         ByDeclaration{});

}  // namespace
}  // namespace kestav::testing
