// A list file that cannot be written completely, or a scan file that
// cannot be read to its end, ends the run with the fatal report and exit
// status 99 instead of a count that would claim a list that is not on disk.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "case_names.h"
#include "list_builder_run.h"
#include "list_file_oracle.h"
#include "program_failures.h"

namespace kestav::testing {
namespace {

using namespace std::string_literals;
using runsupport::dos_error::AccessDenied;
using runsupport::dos_error::GeneralFailure;

constexpr Fault DiskFull{Fault::Kind::ShortCount};

Bytes matches(unsigned count) {
    std::vector<Bytes> records;
    for (unsigned i = 0; i < count; ++i) records.push_back(scanRecord("C:\\PICS\\CAT.GIF"));
    return scanFile(records);
}

const Bytes EarlierList = listFileOf({{"C:\\OLD\\OLD.GIF", "OLD.GIF"}});

// A scan file with a match and an earlier list, and the scan file's open
// failing with `error`.
std::function<void(FakeDosHost&)> failScanOpen(runsupport::DosError error) {
    return [error](FakeDosHost& f) {
        f.addFile(ScanFileABC, matches(1));
        f.addFile(ListFileABC, EarlierList);
        f.failNext(HostCall::Open, Fault{Fault::Kind::Error, error});
    };
}

using ListFailure = FileFailureTest<ListBuilder>;

TEST_P(ListFailure, EndsWithTheFatalReportAndNoCount) { expectTheFatalReport(); }

const FileFailureCase FailureCases[] = {
    {"ReadOnlyListFile", " ABC",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, matches(2));
         f.addFile(ListFileABC, EarlierList, /*readOnly=*/true);
     },
     "37", ListFileABC, ListFileABC},
    // Written by a program of another kind: a capital letter and 0x1A.
    {"ForeignListFile", " ABC",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, matches(1));
         f.addFile(ListFileABC, bytesOf("Z\x1A"
                                        "foreign data\r\n\x1A"));
     },
     "9I", ListFileABC, ListFileABC},
    {"NoMemoryForTheListBuffer", " ABC",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, matches(1));
         f.failNext(HostCall::Allocate, {}, 2);  // after the run's block and the scan buffer
     },
     "96", ListFileABC, ListFileABC},
    // "KESTAVL.\AB[N]" puts the list file into a directory "kestavl.", which does not exist.
    {"ListDirectoryMissing", " \\AB",
     [](FakeDosHost& f) {
         f.addDirectory("C:flist\\");
         f.addFile("C:flist\\ab.wrk", matches(1));
     },
     "92", "C:kestavl.\\ab", "C:kestavl.\\ab"},
    // One pair fits into the buffer, so the disk fills when the close writes it.
    {"DiskFullAtClose", " ABC",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, matches(1));
         f.failNext(HostCall::Write, DiskFull);
     },
     "34", ListFileABC, std::nullopt},
    // 31 pairs (4216 bytes) fill the 4096-byte buffer inside a write.
    {"DiskFullOnWrite", " ABC",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, matches(31));
         f.failNext(HostCall::Write, DiskFull);
     },
     "34", ListFileABC, std::nullopt},
    {"WriteDenied", " ABC",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, matches(31));
         f.failNext(HostCall::Write, Fault{Fault::Kind::Error, AccessDenied});
     },
     "91", ListFileABC, std::nullopt},
    {"WriteErrorAtClose", " ABC",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, matches(1));
         f.failNext(HostCall::Write, Fault{Fault::Kind::Error, GeneralFailure});
     },
     "97", ListFileABC, std::nullopt},
    // The scan file is closed first; the second close is the list file's.
    {"ListCloseFails", " ABC",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, matches(1));
         f.failNext(HostCall::Close, Fault{Fault::Kind::Error, GeneralFailure}, 1);
     },
     "97", ListFileABC, std::nullopt},
    // 40 records (5160 bytes) need a second buffer; reading it fails. The
    // reads before it: the first two bytes and the first buffer, at open.
    {"ScanReadFails", " ABC",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, matches(40));
         f.failNext(HostCall::Read, Fault{Fault::Kind::Error, GeneralFailure}, 2);
     },
     "30", ScanFileABC, std::nullopt},
    // The scan file is there and opens, but the look at its first two bytes
    // fails: bytes that cannot be read are not "no scan file".
    {"ScanLookFails", " ABC",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, matches(2));
         f.addFile(ListFileABC, EarlierList);
         f.failNext(HostCall::Read, Fault{Fault::Kind::Error, GeneralFailure});
     },
     "97", ScanFileABC, ListFileABC},
    {"ScanLookLocked", " ABC",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, matches(2));
         f.failNext(HostCall::Read,
                    Fault{Fault::Kind::Error, runsupport::dos_error::LockViolation});
     },
     "9L", ScanFileABC, ListFileABC},
    // The open of the scan file fails for a reason other than "no such
    // file", "access denied" or "held by another run": a failure, never
    // "nothing to do".
    {"NoMemoryForTheScanBuffer", " ABC",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, matches(1));
         f.addFile(ListFileABC, EarlierList);
         f.failNext(HostCall::Allocate, {}, 1);  // the first block is the run's own
     },
     "96", ScanFileABC, ListFileABC},
    {"ScanOpenTooManyFiles", " ABC", failScanOpen(runsupport::dos_error::TooManyOpenFiles), "91",
     ScanFileABC, ListFileABC},
    {"ScanOpenInvalidHandle", " ABC", failScanOpen(runsupport::dos_error::InvalidHandle), "97",
     ScanFileABC, ListFileABC},
    {"ScanOpenNoMemory", " ABC", failScanOpen(runsupport::dos_error::InsufficientMemory), "97",
     ScanFileABC, ListFileABC},
    {"ScanOpenGeneralFailure", " ABC", failScanOpen(GeneralFailure), "97", ScanFileABC,
     ListFileABC},
    {"ScanOpenNoLock", " ABC", failScanOpen(runsupport::dos_error::LockViolation), "97",
     ScanFileABC, ListFileABC},
    // A device that refuses the bytes fails as a file does.
    {"DeviceRefusesThePathRecord", " ABC",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, matches(3));
         f.addDevice(ListFileABC);
         f.failNext(HostCall::Write, DiskFull);
     },
     "34", ListFileABC, std::nullopt},
    {"DeviceFailsTheNameRecord", " ABC",
     [](FakeDosHost& f) {
         f.addFile(ScanFileABC, matches(3));
         f.addDevice(ListFileABC);
         f.failNext(HostCall::Write, Fault{Fault::Kind::Error, GeneralFailure}, 1);
     },
     "97", ListFileABC, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Failures, ListFailure, ::testing::ValuesIn(FailureCases), ByLabel{});

