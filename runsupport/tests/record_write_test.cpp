// The bytes that writing puts on disk: text lines of kinds n, t and u with
// their CR, LF and final 0x1A, tab compression of kind t, fixed records of
// kind b, buffers that fill up, files emptied by open, and devices.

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

// A row stands for one open, its records in order and one close, and each step must give "00", so
// only writes that succeed belong here. A row without records shows what open and close alone
// leave: a 0x1A for the text kinds n, t and u, nothing for kind b.
struct WriteCase {
    const char* label;
    std::string_view name;
    const char* path;  // where the name puts the file
    std::size_t recordSize;
    std::vector<Bytes> records;  // each NUL-filled to the record size
    Bytes expected;              // the whole file after close
};

// gtest finds this overload through the namespace of its argument and prints the label; without it
// a failing row would show as a dump of the struct's raw bytes.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.label; }

using RecordWriteTest = DeclaredCaseTest<WriteCase>;

TEST_P(RecordWriteTest, PutsBytesOnDisk) {
    const WriteCase& c = row();
    DeclaredFile f(declaration(), c.name, c.recordSize);
    f.file.open(OpenMode::Output);
    ASSERT_TRUE(outcome(f.file, "00", 0));
    for (const Bytes& record : c.records) {
        f.writeRecord(record);
        ASSERT_TRUE(outcome(f.file, "00", 0));
    }
    f.file.close(CloseOption::Close);
    EXPECT_TRUE(outcome(f.file, "00", 0));
    EXPECT_EQ(fake.file(c.path), c.expected);
    EXPECT_TRUE(nothingHeld(fake, baselineBlocks));
}

// These three records tell blanks from other fill. Kind n drops the 65 blanks behind A, makes an
// empty line of the 66 blanks and keeps the 65 NULs behind B, because only blanks are dropped at
// the end of a line; kind u writes 66 bytes for each.
const Bytes LetterA = padded(bytesOf("A"), 66);
const Bytes AllBlanks = repeated(' ', 66);
const Bytes LetterBThenNuls = joined({bytesOf("B"), repeated(0, 65)});
// A and B, 14 blanks, C: two groups of 8 that end in blanks, then one byte.
const Bytes TabShaped = joined({bytesOf("AB"), repeated(' ', 14), bytesOf("C")});

