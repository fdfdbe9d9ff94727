// RecordFile::open: the status and exception indicator of each way an open
// can end, what a refused open leaves behind, and which refusals come before
// the disk is touched.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos_names.h"
#include "test_support.h"

namespace kestav::testing {
namespace {

using namespace std::literals;
using runsupport::DosError;
using runsupport::OpenMode;
namespace dos_error = runsupport::dos_error;

// Opens declared files on a fake DOS host whose files and failures each case prepares, then checks
// the status, the indicator, the handles and blocks held and, where a case asks for it, the bytes
// on disk. In the main table a function arranges the host before the open, so a failure it queues
// is met by a call of that open. A second table counts host calls to show that some names are
// refused before any file is reached. The last tests follow one declared file through several
// steps: a second open, an open after a close with lock, and repeated rounds of open, read and
// close.
constexpr std::string_view ScanName = "FLISTABC.WRK[B]";
constexpr std::string_view ListName = "KESTAVL.ABC[N]";

Fault dosFailure(DosError error) { return Fault{Fault::Kind::Error, error}; }

// 258 bytes are two whole records of 129. The file starts with two small letters, so it does not
// look like the foreign files below, which start with a capital letter and 1Ah.
void addScanFile(FakeDosHost& h) { h.addFile(ScanFileABC, repeated('x', 258)); }
// A name field holds 16 bytes. "FLISTABC.WRK[B130]" would need 18, "FLIST.WRK[B130]" takes 15, so
// the rows that give a record length use this shorter name.
void addShortScanFile(FakeDosHost& h) { h.addFile("C:flist.wrk", repeated('x', 258)); }
// The old content starts with a capital letter too, but no 1Ah follows it, so an output open may
// replace this file.
void addListFile(FakeDosHost& h) { h.addFile(ListFileABC, bytesOf("OLD LIST\r\x1A")); }

struct OpenCase {
    const char* label;
    std::string_view name;
    std::size_t recordSize;
    OpenMode mode;
    // A plain function pointer, so the lambdas in the table cannot capture anything; whatever a
    // row needs must be written inside its lambda.
    void (*arrange)(FakeDosHost&);
    const char* status;
    // For a refused open this is the status read as a 16-bit number with its first character in
    // the low byte: "35" is 33h then 35h, which gives 0x3533. For "00" and "07" it is 0.
    std::uint16_t indicator;
    const char* diskPath = nullptr;  // a file that a refused open must leave as it was
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.label; }

class RecordOpenTest : public RunningTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(RecordOpenTest, GivesStatus) {
    const OpenCase& c = GetParam();
    c.arrange(fake);
    const std::optional<Bytes> before =
        c.diskPath != nullptr ? fake.file(c.diskPath) : std::optional<Bytes>{};
    DeclaredFile f(c.name, c.recordSize);

    f.file.open(c.mode);

