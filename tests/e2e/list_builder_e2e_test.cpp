// KESTAV1 run as a program: the scan file it is given, the list file and
// the exit status it leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "built_program_run.h"
#include "case_names.h"
#include "disk_files.h"
#include "list_file_oracle.h"
#include "platform.h"
#include "programs.h"
#include "run_checks.h"

namespace kestav::testing {
namespace {

// Puts scan records into flistabc.wrk, runs the list builder with the tail " ABC" and compares the
// kestavl.abc it leaves byte for byte with the expected pairs of path and name. The helpers work
// on one directory, so a test writes its scan, and an earlier list if it needs one, before it
// calls run. The expected exit status is the number of matches, held at 255; with 0 matches the
// list is neither created nor changed. The two parameterized fixtures derived from this one vary
// the earlier list file and the scan.
class ListBuilderRun : public BuiltProgramRun {
protected:
    void writeScan(const std::vector<Bytes>& records) const {
        writeBytes(at("flistabc.wrk"), scanFile(records));
    }

    RunResult run(std::string_view tail = " ABC") const {
        return runIn(listBuilderProgram(), tail);
    }

    Bytes list() const { return readBytes(at("kestavl.abc")); }
};

// A list that an earlier run left, to see whether a run keeps or replaces it.
Bytes earlierList() {
    // This path occurs in no scan of these tests, so a list that was rewritten cannot compare
    // equal to this one.
    std::vector<ListPair> pairs;
    pairs.push_back({"C:\\OLD\\EARLIER.GIF", "EARLIER.GIF"});
    return listFileOf(pairs);
}

// The expected bytes are put together by hand here instead of by listFileOf, so that the layout is
// also checked without the oracle the other tests rely on.
TEST_F(ListBuilderRun, CatGifGivesPathRecordAndNameRecord) {
    writeScan({scanRecord("C:\\PICS\\CAT.GIF")});

    EXPECT_TRUE(quietRun(run(), 1));

    // The path record, CR, LF, the name record, CR, 0x1A: 66 + 2 + 66 + 2.
    Bytes expected = bytesOf("C:\\PICS\\CAT.GIF");
    expected.resize(66, 0x00);
    expected.push_back(0x0D);
    expected.push_back(0x0A);
    for (const char c : std::string_view("CAT.GIF"))
        expected.push_back(static_cast<std::uint8_t>(c));
    // The vector already holds the path record and CR LF, 68 bytes, so growing it to 68 + 66 = 134
    // pads the name record alone.
    expected.resize(134, 0x00);
    expected.push_back(0x0D);
    expected.push_back(0x1A);
    EXPECT_TRUE(sameBytes(list(), expected));
    EXPECT_EQ(entriesOf(directory()), (std::vector<std::string>{"flistabc.wrk", "kestavl.abc"}));
}

TEST_F(ListBuilderRun, KeepsOnlyUpperCaseGifPathsInScanOrder) {
    // 8 bytes of directory, 54 of N and 4 of ".GIF" make exactly 66, the whole part of a scan
    // record that is examined.
    const std::string sixtySixBytes =
        "C:\\LONG\\" + std::string(54, 'N') + ".GIF";  // no NUL in 1-66
    Bytes unterminated = scanRecord(sixtySixBytes + "REST.TXT");
    // The path ends at its NUL as a .TXT file; the .GIF path copied in from byte 67 on must not
    // count as a match.
    Bytes gifOnlyBeyond66 = scanRecord("C:\\NOTE.TXT");
    const std::string_view lateGif = "C:\\LATE.GIF";
    std::copy(lateGif.begin(), lateGif.end(), gifOnlyBeyond66.begin() + 66);

    // 15 records, of which 8 match. The suffix must be ".GIF" in capitals and end the path, so a
    // blank after it or a missing dot rules a record out, while ".GIF" alone is enough. With 63
    // letters before it the suffix ends at byte 67, and the examined 66 bytes stop at ".GI".
    writeScan({
        scanRecord("C:\\PICS\\cat.gif"),
        scanRecord("C:\\PICS\\CAT.Gif"),
        scanRecord("C:\\PICS\\CAT.GIF "),
        scanRecord("C:\\A.B\\DOG.GIF"),
        scanRecord("CAT.GIF"),
        scanRecord("C:CAT.GIF"),
        scanRecord(".GIF"),
        scanRecord("GIF"),
        scanRecord(""),
        unterminated,
        scanRecord(std::string(63, 'A') + ".GIF"),  // the ".GIF" ends after byte 66
        gifOnlyBeyond66,
        scanRecord("C:\\A.B\\DOG.GIF"),
        scanRecord(std::string_view("C:\\A\r\n\x1A\\CR.GIF")),
        scanRecord("C:\\MY PICS\\A B.GIF"),
    });

    EXPECT_TRUE(quietRun(run(), 8));

    // The name is what follows the last backslash. Without a backslash it is the whole path, so
    // "C:CAT.GIF" keeps its drive letter. The DOG.GIF path stands twice in the scan and is listed
    // twice, and CR, LF and 0x1A inside a path are copied like other bytes.
    std::vector<ListPair> pairs;
    pairs.push_back({"C:\\A.B\\DOG.GIF", "DOG.GIF"});
    pairs.push_back({"CAT.GIF", "CAT.GIF"});
    pairs.push_back({"C:CAT.GIF", "C:CAT.GIF"});
    pairs.push_back({".GIF", ".GIF"});
    pairs.push_back({sixtySixBytes, std::string(54, 'N') + ".GIF"});
    pairs.push_back({"C:\\A.B\\DOG.GIF", "DOG.GIF"});
    pairs.push_back({"C:\\A\r\n\x1A\\CR.GIF", "CR.GIF"});
    pairs.push_back({"C:\\MY PICS\\A B.GIF", "A B.GIF"});
    EXPECT_TRUE(sameBytes(list(), listFileOf(pairs)));
}

// Paths C:\P\F000.GIF, C:\P\F001.GIF, ... with their pairs.
struct NumberedPaths {
    std::vector<Bytes> scan;
    std::vector<ListPair> list;
};

// Builds the scan and the list expected from it in the same order. pathFormat takes one int and
// must give fewer than 32 bytes, or snprintf cuts the path. nameStart is the offset of the name:
// "C:\P\" is 5 bytes, so number 7 gives C:\P\F007.GIF with the name F007.GIF.
NumberedPaths numberedPaths(int count, const char* pathFormat, std::size_t nameStart) {
    NumberedPaths paths;
    paths.scan.reserve(static_cast<std::size_t>(count));
    paths.list.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        char path[32];
        std::snprintf(path, sizeof path, pathFormat, i);
        paths.scan.push_back(scanRecord(path));
        paths.list.push_back({path, std::string(path).substr(nameStart)});
    }
    return paths;
}

// 256 is the first count that does not fit an exit status. Cut to one byte it would be 0, the
// status of a run that found nothing, so the expected status stays at 255.
TEST_F(ListBuilderRun, TwoHundredFiftySixMatchesExitWith255) {
    const NumberedPaths paths = numberedPaths(256, "C:\\P\\F%03d.GIF", 5);
    writeScan(paths.scan);

    EXPECT_TRUE(quietRun(run(), 255));

    const Bytes written = list();
    // 256 pairs are 512 lines with 511 separators between them; the last line ends with CR and
    // 0x1A and adds no LF.
    EXPECT_EQ(std::count(written.begin(), written.end(), std::uint8_t{0x0A}), 511);  // 512 lines
    EXPECT_TRUE(sameBytes(written, listFileOf(paths.list)));
}

TEST_F(ListBuilderRun, SixtyFiveThousandFiveHundredThirtySixMatchesKeepTheWholeList) {
    const NumberedPaths paths = numberedPaths(65536, "C:\\D\\N%05d.GIF", 5);
    writeScan(paths.scan);

    EXPECT_TRUE(quietRun(run(), 255));

    const Bytes written = list();
    // 131072 records of 66 bytes, a CR LF between each two, CR and 0x1A at the end.
    ASSERT_EQ(written.size(), 131072u * 66u + 131071u * 2u + 2u);
    const auto recordAt = [&](std::size_t k) {
        const auto from = written.begin() + static_cast<std::ptrdiff_t>(k * 68);
        return Bytes(from, from + 66);
    };
    EXPECT_TRUE(sameBytes(recordAt(0), listRecord("C:\\D\\N00000.GIF")));
    EXPECT_TRUE(sameBytes(recordAt(1), listRecord("N00000.GIF")));
    EXPECT_TRUE(sameBytes(recordAt(std::size_t{2} * 40000), listRecord("C:\\D\\N40000.GIF")));
    EXPECT_TRUE(sameBytes(recordAt(2 * 40000 + 1), listRecord("N40000.GIF")));
    EXPECT_TRUE(sameBytes(recordAt(131070), listRecord("C:\\D\\N65535.GIF")));
    EXPECT_TRUE(sameBytes(recordAt(131071), listRecord("N65535.GIF")));
    EXPECT_EQ(written[written.size() - 2], 0x0D);
    EXPECT_EQ(written[written.size() - 1], 0x1A);
    EXPECT_TRUE(sameBytes(written, listFileOf(paths.list)));
}

TEST_F(ListBuilderRun, LastPartialRecordWithNulIsExamined) {
    Bytes scan = scanFile(std::vector<Bytes>{scanRecord("C:\\A.GIF")});
    // The length is given because the literal holds a NUL: 8 bytes of path, the NUL and 22 bytes
    // after it make 31. The NUL ends the path, so the record counts although it is short.
    const Bytes partial = bytesOf(std::string_view("C:\\B.GIF\0tail of a short record", 31));
    scan.insert(scan.end(), partial.begin(), partial.end());
    writeBytes(at("flistabc.wrk"), scan);

    EXPECT_TRUE(quietRun(run(), 2));

    std::vector<ListPair> pairs;
    pairs.push_back({"C:\\A.GIF", "A.GIF"});
    pairs.push_back({"C:\\B.GIF", "B.GIF"});
    EXPECT_TRUE(sameBytes(list(), listFileOf(pairs)));
}

TEST_F(ListBuilderRun, LastPartialRecordWithoutNulRunsIntoBlanksAndDoesNotMatch) {
    Bytes scan = scanFile(std::vector<Bytes>{scanRecord("C:\\A.GIF")});
    // Only the 8 bytes of the path, with no NUL. The missing rest is taken as blanks, so ".GIF" no
    // longer ends the path and only the first record matches.
    const Bytes partial = bytesOf("C:\\B.GIF");
    scan.insert(scan.end(), partial.begin(), partial.end());
    writeBytes(at("flistabc.wrk"), scan);

    EXPECT_TRUE(quietRun(run(), 1));

    std::vector<ListPair> pairs;
    pairs.push_back({"C:\\A.GIF", "A.GIF"});
    EXPECT_TRUE(sameBytes(list(), listFileOf(pairs)));
}

TEST_F(ListBuilderRun, SecondRunReplacesTheList) {
    // The first list is the longer one, three pairs against one, so that bytes left over from it
    // would show in the comparison.
    writeScan({scanRecord("C:\\ONE.GIF"), scanRecord("C:\\TWO.GIF"), scanRecord("C:\\THREE.GIF")});
    ASSERT_TRUE(quietRun(run(), 3));
    writeScan({scanRecord("C:\\X\\FOUR.GIF")});

    EXPECT_TRUE(quietRun(run(), 1));

    std::vector<ListPair> pairs;
    pairs.push_back({"C:\\X\\FOUR.GIF", "FOUR.GIF"});
    EXPECT_TRUE(sameBytes(list(), listFileOf(pairs)));
}

TEST_F(ListBuilderRun, ReadOnlyListEndsWithFatalReportAndStaysAsItWas) {
    writeBytes(at("kestavl.abc"), earlierList());
    makeReadOnly(at("kestavl.abc"));
    // The scan needs a match: without one the run would leave the list alone anyway and never meet
    // the read-only file.
    writeScan({scanRecord("C:\\PICS\\CAT.GIF")});

    EXPECT_TRUE(fatalFileReport(run(), "37", "kestavl.abc", "KESTAV1"));
    EXPECT_TRUE(sameBytes(list(), earlierList()));
}

// Existing list files whose first two bytes are or are not an upper-case
// letter and 0x1A, the mark of a file with a header.
struct EarlierFile {
    const char* label;
    // May hold NUL bytes, so a row with one has to give its length.
    std::string_view bytes;
    bool refused;
};
// Lets GoogleTest name a row by its label in messages instead of dumping its bytes.
void PrintTo(const EarlierFile& row, std::ostream* out) { *out << row.label; }

class ListBuilderOverEarlierFile : public ListBuilderRun,
                                   public ::testing::WithParamInterface<EarlierFile> {};

TEST_P(ListBuilderOverEarlierFile, RefusesOnlyAFileMarkedWithLetterAndEndOfFile) {
    const Bytes before = bytesOf(GetParam().bytes);
    writeBytes(at("kestavl.abc"), before);
    writeScan({scanRecord("C:\\PICS\\CAT.GIF")});

    const RunResult result = run();

    if (GetParam().refused) {
        EXPECT_TRUE(fatalFileReport(result, "9I", "kestavl.abc", "KESTAV1"));
        EXPECT_TRUE(sameBytes(list(), before));
    } else {
        EXPECT_TRUE(quietRun(result, 1));
        std::vector<ListPair> pairs;
        pairs.push_back({"C:\\PICS\\CAT.GIF", "CAT.GIF"});
        EXPECT_TRUE(sameBytes(list(), listFileOf(pairs)));
    }
}

// Both marks are needed, in the first two bytes: a small letter before 0x1A does not count, nor
// does 0x1A as the third byte after "AB".
INSTANTIATE_TEST_SUITE_P(
    Marks, ListBuilderOverEarlierFile,
    ::testing::Values(EarlierFile{"CapitalA", std::string_view("A\x1A\x42\x00 old header", 15),
                                  true},
                      EarlierFile{"CapitalZ", std::string_view("Z\x1A"), true},
                      EarlierFile{"SmallLetter", std::string_view("a\x1A old"), false},
                      EarlierFile{"CapitalWithoutMark", std::string_view("AB\x1A"), false}),
    ByLabel());

// Runs that find nothing to list: the list file is neither created nor changed.
struct NothingToList {
    const char* label;
    // Tells a missing scan file from an empty one; when false, no file is written and `scan` is
    // not used.
    bool scanExists;
    std::vector<Bytes> scan;
};
void PrintTo(const NothingToList& row, std::ostream* out) { *out << row.label; }

class ListBuilderWithNothingToList : public ListBuilderRun,
                                     public ::testing::WithParamInterface<NothingToList> {
protected:
    void SetUp() override {
        if (GetParam().scanExists) writeScan(GetParam().scan);
    }
};

TEST_P(ListBuilderWithNothingToList, CreatesNoList) {
    EXPECT_TRUE(quietRun(run(), 0));
    // The scan file, where there was one, must still be there, and nothing may have been added.
    const std::vector<std::string> scanOnly = GetParam().scanExists
                                                  ? std::vector<std::string>{"flistabc.wrk"}
                                                  : std::vector<std::string>{};
    EXPECT_EQ(entriesOf(directory()), scanOnly);
}

TEST_P(ListBuilderWithNothingToList, LeavesAnEarlierListAsItWas) {
    writeBytes(at("kestavl.abc"), earlierList());
    EXPECT_TRUE(quietRun(run(), 0));
    EXPECT_TRUE(sameBytes(list(), earlierList()));
}

INSTANTIATE_TEST_SUITE_P(Scans, ListBuilderWithNothingToList,
                         ::testing::Values(NothingToList{"MissingScanFile", false, {}},
                                           NothingToList{"EmptyScanFile", true, {}},
                                           NothingToList{"NoMatch",
                                                         true,
                                                         {scanRecord("C:\\PICS\\CAT.gif"),
                                                          scanRecord("C:\\README.TXT")}}),
                         ByLabel());

}  // namespace
}  // namespace kestav::testing