// Kind t works on groups of 8 bytes from the start of the line, once the trailing blanks are gone.
// A group that ends in two or more blanks gives them up for one tab: "ABCDEF  I" becomes "ABCDEF",
// tab, "I", while the single blank in "ABCDEFG I" stays. TabShaped is AB with 6 blanks, then 8
// blanks, then C, and becomes AB, tab, tab, C. An apostrophe or quote in the line, even one behind
// the blanks, leaves the whole line uncompressed.
std::vector<WriteCase> writeCases() {
    // Literals with a NUL inside need the sv suffix: a plain C string ends at the NUL, so the name
    // "KESTAVL.AB\0[N]" would lose its option before the tested code saw it. As it is, the file
    // itself cuts the name there and falls back to kind t, as for a name without an option. A
    // number after the kind letter cuts the record first: [N10] takes 10 bytes of "01234
    // ABCDEF", and kind n then drops the 5 blanks at their end, while kind u keeps them.
    return {
        {"KindNDropsTrailingBlanks",
         "KESTAVL.ABC[N]",
         ListFileABC,
         66,
         {LetterA, AllBlanks, LetterBThenNuls},
         joined({bytesOf("A\r\n\r\nB"), repeated(0, 65), bytesOf("\r\x1A")})},
        {"KindUWritesRecordsInFull",
         "KESTAVL.ABC[U]",
         ListFileABC,
         66,
         {LetterA, AllBlanks, LetterBThenNuls},
         joined({LetterA, bytesOf("\r\n"), AllBlanks, bytesOf("\r\n"), LetterBThenNuls,
                 bytesOf("\r\x1A")})},
        {"KindUOneEntryRecord",
         "KESTAVL.ABC[U]",
         ListFileABC,
         63,
         {padded(bytesOf("ENTRY"), 63)},
         joined({padded(bytesOf("ENTRY"), 63), bytesOf("\r\x1A")})},
        {"KindNWithoutRecords", "KESTAVL.ABC[N]", ListFileABC, 66, {}, bytesOf("\x1A")},
        {"KindUWithoutRecords", "KESTAVL.ABC[U]", ListFileABC, 63, {}, bytesOf("\x1A")},
        {"KindTWithoutRecords", "KESTAVL.ABC[T]", ListFileABC, 66, {}, bytesOf("\x1A")},
        {"KindBWithoutRecords", "OUT.DAT[B]", "C:out.dat", 5, {}, {}},
        {"KindNKeepsOtherBytes",
         "KESTAVL.ABC[N]",
         ListFileABC,
         11,
         {bytesOf("A\tB\r\n\x80\xFF\x1A  Z"sv)},
         bytesOf("A\tB\r\n\x80\xFF\x1A  Z\r\x1A"sv)},
        {"KindNCompressesNoTabs",
         "KESTAVL.ABC[N]",
         ListFileABC,
         17,
         {TabShaped},
         joined({TabShaped, bytesOf("\r\x1A")})},
        {"KindNCutsToRecordLengthThenDropsBlanks",
         "KESTAVL.ABC[N10]",
         ListFileABC,
         66,
         {padded(bytesOf("01234     ABCDEF"), 66)},
         bytesOf("01234\r\x1A")},
        {"KindUCutsToRecordLength",
         "KESTAVL.ABC[U10]",
         ListFileABC,
         66,
         {padded(bytesOf("01234     ABCDEF"), 66)},
         bytesOf("01234     \r\x1A")},
        {"BufferSizeChangesNoByte",
         "KESTAVL.ABC[N:1]",
         ListFileABC,
         66,
         {LetterA, AllBlanks, LetterBThenNuls},
         joined({bytesOf("A\r\n\r\nB"), repeated(0, 65), bytesOf("\r\x1A")})},
        // Tab compression of kind t.
        {"KindTCompressesTabs",
         "KESTAVL.ABC[T]",
         ListFileABC,
         17,
         {TabShaped},
         bytesOf("AB\t\tC\r\x1A")},
        {"KindTWithApostropheUncompressed",
         "KESTAVL.ABC[T]",
         ListFileABC,
         17,
         {joined({bytesOf("AB"), repeated(' ', 6), bytesOf("'"), repeated(' ', 7), bytesOf("C")})},
         joined({bytesOf("AB"), repeated(' ', 6), bytesOf("'"), repeated(' ', 7),
                 bytesOf("C\r\x1A")})},
        {"KindTWithQuoteUncompressed",
         "KESTAVL.ABC[T]",
         ListFileABC,
         17,
         {joined({bytesOf("AB"), repeated(' ', 14), bytesOf("\"")})},
         joined({bytesOf("AB"), repeated(' ', 14), bytesOf("\"\r\x1A")})},
        {"KindTWithLeadingApostropheUncompressed",
         "KESTAVL.ABC[T]",
         ListFileABC,
         17,
         {joined({bytesOf("'B"), repeated(' ', 14), bytesOf("C")})},
         joined({bytesOf("'B"), repeated(' ', 14), bytesOf("C\r\x1A")})},
        {"NameWithoutOptionIsKindT",
         "LIST.TXT",
         "C:list.txt",
         17,
         {TabShaped},
         bytesOf("AB\t\tC\r\x1A")},
        {"KeyCutByNulIsKindT",
         "KESTAVL.AB\0[N]"sv,
         "C:kestavl.ab",
         17,
         {TabShaped},
         bytesOf("AB\t\tC\r\x1A")},
        {"KindTGroupEndingInTwoBlanks",
         "LIST.TXT[T]",
         "C:list.txt",
         9,
         {bytesOf("ABCDEF  I")},
         bytesOf("ABCDEF\tI\r\x1A")},
        {"KindTGroupEndingInOneBlank",
         "LIST.TXT[T]",
         "C:list.txt",
         9,
         {bytesOf("ABCDEFG I")},
         bytesOf("ABCDEFG I\r\x1A")},
        {"KindTBlankGroup",
         "LIST.TXT[T]",
         "C:list.txt",
         9,
         {bytesOf("        X")},
         bytesOf("\tX\r\x1A")},
        {"KindTBlanksInsideGroupKept",
         "LIST.TXT[T]",
         "C:list.txt",
         9,
         {bytesOf("A  B    C")},
         bytesOf("A  B\tC\r\x1A")},
        {"KindTDropsTrailingBlanksFirst",
         "LIST.TXT[T]",
         "C:list.txt",
         17,
         {padded(bytesOf("AB"), 17)},
         bytesOf("AB\r\x1A")},
        {"KindTSecondLine",
         "LIST.TXT[T]",
         "C:list.txt",
         17,
         {padded(bytesOf("X"), 17), TabShaped},
         bytesOf("X\r\nAB\t\tC\r\x1A")},
        // Kind b: the records back to back, nothing between or after them.
        {"KindBFixedRecords",
         "OUT.DAT[B]",
         "C:out.dat",
         5,
         {bytesOf("AB\r\n\0"sv), bytesOf("\x1A  \n ")},
         bytesOf("AB\r\n\0\x1A  \n "sv)},
    };
}