// The scan file has been read to its end and the list is complete, so a
// failed close of the scan file changes nothing the count stands for.
TEST_F(ListBuilderRun, FailedCloseOfTheScanFileKeepsTheCount) {
    fake.addFile(ScanFileABC, matches(2));
    fake.failNext(HostCall::Close, Fault{Fault::Kind::Error, GeneralFailure});

    EXPECT_EQ(run(" ABC"), 2);

    EXPECT_EQ(listFile(),
              listFileOf({{"C:\\PICS\\CAT.GIF", "CAT.GIF"}, {"C:\\PICS\\CAT.GIF", "CAT.GIF"}}));
    EXPECT_EQ(fake.standardError(), "");
    EXPECT_TRUE(nothingHeld(fake));
}

// Reading the first buffer at open may fail; the first read tries again.
TEST_F(ListBuilderRun, FailedFirstFillIsReadAgain) {
    fake.addFile(ScanFileABC, matches(2));
    fake.failNext(HostCall::Read, Fault{Fault::Kind::Error, GeneralFailure}, 1);

    EXPECT_EQ(run(" ABC"), 2);

    EXPECT_EQ(listFile(),
              listFileOf({{"C:\\PICS\\CAT.GIF", "CAT.GIF"}, {"C:\\PICS\\CAT.GIF", "CAT.GIF"}}));
    EXPECT_EQ(fake.standardError(), "");
    EXPECT_TRUE(nothingHeld(fake));
}

// A list file that is a character device takes the list as it comes, each
// record at once, and the count stands.
TEST_F(ListBuilderRun, DeviceListFileTakesTheListAndTheCountStands) {
    fake.addFile(ScanFileABC, matches(3));
    fake.addDevice(ListFileABC);

    EXPECT_EQ(run(" ABC"), 3);

    const ListPair cat{"C:\\PICS\\CAT.GIF", "CAT.GIF"};
    EXPECT_EQ(fake.deviceOutput(), listFileOf({cat, cat, cat}));
    EXPECT_EQ(fake.standardError(), "");
    EXPECT_TRUE(nothingHeld(fake));
}

}  // namespace
}  // namespace kestav::testing
