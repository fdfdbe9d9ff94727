// The statuses and exception indicators that read, write and close give on
// files in the wrong state, at the end of the data and after a failed read.
// The transfer failures of writing are in write_failure_test.cpp.

#include <gtest/gtest.h>

#include <cstdint>

#include "dos_names.h"
#include "test_support.h"

namespace kestav::testing {
namespace {

using runsupport::CloseOption;
using runsupport::OpenMode;

// Record k of a test scan file: 129 bytes that differ from every other record.
Bytes scanRecord(std::size_t k) {
    Bytes record(129);
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<std::uint8_t>((k * 131 + i) % 251);
    return record;
}

Bytes scanRecords(std::size_t count) {
    Bytes all;
    for (std::size_t k = 0; k < count; ++k) {
        const Bytes r = scanRecord(k);
        all.insert(all.end(), r.begin(), r.end());
    }
    return all;
}

using RecordStatusTest = DeclaredTest;

TEST_P(RecordStatusTest, ReadStatusesUpToAndAfterTheEnd) {
    fake.addFile(ScanFileABC, scanRecords(2));
    DeclaredFile scan(declaration(), "FLISTABC.WRK[B]", 129);
    scan.file.open(OpenMode::Input);
    ASSERT_TRUE(outcome(scan.file, "00", 0));

    scan.file.read();
    EXPECT_TRUE(outcome(scan.file, "00", 0));
    scan.file.read();
    EXPECT_TRUE(outcome(scan.file, "00", 0));
    EXPECT_EQ(scan.area, scanRecord(1));
    scan.file.read();
    EXPECT_TRUE(outcome(scan.file, "10", 0x3031));
    EXPECT_EQ(scan.area, scanRecord(1));  // the end leaves the record area alone
    for (int again = 0; again < 2; ++again) {
        scan.file.read();
        EXPECT_TRUE(outcome(scan.file, "46", 0x3634));
        EXPECT_EQ(scan.area, scanRecord(1));
    }
    scan.file.close(CloseOption::Close);
    EXPECT_TRUE(outcome(scan.file, "00", 0));
}

TEST_P(RecordStatusTest, ShortLastRecordGives04WithIndicatorZero) {
    fake.addFile(ScanFileABC, repeated('s', 200));
    DeclaredFile scan(declaration(), "FLISTABC.WRK[B]", 129);
    scan.file.open(OpenMode::Input);
    scan.file.read();
    EXPECT_TRUE(outcome(scan.file, "00", 0));
    scan.file.read();
    EXPECT_TRUE(outcome(scan.file, "04", 0));
    scan.file.read();  // "04" is no failure: the next read goes on to the end
    EXPECT_TRUE(outcome(scan.file, "10", 0x3031));
}

TEST_P(RecordStatusTest, ReadOfClosedOrOutputFileGives47) {
    DeclaredFile list(declaration(), "KESTAVL.ABC[N]", 66);
    list.area.assign(66, '#');
    list.file.read();
    EXPECT_TRUE(outcome(list.file, "47", 0x3734));

    list.file.open(OpenMode::Output);
    ASSERT_TRUE(outcome(list.file, "00", 0));
    list.file.read();
    EXPECT_TRUE(outcome(list.file, "47", 0x3734));
    EXPECT_EQ(list.area, repeated('#', 66));
    EXPECT_TRUE(list.file.isOpen());
}

// The end of the file is remembered by the file, not read back from its
// last status: an operation in between that leaves another status does
// not make the file readable again.
TEST_P(RecordStatusTest, EndOfFileOutlastsOtherOperations) {
    fake.addFile(ScanFileABC, scanRecords(1));
    DeclaredFile scan(declaration(), "FLISTABC.WRK[B]", 129);
    scan.file.open(OpenMode::Input);
    scan.file.read();
    scan.file.read();
    ASSERT_TRUE(outcome(scan.file, "10", 0x3031));

    scan.file.open(OpenMode::Input);
    ASSERT_TRUE(outcome(scan.file, "41", 0x3134));
    scan.file.read();
    EXPECT_TRUE(outcome(scan.file, "46", 0x3634));

    scan.file.write(129, runsupport::Advancing::LineBefore);
    ASSERT_TRUE(outcome(scan.file, "48", 0x3834));
    scan.file.read();
    EXPECT_TRUE(outcome(scan.file, "46", 0x3634));
}

// A buffer refill that fails gives "30"; the file is then spent.
TEST_P(RecordStatusTest, FailedRefillGives30ThenEveryReadGives46) {
    fake.addFile(ScanFileABC, scanRecords(40));
    DeclaredFile scan(declaration(), "FLISTABC.WRK[B]", 129);
    // Reads at open: the first two bytes, then the first buffer. The third
    // read is the refill that record 32 (bytes 3999 to 4127) needs.
    fake.failNext(HostCall::Read, Fault{}, 2);
    scan.file.open(OpenMode::Input);
    ASSERT_TRUE(outcome(scan.file, "00", 0));
    for (std::size_t k = 0; k < 31; ++k) {
        scan.file.read();
        ASSERT_TRUE(outcome(scan.file, "00", 0)) << "record " << k;
        ASSERT_EQ(scan.area, scanRecord(k));
    }
    scan.file.read();
    EXPECT_TRUE(outcome(scan.file, "30", 0x3033));
    const Bytes afterFailure = scan.area;
    for (int again = 0; again < 2; ++again) {
        scan.file.read();
        EXPECT_TRUE(outcome(scan.file, "46", 0x3634));
        EXPECT_EQ(scan.area, afterFailure);
    }
    scan.file.close(CloseOption::Close);
    EXPECT_TRUE(outcome(scan.file, "00", 0));
    EXPECT_TRUE(nothingHeld(fake, baselineBlocks));

    // Until it is opened again.
    scan.file.open(OpenMode::Input);
    scan.file.read();
    EXPECT_TRUE(outcome(scan.file, "00", 0));
    EXPECT_EQ(scan.area, scanRecord(0));
}

TEST_P(RecordStatusTest, FailedRefillOfTextFileGives30) {
    Bytes text;
    while (text.size() < 5000) {
        const Bytes line = bytesOf("0123456789\r\n");
        text.insert(text.end(), line.begin(), line.end());
    }
    fake.addFile("C:list.txt", text);
    DeclaredFile list(declaration(), "LIST.TXT[T]", 10);
    fake.failNext(HostCall::Read, Fault{}, 2);  // the refill after the first 4096 bytes
    list.file.open(OpenMode::Input);
    ASSERT_TRUE(outcome(list.file, "00", 0));
    // 341 whole lines of 12 bytes lie in the first buffer; the line after
    // them crosses into the second.
    for (int line = 0; line < 341; ++line) {
        list.file.read();
        ASSERT_TRUE(outcome(list.file, "00", 0)) << "line " << line;
    }
    list.file.read();
    EXPECT_TRUE(outcome(list.file, "30", 0x3033));
    list.file.read();
    EXPECT_TRUE(outcome(list.file, "46", 0x3634));
}

// A failed first fill at open is not the open's business: the first read
// tries again and delivers the first record.
TEST_P(RecordStatusTest, FailedFirstFillIsRetriedByFirstRead) {
    fake.addFile(ScanFileABC, scanRecords(2));
    DeclaredFile scan(declaration(), "FLISTABC.WRK[B]", 129);
    fake.failNext(HostCall::Read, Fault{}, 1);
    scan.file.open(OpenMode::Input);
    ASSERT_TRUE(outcome(scan.file, "00", 0));
    scan.file.read();
    EXPECT_TRUE(outcome(scan.file, "00", 0));
    EXPECT_EQ(scan.area, scanRecord(0));
    scan.file.read();
    EXPECT_TRUE(outcome(scan.file, "00", 0));
    EXPECT_EQ(scan.area, scanRecord(1));
    scan.file.read();
    EXPECT_TRUE(outcome(scan.file, "10", 0x3031));
}

TEST_P(RecordStatusTest, WriteLengthOutsideRangeGives44AndWritesNothing) {
    DeclaredFile list(declaration(), "KESTAVL.ABC[N]", 66);
    list.file.open(OpenMode::Output);
    list.area.assign(66, 'Q');
    list.file.write(65, runsupport::Advancing::LineBefore);
    EXPECT_TRUE(outcome(list.file, "44", 0x3434));
    list.file.write(67, runsupport::Advancing::LineBefore);
    EXPECT_TRUE(outcome(list.file, "44", 0x3434));
    list.file.write(0, runsupport::Advancing::LineBefore);
    EXPECT_TRUE(outcome(list.file, "44", 0x3434));

    list.writeRecord(padded(bytesOf("R"), 66));
    EXPECT_TRUE(outcome(list.file, "00", 0));
    list.file.close(CloseOption::Close);
    // No LF before the record: the refused writes left the line end as it was.
    EXPECT_EQ(fake.file(ListFileABC), bytesOf("R\r\x1A"));
}

TEST_P(RecordStatusTest, WriteAcceptsLengthsFromMinimumToRecordSize) {
    DeclaredFile list(declaration(), "KESTAVL.ABC[U]", 20, 10);
    list.file.open(OpenMode::Output);
    list.area.assign(20, 'w');
    list.file.write(9, runsupport::Advancing::LineBefore);
    EXPECT_TRUE(outcome(list.file, "44", 0x3434));
    list.file.write(10, runsupport::Advancing::LineBefore);
    EXPECT_TRUE(outcome(list.file, "00", 0));
    list.file.write(20, runsupport::Advancing::LineBefore);
    EXPECT_TRUE(outcome(list.file, "00", 0));
    list.file.write(21, runsupport::Advancing::LineBefore);
    EXPECT_TRUE(outcome(list.file, "44", 0x3434));
    list.file.close(CloseOption::Close);
    EXPECT_EQ(fake.file(ListFileABC),
              joined({repeated('w', 10), bytesOf("\r\n"), repeated('w', 20), bytesOf("\r\x1A")}));
}

// A minimum above the record size leaves no length that may be written,
// not even the whole record that the in-place line write takes.
TEST_P(RecordStatusTest, WriteWithMinimumAboveRecordSizeGives44) {
    DeclaredFile list(declaration(), "KESTAVL.ABC[N]", 20, 30);
    list.file.open(OpenMode::Output);
    ASSERT_TRUE(outcome(list.file, "00", 0));
    list.writeRecord(bytesOf("ABC"));
    EXPECT_TRUE(outcome(list.file, "44", 0x3434));
    list.file.close(CloseOption::Close);
    EXPECT_EQ(fake.file(ListFileABC), bytesOf("\x1A"));
}

TEST_P(RecordStatusTest, WriteOfClosedOrInputFileGives48) {
    fake.addFile(ScanFileABC, scanRecords(1));
    DeclaredFile scan(declaration(), "FLISTABC.WRK[B]", 129);
    scan.file.write(129, runsupport::Advancing::LineBefore);
    EXPECT_TRUE(outcome(scan.file, "48", 0x3834));
    scan.file.write(5, runsupport::Advancing::LineBefore);  // the length is not looked at
    EXPECT_TRUE(outcome(scan.file, "48", 0x3834));

    scan.file.open(OpenMode::Input);
    scan.file.write(129, runsupport::Advancing::LineBefore);
    EXPECT_TRUE(outcome(scan.file, "48", 0x3834));
    scan.file.write(5, runsupport::Advancing::LineBefore);  // open: the length is checked first
    EXPECT_TRUE(outcome(scan.file, "44", 0x3434));
    scan.file.close(CloseOption::Close);
    EXPECT_EQ(fake.file(ScanFileABC), scanRecords(1));
}

TEST_P(RecordStatusTest, CloseOfFileNotOpenGives42) {
    DeclaredFile list(declaration(), "KESTAVL.ABC[N]", 66);
    list.file.close(CloseOption::Close);
    EXPECT_TRUE(outcome(list.file, "42", 0x3234));
    list.file.open(OpenMode::Output);
    list.file.close(CloseOption::Close);
    EXPECT_TRUE(outcome(list.file, "00", 0));
    list.file.close(CloseOption::Close);
    EXPECT_TRUE(outcome(list.file, "42", 0x3234));
    EXPECT_EQ(fake.file(ListFileABC), bytesOf("\x1A"));
    EXPECT_TRUE(nothingHeld(fake, baselineBlocks));
}

TEST_P(RecordStatusTest, CloseOption3ClosesWith07) {
    DeclaredFile list(declaration(), "KESTAVL.ABC[N]", 66);
    list.file.open(OpenMode::Output);
    list.writeRecord(padded(bytesOf("A"), 66));
    list.file.close(CloseOption::CloseNoted);
    EXPECT_TRUE(outcome(list.file, "07", 0));
    EXPECT_FALSE(list.file.isOpen());
    EXPECT_EQ(fake.file(ListFileABC), bytesOf("A\r\x1A"));
    EXPECT_TRUE(nothingHeld(fake, baselineBlocks));
    list.file.open(OpenMode::Output);  // no lock: the file can be opened again
    EXPECT_TRUE(outcome(list.file, "00", 0));
}

TEST_P(RecordStatusTest, CloseOption4Gives07AndLeavesFileOpen) {
    DeclaredFile list(declaration(), "KESTAVL.ABC[N]", 66);
    list.file.open(OpenMode::Output);
    list.writeRecord(padded(bytesOf("A"), 66));
    for (const auto option : {CloseOption{4}, CloseOption{9}}) {
        list.file.close(option);
        EXPECT_TRUE(outcome(list.file, "07", 0));
        EXPECT_TRUE(list.file.isOpen());
    }
    list.writeRecord(padded(bytesOf("B"), 66));
    EXPECT_TRUE(outcome(list.file, "00", 0));
    list.file.close(CloseOption::Close);
    EXPECT_TRUE(outcome(list.file, "00", 0));
    EXPECT_EQ(fake.file(ListFileABC), bytesOf("A\r\nB\r\x1A"));
}

INSTANTIATE_TEST_SUITE_P(Declarations, RecordStatusTest, ::testing::ValuesIn(BothDeclarations),
                         ByDeclaration{});

}  // namespace
}  // namespace kestav::testing