// The labels become part of the test names, which gtest wants unique and made of letters, digits
// and underscores, so a new row needs a label that this list does not have yet.
INSTANTIATE_TEST_SUITE_P(Records, RecordWriteTest, withBothDeclarations(writeCases()),
                         ByLabelAndDeclaration{});

// The advancing codes place line ends by one rule: a line end after a
// record is owed until the next one comes, and two in a row make an empty
// line. The programs use only code 1; the others follow the same rule.
struct AdvancingCase {
    const char* label;
    runsupport::Advancing advancing;
    // Differs from 1 only in rows for LinesAfter and LinesBefore. With 0 the CR still comes but no
    // LF follows it, so A and B give "A\rB\r".
    std::uint8_t lineCount;
    // Puts a device at the file's path; the expected bytes are then compared with the device's
    // output instead of a file.
    bool device;
    Bytes expected;  // after records "A" and "B" and the close
};

void PrintTo(const AdvancingCase& c, std::ostream* out) { *out << c.label; }

using AdvancingTest = DeclaredCaseTest<AdvancingCase>;

TEST_P(AdvancingTest, PlacesLineEnds) {
    const AdvancingCase& c = row();
    if (c.device) fake.addDevice(ListFileABC);
    DeclaredFile list(declaration(), "KESTAVL.ABC[N]", 1);
    list.file.open(OpenMode::Output);
    ASSERT_TRUE(outcome(list.file, "00", 0));
    for (const char* text : {"A", "B"}) {
        list.setRecord(bytesOf(text));
        list.file.write(1, c.advancing, c.lineCount);
        ASSERT_TRUE(outcome(list.file, "00", 0)) << text;
    }
    list.file.close(CloseOption::Close);
    EXPECT_TRUE(outcome(list.file, "00", 0));
    EXPECT_EQ(c.device ? fake.deviceOutput() : fake.file(ListFileABC), c.expected);
    EXPECT_TRUE(nothingHeld(fake, baselineBlocks));
}

using runsupport::Advancing;
// The ends of the expected bytes tell the codes apart. With the "after" codes, a count of 0 aside,
// the line end behind B is still owed at the close and goes out as CR LF or CR FF ahead of the
// 0x1A; with the "before" codes B ends in a bare CR. At the front, LineBefore puts nothing ahead
// of A, PageBefore puts CR FF there, and LinesBefore with 2 puts CR LF twice.
const AdvancingCase advancingCases[] = {
    AdvancingCase{"LineAfter", Advancing::LineAfter, 1, false, bytesOf("A\r\nB\r\n\x1A")},
    AdvancingCase{"LineBefore", Advancing::LineBefore, 1, false, bytesOf("A\r\nB\r\x1A")},
    AdvancingCase{"PageAfter", Advancing::PageAfter, 1, false, bytesOf("A\r\fB\r\f\x1A")},
    // Nothing is pending at the open, so the first page end
    // makes an empty line.
    AdvancingCase{"PageBefore", Advancing::PageBefore, 1, false, bytesOf("\r\fA\r\fB\r\x1A")},
    AdvancingCase{"TwoLinesAfter", Advancing::LinesAfter, 2, false,
                  bytesOf("A\r\n\r\nB\r\n\r\n\x1A")},
    AdvancingCase{"NoLinesAfter", Advancing::LinesAfter, 0, false, bytesOf("A\rB\r\x1A")},
    AdvancingCase{"TwoLinesBefore", Advancing::LinesBefore, 2, false,
                  bytesOf("\r\n\r\nA\r\n\r\nB\r\x1A")},
    // A device gets the owed line end with each record.
    AdvancingCase{"LineAfterOnDevice", Advancing::LineAfter, 1, true, bytesOf("A\r\nB\r\n\x1A")}};