    EXPECT_TRUE(outcome(f.file, c.status, c.indicator));
    const bool opened = c.status[0] == '0';
    EXPECT_EQ(f.file.isOpen(), opened);
    if (opened) {
        // One handle and one buffer, nothing more.
        EXPECT_EQ(fake.openHandles(), 1U);
        EXPECT_EQ(fake.liveBlocks(), baselineBlocks + 1);
    } else {
        EXPECT_TRUE(nothingHeld(fake, baselineBlocks));
        if (c.diskPath != nullptr) {
            EXPECT_EQ(fake.file(c.diskPath), before);
        }
    }
}

// For rows that need no file on the disk or no failure. The test calls arrange without a null
// check, so these rows still need a function.
void nothing(FakeDosHost&) {}

// The same DOS error can end in different statuses, depending on the mode and on the call that
// fails. Error 5 gives "91" when an input open is denied, "9L" when the read of the file's head
// is, "37" when an output open looks at the old file, and "91" again when Create is denied. A
// change to one mapping should therefore be checked against the rows of the other calls.
const OpenCase openCases[] = {
    // Mode 1, input.
    {"InputOpened", ScanName, 129, OpenMode::Input, addScanFile, "00", 0},
    {"InputNotedMode3", ScanName, 129, OpenMode::InputNoted, addScanFile, "07", 0},
    {"InputMissingFile", ScanName, 129, OpenMode::Input, nothing, "35", 0x3533},
    {"InputMissingDirectory", "P\\FLIST.WRK[B]", 129, OpenMode::Input, nothing, "35", 0x3533},
    {"InputDosError1", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) {
         addScanFile(h);
         // The file is there, so "35" can come only from the queued error. Errors 1, 2 and 3 all
         // end in the same status as a file that is not on the disk.
         h.failNext(HostCall::Open, dosFailure(1));
     },
     "35", 0x3533},
    {"InputDosError2", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) {
         addScanFile(h);
         h.failNext(HostCall::Open, dosFailure(2));
     },
     "35", 0x3533},
    {"InputDosError3", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) {
         addScanFile(h);
         h.failNext(HostCall::Open, dosFailure(3));
     },
     "35", 0x3533},
    {"InputTooManyOpenFiles", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) {
         addScanFile(h);
         // Errors 4 and 5 share "91" here: too many open files and a denied access are not told
         // apart by the status.
         h.failNext(HostCall::Open, dosFailure(4));
     },
     "91", 0x3139},
    {"InputAccessDenied", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) {
         addScanFile(h);
         h.failNext(HostCall::Open, dosFailure(5));
     },
     "91", 0x3139},
    {"InputSharingViolation", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) {
         addScanFile(h);
         // A sharing violation at the open call gives the general "97", the same as error 31; at
         // the read of the head the same error gives "9L".
         h.failNext(HostCall::Open, dosFailure(32));
     },
     "97", 0x3739},
    {"InputGeneralFailure", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) {
         addScanFile(h);
         h.failNext(HostCall::Open, dosFailure(31));
     },
     "97", 0x3739},
    {"InputForeignFile", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) {
         // A capital letter followed by 1Ah at the start marks a foreign file, and two bytes are
         // enough, as the next row shows. A small letter or a digit before the 1Ah is plain data.
         // T is a case of its own: with a header behind it, a name without an option gives "39"
         // and not "9I".
         h.addFile(ScanFileABC, bytesOf("A\x1A"
                                        "rest of it"));
     },
     "9I", 0x4939, ScanFileABC},
    {"InputForeignFileOfTwoBytes", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) { h.addFile(ScanFileABC, bytesOf("Z\x1A")); }, "9I", 0x4939, ScanFileABC},
    {"InputLowerCaseLetterThen1AIsData", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) {
         h.addFile(ScanFileABC, bytesOf("a\x1A"
                                        "rest"));
     },
     "00", 0},
    {"InputDigitThen1AIsData", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) {
         h.addFile(ScanFileABC, bytesOf("1\x1A"
                                        "rest"));
     },
     "00", 0},
    {"InputHeadReadAccessDenied", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) {
         addScanFile(h);
         // The open itself reads the start of the file, so this failure ends the open and not a
         // later read. Errors 5, 32 and 33 give "9L" at this point; others, such as 31 and 6, give
         // "97".
         h.failNext(HostCall::Read, dosFailure(5));
     },
     "9L", 0x4C39},
    {"InputHeadReadSharingViolation", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) {
         addScanFile(h);
         h.failNext(HostCall::Read, dosFailure(32));
     },
     "9L", 0x4C39},
    {"InputHeadReadLockViolation", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) {
         addScanFile(h);
         h.failNext(HostCall::Read, dosFailure(33));
     },
     "9L", 0x4C39},
    {"InputHeadReadGeneralFailure", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) {
         addScanFile(h);
         h.failNext(HostCall::Read, dosFailure(31));
     },
     "97", 0x3739},
    {"InputHeadReadInvalidHandle", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) {
         addScanFile(h);
         h.failNext(HostCall::Read, dosFailure(6));
     },
     "97", 0x3739},
    {"InputTextFileWithHeader", "LIST.DAT", 66, OpenMode::Input,
     [](FakeDosHost& h) { h.addFile("C:list.dat", bytesOf("T\x1A\x42\0abcd"sv)); }, "39", 0x3933},
    {"InputTextFileWithoutHeader", "LIST.DAT", 66, OpenMode::Input,
     [](FakeDosHost& h) { h.addFile("C:list.dat", bytesOf("T\r\nZ\x1A")); }, "00", 0},
    {"InputUnparsableName", "FLISTABC.WRK[X]", 129, OpenMode::Input, addScanFile, "39", 0x3933},
    {"InputLengthOverRecordSize", "FLIST.WRK[B130]", 129, OpenMode::Input, addShortScanFile, "39",
     0x3933},
    {"InputLengthWithinRecordSize", "FLIST.WRK[B128]", 129, OpenMode::Input, addShortScanFile, "00",
     0},
    {"InputBufferRefused", ScanName, 129, OpenMode::Input,
     [](FakeDosHost& h) {
         addScanFile(h);
         // The file exists and can be opened, so "96" comes from the refused buffer alone. A
         // handle already obtained must not stay open after it.
         h.failNext(HostCall::Allocate);
     },
     "96", 0x3639},
    // Mode 4, output.
    {"OutputNewFile", ListName, 66, OpenMode::Output, nothing, "00", 0},
    {"OutputNotedMode5", ListName, 66, OpenMode::OutputNoted, nothing, "07", 0},
    {"OutputExistingFile", ListName, 66, OpenMode::Output, addListFile, "00", 0},
    {"OutputReadOnlyFile", ListName, 66, OpenMode::Output,
     [](FakeDosHost& h) { h.addFile(ListFileABC, bytesOf("KEEP\r\x1A"), true); }, "37", 0x3733,
     ListFileABC},
    {"OutputMissingDirectory", "P\\KESTAVL.AB[N]", 66, OpenMode::Output, nothing, "92", 0x3239},
    {"OutputForeignFile", ListName, 66, OpenMode::Output,
     [](FakeDosHost& h) { h.addFile(ListFileABC, bytesOf("Q\x1A\x42\0data"sv)); }, "9I", 0x4939,
     ListFileABC},
    {"OutputLowerCaseLetterThen1A", ListName, 66, OpenMode::Output,
     [](FakeDosHost& h) { h.addFile(ListFileABC, bytesOf("q\x1A")); }, "00", 0},
    {"OutputCreateAccessDenied", ListName, 66, OpenMode::Output,
     [](FakeDosHost& h) {
         addListFile(h);
         // Create comes after the look at the old file and must leave that file whole when it
         // fails. Error 5 gives "91" here, unlike the "37" for a denied look.
         h.failNext(HostCall::Create, dosFailure(5));
     },
     "91", 0x3139, ListFileABC},
    {"OutputCreateTooManyOpenFiles", ListName, 66, OpenMode::Output,
     [](FakeDosHost& h) {
         addListFile(h);
         h.failNext(HostCall::Create, dosFailure(4));
     },
     "91", 0x3139, ListFileABC},
    {"OutputCreatePathNotFound", ListName, 66, OpenMode::Output,
     [](FakeDosHost& h) {
         addListFile(h);
         // Error 3 gives "92" for output, where an input open gives "35" for it.
         h.failNext(HostCall::Create, dosFailure(3));
     },
     "92", 0x3239, ListFileABC},
    {"OutputCreateGeneralFailure", ListName, 66, OpenMode::Output,
     [](FakeDosHost& h) {
         addListFile(h);
         h.failNext(HostCall::Create, dosFailure(31));
     },
     "97", 0x3739, ListFileABC},
    // The second open call is the one for reading and writing, deny all.
    {"OutputExclusiveOpenAccessDenied", ListName, 66, OpenMode::Output,
     [](FakeDosHost& h) {
         addListFile(h);
         // The last argument lets one Open call through, the look at the old file, and fails the
         // next. Without it the look would fail, which the OutputLook rows cover.
         h.failNext(HostCall::Open, dosFailure(5), 1);
     },
     "37", 0x3733, ListFileABC},
    {"OutputExclusiveOpenTooManyOpenFiles", ListName, 66, OpenMode::Output,
     [](FakeDosHost& h) {
         addListFile(h);
         h.failNext(HostCall::Open, dosFailure(4), 1);
     },
     "91", 0x3139, ListFileABC},
    {"OutputExclusiveOpenSharingViolation", ListName, 66, OpenMode::Output,
     [](FakeDosHost& h) {
         addListFile(h);
         h.failNext(HostCall::Open, dosFailure(32), 1);
     },
     "97", 0x3739, ListFileABC},
    // The look at an existing file before it is replaced: when it fails,
    // the file is left as it was.
    {"OutputLookOpenAccessDenied", ListName, 66, OpenMode::Output,
     [](FakeDosHost& h) {
         addListFile(h);
         h.failNext(HostCall::Open, dosFailure(5));
     },
     "37", 0x3733, ListFileABC},
    {"OutputLookOpenGeneralFailure", ListName, 66, OpenMode::Output,
     [](FakeDosHost& h) {
         addListFile(h);
         h.failNext(HostCall::Open, dosFailure(31));
     },
     "97", 0x3739, ListFileABC},
    {"OutputLookReadAccessDenied", ListName, 66, OpenMode::Output,
     [](FakeDosHost& h) {
         addListFile(h);
         // A denied read during the look gives "37", not the "9L" of an input open: for output, a
         // file that cannot be read counts as one that cannot be replaced.
         h.failNext(HostCall::Read, dosFailure(5));
     },
     "37", 0x3733, ListFileABC},
    {"OutputLookReadGeneralFailure", ListName, 66, OpenMode::Output,
     [](FakeDosHost& h) {
         addListFile(h);
         h.failNext(HostCall::Read, dosFailure(31));
     },
     "97", 0x3739, ListFileABC},
    // A new file that 5Bh could not create is still created by 3Ch.
    {"OutputNewFileAfterFailedCreateNew", ListName, 66, OpenMode::Output,
     [](FakeDosHost& h) { h.failNext(HostCall::CreateNew, dosFailure(31)); }, "00", 0},
    {"OutputLengthOverRecordSize", "KESTAVL.ABC[N67]", 66, OpenMode::Output, addListFile, "39",
     0x3933, ListFileABC},
    {"OutputUnparsableName", "KESTAVL.ABC[N0]", 66, OpenMode::Output, addListFile, "39", 0x3933,
     ListFileABC},
    {"OutputBufferRefused", ListName, 66, OpenMode::Output,
     [](FakeDosHost& h) {
         addListFile(h);
         // The old bytes must survive, so the buffer has to be obtained before the old file is
         // replaced.
         h.failNext(HostCall::Allocate);
     },
     "96", 0x3639, ListFileABC},
    // Modes this layer does not offer.
    {"InputBackwardMode2", ScanName, 129, OpenMode::InputBackward, addScanFile, "37", 0x3733,
     ScanFileABC},
    {"InputOutputMode6", ListName, 66, OpenMode::InputOutput, addListFile, "37", 0x3733,
     ListFileABC},
    {"ExtendMode7", ListName, 66, OpenMode::Extend, addListFile, "37", 0x3733, ListFileABC},
};

