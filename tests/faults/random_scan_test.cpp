// Scan files of random bytes and random lengths, and scan files that end
// in a partial record. The list file and exit status must be what the
// filter rules give for the same bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bytes.h"
#include "dos_names.h"
#include "fake_dos_host.h"
#include "list_file_oracle.h"
#include "program_run.h"
#include "programs.h"

namespace kestav::testing {
namespace {

const Bytes OldList = bytesOf("old list\r\x1a");

struct Expected {
    std::uint8_t status = 0;
    std::optional<Bytes> list;  // nullopt: the old list stays
};

Expected fromReference(const Bytes& scan) {
    const ScanVerdict verdict = filterScan(scan);
    Expected e;
    if (verdict.refused || verdict.matches == 0) return e;
    e.status = listExitStatus(verdict.matches);
    e.list = listFileBytes('n', verdict.records);
    return e;
}

void expectRun(const Bytes& scan, const Expected& expected) {
    FakeDosHost fake;
    fake.addFile(ScanFileABC, scan);
    fake.addFile(ListFileABC, OldList);
    const ProgramEnd run = runOnFakeHost(fake, ListBuilder, " ABC");
    ASSERT_TRUE(run.ended) << run.escaped;
    EXPECT_EQ(run.status, expected.status);
    EXPECT_EQ(fake.standardError(), "");
    EXPECT_EQ(fake.file(ListFileABC), expected.list ? *expected.list : OldList);
    EXPECT_EQ(fake.file(ScanFileABC), scan);
    EXPECT_EQ(fake.liveBlocks(), 0u);
    EXPECT_EQ(fake.openHandles(), 0u);
}

// Bytes that make paths: mostly letters, with the bytes the filter looks
// for made frequent.
std::uint8_t pathByte(std::mt19937& rng) {
    // The NUL and the blank too: a literal would end at the NUL.
    static const std::string frequent("\\.GIFgif:\0 ", 11);
    if (rng() % 3 == 0) return static_cast<std::uint8_t>(frequent[rng() % frequent.size()]);
    return static_cast<std::uint8_t>(rng() % 256);
}

// A record whose path is random, often ends in ".GIF", and is followed by
// a NUL, by nothing (a path of 66 bytes), or by a ".GIF" past byte 66.
Bytes randomRecord(std::mt19937& rng) {
    Bytes record;
    const std::size_t length = rng() % 70;
    for (std::size_t i = 0; i < length; ++i) record.push_back(pathByte(rng));
    if (rng() % 2) {
        const Bytes gif = bytesOf(".GIF");
        const std::size_t at = std::min<std::size_t>(record.size(), rng() % 67);
        record.resize(at);
        record.insert(record.end(), gif.begin(), gif.end());
    }
    switch (rng() % 3) {
    case 0: record.push_back(0); break;
    case 1: break;
    default: record.resize(ListRecordSize, 'P'); break;
    }
    while (record.size() < ScanRecordSize) record.push_back(static_cast<std::uint8_t>(rng() % 256));
    record.resize(ScanRecordSize);
    return record;
}

TEST(RandomScanFile, RandomBytesOfRandomLength) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 3000 && !::testing::Test::HasFailure(); ++round) {
        Bytes scan(rng() % 6000);
        for (auto& b : scan) b = static_cast<std::uint8_t>(rng() % 256);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(scan.size()) +
                     " bytes");
        expectRun(scan, fromReference(scan));
    }
}

TEST(RandomScanFile, RandomPathsWithMatches) {
    std::mt19937 rng(77);
    std::size_t matches = 0;
    for (int round = 0; round < 3000 && !::testing::Test::HasFailure(); ++round) {
        Bytes scan;
        const std::size_t records = rng() % 70;
        for (std::size_t i = 0; i < records; ++i) {
            const Bytes record = randomRecord(rng);
            scan.insert(scan.end(), record.begin(), record.end());
        }
        if (rng() % 2 && !scan.empty())
            scan.resize(scan.size() - 1 - rng() % 128);  // a partial last record
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(scan.size()) +
                     " bytes");
        const Expected expected = fromReference(scan);
        matches += expected.status;
        expectRun(scan, expected);
    }
    EXPECT_GT(matches, 9000u) << "the generator makes too few matches to show anything";
}

// Cases of a last record shorter than 129 bytes, with what they must give
// written out by hand.
struct PartialCase {
    std::string name;
    std::string last;  // the bytes of the short last record
    std::string path;  // the path record's text, "" for no match
    std::string fileName;
};

class PartialLastRecord : public ::testing::TestWithParam<PartialCase> {};

TEST_P(PartialLastRecord, IsExaminedWithBlanksForTheMissingBytes) {
    const PartialCase& c = GetParam();
    // One full record with a match before the short one.
    Bytes scan = scanRecord("C:\\FIRST.GIF");
    const Bytes last = bytesOf(c.last);
    scan.insert(scan.end(), last.begin(), last.end());

    std::vector<Bytes> records{listRecord("C:\\FIRST.GIF"), listRecord("FIRST.GIF")};
    if (!c.path.empty()) {
        records.push_back(listRecord(c.path));
        records.push_back(listRecord(c.fileName));
    }
    expectRun(scan,
              Expected{static_cast<std::uint8_t>(records.size() / 2), listFileBytes('n', records)});
}

std::string partialCaseName(const ::testing::TestParamInfo<PartialCase>& c) { return c.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Cases, PartialLastRecord,
    ::testing::Values(PartialCase{"OneByte", "X", "", ""},
                      PartialCase{"PathWithNul", std::string("C:\\P\\LAST.GIF") + '\0' + "rest",
                                  "C:\\P\\LAST.GIF", "LAST.GIF"},
                      PartialCase{"GifWithoutNulRunsIntoBlanks", "C:\\LAST.GIF", "", ""},
                      PartialCase{"NoNulGifAtBytes63To66", std::string(62, 'L') + ".GIF" + "more",
                                  std::string(62, 'L') + ".GIF", std::string(62, 'L') + ".GIF"},
                      PartialCase{"NoNulGifEndsAtByte65", std::string(61, 'L') + ".GIF", "", ""},
                      PartialCase{"OneByteShortOfFull",
                                  std::string("A\\B.GIF") + '\0' + std::string(120, 'z'),
                                  "A\\B.GIF", "B.GIF"}),
    partialCaseName);

}  // namespace
}  // namespace kestav::testing
