// KESTAV0 run as a program: the command tail it is given, the list file
// and the exit status it leaves.

#include <gtest/gtest.h>

#include <initializer_list>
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

class EntryWriterRun : public BuiltProgramRun {
protected:
    RunResult run(std::string_view tail) const { return runIn(entryWriterProgram(), tail); }
};

// One list line: `record`, then NUL up to `nulTo` bytes, then CR and 0x1A.
Bytes lineOf(std::initializer_list<std::uint8_t> record, std::size_t nulTo = EntryRecordSize) {
    Bytes file(record);
    file.resize(nulTo, 0x00);
    file.push_back(0x0D);
    file.push_back(0x1A);
    return file;
}

// " hello" scrambled: the blank stays 0x20 (0x00..0x20 map to themselves);
// h 0x68 -> 0x30, e 0x65 -> 0xCB, l 0x6C -> 0xD5, o 0x6F -> 0x3A; the 57
// NUL bytes after it stay NUL.
Bytes helloLine() { return lineOf({0x20, 0x30, 0xCB, 0xD5, 0xD5, 0x3A}); }

// Cases whose bytes are stated in full.
struct StatedEntry {
    const char* label;
    std::string_view tail;
    const char* file;
    Bytes expected;
};
void PrintTo(const StatedEntry& row, std::ostream* out) { *out << row.label; }

class EntryWriterStated : public EntryWriterRun,
                          public ::testing::WithParamInterface<StatedEntry> {};