INSTANTIATE_TEST_SUITE_P(Outcomes, RecordOpenTest, ::testing::ValuesIn(openCases), ByLabel{});

// Names that are refused without any call that reaches a file: the kinds
// this layer does not read or write, and a record length above the record
// size. An existing output file keeps its bytes.
struct RefusedName {
    const char* label;
    std::string_view field;
};

void PrintTo(const RefusedName& c, std::ostream* out) { *out << c.label; }

class RefusedBeforeDiskTest : public RunningTest,
                              public ::testing::WithParamInterface<RefusedName> {};

TEST_P(RefusedBeforeDiskTest, TouchesNoFile) {
    const Bytes old = bytesOf("OLD\r\x1A");
    fake.addFile("C:list.dat", old);
    for (const OpenMode mode : {OpenMode::Input, OpenMode::Output}) {
        SCOPED_TRACE(static_cast<int>(mode));
        DeclaredFile f(GetParam().field, 66);
        const std::size_t callsBefore = fake.callCount();
        f.file.open(mode);
        EXPECT_TRUE(outcome(f.file, "39", 0x3933));
        const auto& calls = fake.calls();
        const auto fileCalls = std::count_if(
            calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), calls.end(), [](HostCall c) {
                return c == HostCall::Open || c == HostCall::CreateNew || c == HostCall::Create ||
                       c == HostCall::Read || c == HostCall::Write;
            });
        EXPECT_EQ(fileCalls, 0);
        EXPECT_EQ(fake.file("C:list.dat"), old);
        EXPECT_TRUE(nothingHeld(fake, baselineBlocks));
    }
}