INSTANTIATE_TEST_SUITE_P(Codes, AdvancingTest, withBothDeclarations(advancingCases),
                         ByLabelAndDeclaration{});

// Enough records to fill several buffers: the bytes on disk are the same
// whatever the buffer size, with the line ends where they belong at every
// buffer boundary.
struct ManyCase {
    const char* label;
    std::string_view name;
    std::size_t recordSize;
    // True for the kinds that add CR, LF and 0x1A. The expected bytes follow from this flag and
    // the record size alone, so the buffer number in the name must not change them.
    bool textLines;
};

void PrintTo(const ManyCase& c, std::ostream* out) { *out << c.label; }

using ManyRecordsTest = DeclaredCaseTest<ManyCase>;

// Gives "REC", the number, k % 7 dashes, NULs and a last letter: k = 27 gives "REC27------", NULs
// and 'b'. For the 150 records used here the text takes up to 12 bytes. The size must be larger
// than that, since the copy does not check it and the last byte is set afterwards.
Bytes numberedRecord(std::size_t k, std::size_t size) {
    Bytes record(size, 0);  // NUL-filled, as the programs fill them
    const std::string text = "REC" + std::to_string(k) + std::string(k % 7, '-');
    std::copy(text.begin(), text.end(), record.begin());
    // A letter in the last place leaves kind n no trailing blanks to drop, so kinds n and u both
    // write the record in full and one way of building the expected bytes serves both.
    record[size - 1] = static_cast<std::uint8_t>('a' + k % 26);
    return record;
}

TEST_P(ManyRecordsTest, AcrossBuffers) {
    const ManyCase& c = row();
    DeclaredFile f(declaration(), c.name, c.recordSize);
    f.file.open(OpenMode::Output);
    ASSERT_TRUE(outcome(f.file, "00", 0));
    Bytes expected;
    for (std::size_t k = 0; k < 150; ++k) {
        const Bytes record = numberedRecord(k, c.recordSize);
        f.writeRecord(record);
        ASSERT_TRUE(outcome(f.file, "00", 0)) << "record " << k;
        if (c.textLines && k > 0) expected.push_back('\n');
        expected.insert(expected.end(), record.begin(), record.end());
        if (c.textLines) expected.push_back('\r');
    }
    if (c.textLines) expected.push_back(0x1A);
    f.file.close(CloseOption::Close);
    EXPECT_TRUE(outcome(f.file, "00", 0));
    EXPECT_EQ(fake.file(f.file.dosPath()), expected);
    EXPECT_TRUE(nothingHeld(fake, baselineBlocks));
}

// Rows of the same kind differ only in the number after the colon and must leave the same bytes.
// Lines of 68 and 65 bytes and records of 129 do not divide 1024, so a boundary at each 1024 bytes
// would fall at a shifting place in the record.
const ManyCase manyCases[] = {{"KindN", "KESTAVL.ABC[N]", 66, true},
                              {"KindNOneKilobyte", "KESTAVL.ABC[N:1]", 66, true},
                              {"KindNSmallDefault", "KESTAVL.ABC[N:0]", 66, true},
                              {"KindU", "KESTAVL.ABC[U]", 63, true},
                              {"KindB", "OUT.DAT[B]", 129, false},
                              {"KindBOneKilobyte", "OUT.DAT[B:1]", 129, false},
                              {"KindBNoBuffer", "OUT.DAT[B:0]", 129, false}};

