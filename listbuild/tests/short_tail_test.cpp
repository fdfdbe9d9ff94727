// The key is copied into both file names whatever it holds. A tail too
// short to fill it leaves NUL key bytes, and a blank in it stays a blank;
// either ends the name there, so both names lose their kind option and
// the files are read and written as plain text lines.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_names.h"
#include "dos_names.h"
#include "list_builder_run.h"
#include "list_file_oracle.h"

namespace kestav::testing {
namespace {

using namespace std::string_literals;

struct TailCase {
    const char* label;
    std::string tail;
    std::string scanFile;  // where the program must find its scan file
    Bytes scan;
    std::string listFile;  // where it must write its list
    Bytes listed;
    std::uint8_t status;
};

// Test names and failure messages show the case by its label.
void PrintTo(const TailCase& c, std::ostream* out) { *out << c.label; }

// Bytes of a text line: the text, CR, LF.
Bytes line(const std::string& text) {
    Bytes bytes = bytesOf(text);
    bytes.insert(bytes.end(), {0x0D, 0x0A});
    return bytes;
}

// A text-line list record: `text` then NUL bytes up to 66 record bytes in
// all, where `text` may already hold a TAB standing for blanks.
Bytes tabbedRecord(const std::string& text, std::size_t recordBytes) {
    Bytes record = bytesOf(text);
    record.resize(record.size() + (ListRecordSize - recordBytes), 0);
    return record;
}

class ShortTail : public ListBuilderRun, public ::testing::WithParamInterface<TailCase> {};

TEST_P(ShortTail, OpensTheFilesThatTheCutNamesGive) {
    const TailCase& c = GetParam();
    fake.addFile(c.scanFile, c.scan);
    // A kind-b scan file under the name the full key would give: it must not be read.
    fake.addFile("C:flistab.wrk", scanRecord("C:\\DECOY.GIF"));

    EXPECT_EQ(run(c.tail), c.status);

    EXPECT_EQ(listFile(c.listFile), c.listed);
    EXPECT_EQ(fake.standardError(), "");
    EXPECT_TRUE(nothingHeld(fake));
}

// Read as text, the TAB of the first line becomes blanks up to column 8;
// written as text, those blanks (the last two of the first 8 bytes) go
// back to one TAB. The NUL after each path keeps the test from reaching
// the blanks that fill the rest of the record.
const Bytes TabbedList = joined({
    tabbedRecord("AB\tCD.GIF", 14),
    {0x0D, 0x0A},
    tabbedRecord("AB\tCD.GIF", 14),
    {0x0D, 0x0A},
    listRecord("C:\\P\\E.GIF"),
    {0x0D, 0x0A},
    listRecord("E.GIF"),
    {0x0D, 0x1A},
});

const TailCase TailCases[] = {
    {"ThreeBytes", " AB", "C:flistab.", joined({line("AB\tCD.GIF\0"s), line("C:\\P\\E.GIF\0"s)}),
     "C:kestavl.ab.", TabbedList, 2},
    {"Empty", "", "C:flist.", line("C:\\P\\E.GIF\0"s), "C:kestavl.",
     listFileOf({{"C:\\P\\E.GIF", "E.GIF"}}), 1},
    {"BlankInTheKey", " A B", "C:flista.", line("C:\\P\\E.GIF\0"s), "C:kestavl.a.",
     listFileOf({{"C:\\P\\E.GIF", "E.GIF"}}), 1},
    {"LowerCaseKey", " abc", ScanFileABC, scanRecord("C:\\P\\E.GIF"), ListFileABC,
     listFileOf({{"C:\\P\\E.GIF", "E.GIF"}}), 1},
    {"BytesAfterTheKeyIgnored", " ABC DEF.GIF", ScanFileABC, scanRecord("C:\\P\\E.GIF"),
     ListFileABC, listFileOf({{"C:\\P\\E.GIF", "E.GIF"}}), 1},
};

INSTANTIATE_TEST_SUITE_P(Tails, ShortTail, ::testing::ValuesIn(TailCases), ByLabel{});

}  // namespace
}  // namespace kestav::testing