// The name parser accepts these kinds and lengths; the refusal comes from open. 67 is one more
// than the record size of 66, the smallest length that is too long.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedBeforeDiskTest,
    ::testing::Values(RefusedName{"KindC", "LIST.DAT[C]"}, RefusedName{"KindD", "LIST.DAT[D]"},
                      RefusedName{"KindE", "LIST.DAT[E]"}, RefusedName{"KindF", "LIST.DAT[F]"},
                      RefusedName{"KindR", "LIST.DAT[R]"}, RefusedName{"KindV", "LIST.DAT[V]"},
                      RefusedName{"KindNLengthOverRecordSize", "LIST.DAT[N67]"},
                      RefusedName{"KindBLengthOverRecordSize", "LIST.DAT[B67]"}),
    ByLabel{});

TEST_F(RunningTest, SecondOpenGives41AndKeepsTheFirst) {
    // The two records differ, so the read below can tell whether the refused second open moved the
    // position.
    fake.addFile(ScanFileABC, joined({repeated('a', 129), repeated('b', 129)}));
    DeclaredFile f(ScanName, 129);
    f.file.open(OpenMode::Input);
    ASSERT_TRUE(outcome(f.file, "00", 0));

    f.file.open(OpenMode::Input);
    EXPECT_TRUE(outcome(f.file, "41", 0x3134));
    EXPECT_TRUE(f.file.isOpen());
    // A second handle would mean that the refused open had reached the disk and left its handle
    // behind.
    EXPECT_EQ(fake.openHandles(), 1U);

    f.file.read();  // still at the first record
    EXPECT_TRUE(outcome(f.file, "00", 0));
    EXPECT_EQ(f.area, repeated('a', 129));
}

