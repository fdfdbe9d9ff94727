// A buffer transfer that fails while writing: its status for the write that
// caused it, for every later write and for close; what reaches the disk
// afterwards; and that the file is closed and its buffer freed all the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "test_support.h"

namespace kestav::testing {
namespace {

using runsupport::CloseOption;
using runsupport::DosError;
using runsupport::OpenMode;

std::size_t callsOf(const FakeDosHost& fake, HostCall call) {
    return static_cast<std::size_t>(std::count(fake.calls().begin(), fake.calls().end(), call));
}

// The file is closed, holds nothing, and EndRun has nothing left to close.
void expectClosedForGood(FakeDosHost& fake, DeclaredFile& f, std::size_t baselineBlocks) {
    EXPECT_FALSE(f.file.isOpen());
    EXPECT_EQ(fake.openHandles(), 0U);
    EXPECT_EQ(fake.liveBlocks(), baselineBlocks);
    f.file.close(CloseOption::Close);
    EXPECT_TRUE(outcome(f.file, "42", 0x3234));

    const std::size_t closes = callsOf(fake, HostCall::Close);
    runsupport::ReturnCode = 3;
    try {
        runsupport::EndRun();
    } catch (const RunEnded& end) {
        EXPECT_EQ(end.status, 3);
    }
    EXPECT_EQ(callsOf(fake, HostCall::Close), closes);
}

Bytes fullRecord(std::size_t size) { return repeated('R', size); }

// Disk full on each kind: the write whose bytes fill the 4096-byte buffer is
// the one that gets "34".
struct KindCase {
    const char* label;
    std::string_view name;
    std::size_t recordSize;
    std::size_t transferringWrite;  // counted from 1
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.label; }

using DiskFullTest = DeclaredCaseTest<KindCase>;

TEST_P(DiskFullTest, ShortCountIsStickyAndClosesTheFile) {
    const KindCase& c = row();
    DeclaredFile f(declaration(), c.name, c.recordSize);
    f.file.open(OpenMode::Output);
    ASSERT_TRUE(outcome(f.file, "00", 0));
    fake.failNext(HostCall::Write, Fault{Fault::Kind::ShortCount});

    for (std::size_t k = 1; k < c.transferringWrite; ++k) {
        f.writeRecord(fullRecord(c.recordSize));
        ASSERT_TRUE(outcome(f.file, "00", 0)) << "write " << k;
    }
    EXPECT_EQ(callsOf(fake, HostCall::Write), 0U);

    f.writeRecord(fullRecord(c.recordSize));
    EXPECT_TRUE(outcome(f.file, "34", 0x3433));
    const auto onDisk = fake.file(f.file.dosPath());
    const std::size_t writes = callsOf(fake, HostCall::Write);
    EXPECT_EQ(writes, 1U);

    for (int later = 0; later < 3; ++later) {
        f.writeRecord(fullRecord(c.recordSize));
        EXPECT_TRUE(outcome(f.file, "34", 0x3433));
    }
    EXPECT_EQ(callsOf(fake, HostCall::Write), writes);

    f.file.close(CloseOption::Close);
    EXPECT_TRUE(outcome(f.file, "34", 0x3433));
    EXPECT_EQ(fake.file(f.file.dosPath()), onDisk);
    expectClosedForGood(fake, f, baselineBlocks);
}

// b: 32 x 129 = 4128 bytes. n: 66 + CR, then LF + 66 + CR each, 4147 after
// 61. u: 63 + CR, then 65 each: 4094 after 63 records, 4159 after 64.
const KindCase kindCases[] = {{"KindB", "FLISTABC.WRK[B]", 129, 32},
                              {"KindN", "KESTAVL.ABC[N]", 66, 61},
                              {"KindU", "KESTAVL.ABC[U]", 63, 64}};

INSTANTIATE_TEST_SUITE_P(Kinds, DiskFullTest, withBothDeclarations(kindCases),
                         ByLabelAndDeclaration{});

// Each way a transfer fails, and the status it gives.
struct FailureCase {
    const char* label;
    HostCall call;
    Fault fault;
    const char* status;
    std::uint16_t indicator;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

Fault dosFailure(DosError error) { return Fault{Fault::Kind::Error, error}; }

const FailureCase failureCases[] = {
    {"DiskFull", HostCall::Write, Fault{Fault::Kind::ShortCount}, "34", 0x3433},
    {"FileNotFound", HostCall::Write, dosFailure(2), "92", 0x3239},
    {"PathNotFound", HostCall::Write, dosFailure(3), "92", 0x3239},
    {"TooManyOpenFiles", HostCall::Write, dosFailure(4), "91", 0x3139},
    {"AccessDenied", HostCall::Write, dosFailure(5), "91", 0x3139},
    {"InvalidHandle", HostCall::Write, dosFailure(6), "97", 0x3739},
    {"GeneralFailure", HostCall::Write, dosFailure(31), "97", 0x3739},
    {"SeekAccessDenied", HostCall::Seek, dosFailure(5), "91", 0x3139},
};

using TransferFailureTest = DeclaredCaseTest<FailureCase>;

TEST_P(TransferFailureTest, DuringWrite) {
    const FailureCase& c = row();
    DeclaredFile f(declaration(), "KESTAVL.ABC[N]", 66);
    f.file.open(OpenMode::Output);
    fake.failNext(c.call, c.fault);
    for (int k = 1; k < 61; ++k) f.writeRecord(fullRecord(66));
    ASSERT_TRUE(outcome(f.file, "00", 0));
    f.writeRecord(fullRecord(66));  // the 61st fills the buffer
    EXPECT_TRUE(outcome(f.file, c.status, c.indicator));
    f.writeRecord(fullRecord(66));
    EXPECT_TRUE(outcome(f.file, c.status, c.indicator));
    f.file.close(CloseOption::Close);
    EXPECT_TRUE(outcome(f.file, c.status, c.indicator));
    expectClosedForGood(fake, f, baselineBlocks);
}

TEST_P(TransferFailureTest, OfLastBufferAtClose) {
    const FailureCase& c = row();
    DeclaredFile f(declaration(), "KESTAVL.ABC[N]", 66);
    f.file.open(OpenMode::Output);
    for (int k = 0; k < 3; ++k) {
        f.writeRecord(fullRecord(66));
        ASSERT_TRUE(outcome(f.file, "00", 0));
    }
    fake.failNext(c.call, c.fault);
    const std::size_t closes = callsOf(fake, HostCall::Close);
    f.file.close(CloseOption::Close);
    EXPECT_TRUE(outcome(f.file, c.status, c.indicator));
    EXPECT_EQ(callsOf(fake, HostCall::Close), closes + 1);  // the DOS file is closed all the same
    expectClosedForGood(fake, f, baselineBlocks);
}

INSTANTIATE_TEST_SUITE_P(Failures, TransferFailureTest, withBothDeclarations(failureCases),
                         ByLabelAndDeclaration{});

}  // namespace
}  // namespace kestav::testing