TEST_P(EntryWriterStated, WritesTheScrambledRecordAndNothingElse) {
    EXPECT_TRUE(quietRun(run(GetParam().tail), 0));
    EXPECT_EQ(entriesOf(directory()), std::vector<std::string>{GetParam().file});
    EXPECT_TRUE(sameBytes(readBytes(at(GetParam().file)), GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, EntryWriterStated,
    ::testing::Values(
        // 63 record bytes, CR, 0x1A: 65 bytes.
        StatedEntry{"Hello", " ABC hello", "kestavl.abc", helloLine()},
        // Blanks after the text scramble to blanks and are trimmed to NUL.
        StatedEntry{"HelloWithTrailingBlanks", " ABC hello   ", "kestavl.abc", helloLine()},
        StatedEntry{"EmptyText", " ABC", "kestavl.abc", lineOf({})},
        // A key of two bytes leaves its third byte NUL: the name ends there,
        // "KESTAVL.AB" with no option, and the file is written as kind t.
        StatedEntry{"ShortKey", " AB", "kestavl.ab", lineOf({})},
        // A blank key leaves "KESTAVL." with an empty extension and no
        // option: the file "kestavl", kind t. The text begins right after
        // the key, so it has no leading blank here.
        StatedEntry{"BlankKey", "    hello", "kestavl", lineOf({0x30, 0xCB, 0xD5, 0xD5, 0x3A})},
        // Kind t compresses the blanks: A 0x41 -> 0x38, B 0x42 -> 0x99,
        // C 0x43 -> 0xFA. The first 8-byte group, 0x38 0x99 and six
        // blanks, becomes 0x38 0x99 TAB; the second, eight blanks, one TAB;
        // the groups of NUL bytes stay as they are.
        StatedEntry{"BlankKeyCompressesBlanks", "    AB              C", "kestavl",
                    lineOf({0x38, 0x99, 0x09, 0x09, 0xFA}, 5 + 46)}),
    ByLabel());

// Texts whose scramble is taken from ENCRYPT; the selection of the 63 bytes,
// the trim and the layout are checked here.
struct ScrambledEntry {
    const char* label;
    std::string tail;
};
void PrintTo(const ScrambledEntry& row, std::ostream* out) { *out << row.label; }

class EntryWriterScrambled : public EntryWriterRun,
                             public ::testing::WithParamInterface<ScrambledEntry> {};

TEST_P(EntryWriterScrambled, WritesTheTrimmedScrambleOfTheTextBytes) {
    EXPECT_TRUE(quietRun(run(GetParam().tail), 0));
    EXPECT_EQ(entriesOf(directory()), std::vector<std::string>{"kestavl.abc"});
    const Bytes written = readBytes(at("kestavl.abc"));
    EXPECT_EQ(written.size(), 65u);
    EXPECT_TRUE(sameBytes(written, entryFileFor(GetParam().tail)));
}

const std::string Letters =
    "TheQuickBrownFoxJumpsOverTheLazyDog0123456789-_.,:;+!?=/abcdefghijklmnopqrstuvwxyz";

INSTANTIATE_TEST_SUITE_P(
    Texts, EntryWriterScrambled,
    ::testing::Values(
        // The blank after the key is the text's first byte, so 62 more make 63.
        ScrambledEntry{"ExactlySixtyThreeBytes", " ABC " + Letters.substr(0, 62)},
        ScrambledEntry{"LongerThanSixtyThree", " ABC " + Letters},
        ScrambledEntry{"TailBeyond127Bytes", " ABC " + Letters + Letters},
        ScrambledEntry{"NoBlankAfterKey", " ABC" + Letters.substr(0, 63)},
        ScrambledEntry{"BlanksInside", " ABC one  two   three x"},
        ScrambledEntry{"BlanksInsideAndAtTheEnd", " ABC a b  c     "},
        ScrambledEntry{"BlankLastOfSixtyThree", " ABC " + Letters.substr(0, 61) + " "},
        ScrambledEntry{"OnlyBlanks", " ABC      "}, ScrambledEntry{"TabInside", " ABC tab\there"},
        ScrambledEntry{"TabsAtTheEnd", " ABC end\t\t"}),
    ByLabel());

TEST_F(EntryWriterRun, ReplacesTheListOfTheListBuilder) {
    std::vector<Bytes> scan{scanRecord("C:\\A.GIF"), scanRecord("C:\\B.GIF")};
    writeBytes(at("flistabc.wrk"), scanFile(scan));
    ASSERT_TRUE(quietRun(runBuiltProgram(listBuilderProgram(), directory(), " ABC"), 2));
    ASSERT_EQ(readBytes(at("kestavl.abc")).size(), 4u * 66u + 3u * 2u + 2u);

    EXPECT_TRUE(quietRun(run(" ABC hello"), 0));

    EXPECT_TRUE(sameBytes(readBytes(at("kestavl.abc")), helloLine()));
}

TEST_F(EntryWriterRun, SecondRunReplacesTheFirst) {
    ASSERT_TRUE(quietRun(run(" ABC " + Letters), 0));
    EXPECT_TRUE(quietRun(run(" ABC hello"), 0));
    EXPECT_TRUE(sameBytes(readBytes(at("kestavl.abc")), helloLine()));
}

TEST_F(EntryWriterRun, ReadOnlyListEndsWithFatalReportAndStaysAsItWas) {
    const Bytes before = bytesOf("C:\\OLD.GIF\r\nOLD.GIF\r\x1A");
    writeBytes(at("kestavl.abc"), before);
    makeReadOnly(at("kestavl.abc"));

    EXPECT_TRUE(fatalFileReport(run(" ABC hello"), "37", "kestavl.abc", "KESTAV0"));
    EXPECT_TRUE(sameBytes(readBytes(at("kestavl.abc")), before));
}

// A backslash in the key makes "KESTAVL.A\B[U]": the directory kestavl.a
// and in it the file b, still kind u.
TEST_F(EntryWriterRun, KeyWithBackslashWritesIntoThatDirectory) {
    std::filesystem::create_directory(at("kestavl.a"));

    EXPECT_TRUE(quietRun(run(" A\\B hello"), 0));

    EXPECT_EQ(entriesOf(at("kestavl.a")), std::vector<std::string>{"b"});
    EXPECT_TRUE(sameBytes(readBytes(at("kestavl.a") / "b"), helloLine()));
}

TEST_F(EntryWriterRun, KeyNamingAMissingDirectoryEndsWithFatalReport) {
    EXPECT_TRUE(fatalFileReportOnAnyName(run(" A\\B hello"), "92", "KESTAV0"));
    EXPECT_TRUE(entriesOf(directory()).empty());
}

}  // namespace
}  // namespace kestav::testing