TEST_F(RunningTest, OpenAfterCloseWithLockGives38) {
    DeclaredFile f(ListName, 66);
    f.file.open(OpenMode::Output);
    f.writeRecord(padded(bytesOf("A"), 66));
    f.file.close(runsupport::CloseOption::CloseWithLock);
    EXPECT_TRUE(outcome(f.file, "00", 0));
    EXPECT_EQ(fake.file(ListFileABC), bytesOf("A\r\x1A"));

    for (const OpenMode mode : {OpenMode::Output, OpenMode::Input}) {
        f.file.open(mode);
        EXPECT_TRUE(outcome(f.file, "38", 0x3833));
        EXPECT_FALSE(f.file.isOpen());
    }
    EXPECT_EQ(fake.file(ListFileABC), bytesOf("A\r\x1A"));
    EXPECT_TRUE(nothingHeld(fake, baselineBlocks));
}

TEST_F(RunningTest, ClosedFileCanBeOpenedAgain) {
    fake.addFile(ScanFileABC, repeated('z', 129));
    DeclaredFile f(ScanName, 129);
    for (int round = 0; round < 2; ++round) {
        f.file.open(OpenMode::Input);
        EXPECT_TRUE(outcome(f.file, "00", 0));
        f.file.read();
        EXPECT_TRUE(outcome(f.file, "00", 0));
        f.file.read();
        EXPECT_TRUE(outcome(f.file, "10", 0x3031));
        f.file.close(runsupport::CloseOption::Close);
        EXPECT_TRUE(outcome(f.file, "00", 0));
    }
    EXPECT_TRUE(nothingHeld(fake, baselineBlocks));
}

}  // namespace
}  // namespace kestav::testing