INSTANTIATE_TEST_SUITE_P(Kinds, ManyRecordsTest, withBothDeclarations(manyCases),
                         ByLabelAndDeclaration{});

using RecordWriteFileTest = DeclaredTest;

TEST_P(RecordWriteFileTest, OpenEmptiesExistingFile) {
    // Far longer than the new content: "NEW\r\x1A" has 5 bytes, so if the open did not empty the
    // file, 4995 old bytes would still stand behind them.
    fake.addFile(ListFileABC, repeated('o', 5000));
    DeclaredFile list(declaration(), "KESTAVL.ABC[N]", 66);
    list.file.open(OpenMode::Output);
    ASSERT_TRUE(outcome(list.file, "00", 0));
    list.writeRecord(padded(bytesOf("NEW"), 66));
    list.file.close(CloseOption::Close);
    EXPECT_EQ(fake.file(ListFileABC), bytesOf("NEW\r\x1A"));

    // A second round without records: the earlier line must go although only the final 0x1A is
    // written. That the open works at all shows that the plain close left no lock.
    list.file.open(OpenMode::Output);
    list.file.close(CloseOption::Close);
    EXPECT_EQ(fake.file(ListFileABC), bytesOf("\x1A"));
}

// A device gets every record as it is written; a device that refuses bytes
// fails the write as a file does, and the failure sticks.
TEST_P(RecordWriteFileTest, DeviceGetsEachRecordAtOnce) {
    fake.addDevice(ListFileABC);
    DeclaredFile list(declaration(), "KESTAVL.ABC[N]", 66);
    list.file.open(OpenMode::Output);
    ASSERT_TRUE(outcome(list.file, "00", 0));
    EXPECT_TRUE(fake.deviceOutput().empty());

    list.writeRecord(padded(bytesOf("A"), 66));
    EXPECT_TRUE(outcome(list.file, "00", 0));
    EXPECT_EQ(fake.deviceOutput(), bytesOf("A\r"));

    list.writeRecord(padded(bytesOf("B"), 66));
    EXPECT_TRUE(outcome(list.file, "00", 0));
    EXPECT_EQ(fake.deviceOutput(), bytesOf("A\r\nB\r"));

    list.file.close(CloseOption::Close);
    EXPECT_TRUE(outcome(list.file, "00", 0));
    EXPECT_EQ(fake.deviceOutput(), bytesOf("A\r\nB\r\x1A"));
    EXPECT_TRUE(nothingHeld(fake, baselineBlocks));
}

TEST_P(RecordWriteFileTest, DeviceThatRefusesBytesFailsTheWrite) {
    const struct {
        const char* name;
        Fault fault;
        const char* status;
    } cases[] = {
        {"error", Fault{}, "97"},
        {"short count", Fault{Fault::Kind::ShortCount}, "34"},
        {"access denied", Fault{Fault::Kind::Error, runsupport::dos_error::AccessDenied}, "91"},
        {"path not found", Fault{Fault::Kind::Error, runsupport::dos_error::PathNotFound}, "92"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto indicator = static_cast<std::uint16_t>(c.status[0] | c.status[1] << 8);
        fake.addDevice(ListFileABC);
        DeclaredFile list(declaration(), "KESTAVL.ABC[N]", 66);
        list.file.open(OpenMode::Output);
        list.writeRecord(padded(bytesOf("A"), 66));
        ASSERT_TRUE(outcome(list.file, "00", 0));
        fake.failNext(HostCall::Write, c.fault);
        list.writeRecord(padded(bytesOf("LOST"), 66));
        EXPECT_TRUE(outcome(list.file, c.status, indicator));
        list.writeRecord(padded(bytesOf("C"), 66));
        EXPECT_TRUE(outcome(list.file, c.status, indicator));
        list.file.close(CloseOption::Close);
        EXPECT_TRUE(outcome(list.file, c.status, indicator));
        EXPECT_TRUE(nothingHeld(fake, baselineBlocks));
    }
}

INSTANTIATE_TEST_SUITE_P(Declarations, RecordWriteFileTest, ::testing::ValuesIn(BothDeclarations),
                         ByDeclaration{});

}  // namespace
}  // namespace kestav::testing
