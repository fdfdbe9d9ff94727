// Name parsing: which DOS path, kind, record length and buffer size a
// 16-byte name field stands for, and which fields are refused with "39".

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "dos_names.h"
#include "runsupport/record_name.h"
#include "test_support.h"

namespace kestav::testing {
namespace {

using namespace std::literals;
using runsupport::FileStatus;
using runsupport::ParsedName;
using runsupport::RecordKind;

// Runs parseRecordName over a table of name fields and compares all that it reports: status, path,
// kind, record length and buffer size. Each row pairs a field with the results it must give; in a
// row whose path is null the status alone is compared. Rows may stop early, and the members left
// out take their defaults, so a row with just a path also demands no kind, length 0 and no buffer
// option. The table is parsed with C as the current drive, and a separate test passes E to show
// where the letter comes from.
constexpr int NoBuffer = -1;

struct NameCase {
    const char* label;
    std::string_view field;
    const char* path;  // nullptr: the name is refused with "39"
    RecordKind kind = RecordKind::None;
    std::uint16_t recordLength = 0;
    int bufferBytes = NoBuffer;  // the buffer size the option gives, in bytes
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// NameCase. With it, a failing row is reported by its label instead of a dump of the struct's
// bytes.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class RecordNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(RecordNameTest, ParsesField) {
    const NameCase& c = GetParam();
    ParsedName parsed;
    // The drive passed in goes in front of the path as it is, in upper case, while letters of the
    // field come out in lower case: "D:FILE.DAT[B]" gives "d:file.dat", but "NOEXT" would get "C:"
    // before "noext.".
    const FileStatus status = runsupport::parseRecordName(nameField(c.field), 'C', parsed);
    if (c.path == nullptr) {
        EXPECT_EQ(status, FileStatus("39"));
        // A refusal ends the test here, so nothing is demanded of what parsed holds after a "39".
        return;
    }
    ASSERT_EQ(status, FileStatus("00"));
    EXPECT_EQ(std::string(parsed.path.data()), c.path);
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.recordLength, c.recordLength);
    // NoBuffer is -1 and not 0 because a name can ask for 0: "[:0]" must set bufferGiven with size
    // 0, while "[B]" and "[B:]" must leave it unset.
    EXPECT_EQ(parsed.bufferGiven, c.bufferBytes != NoBuffer);
    if (c.bufferBytes != NoBuffer) {
        EXPECT_EQ(parsed.bufferSize, c.bufferBytes);
    }
}

// Fields with a NUL inside carry the sv suffix, which keeps their full length; a view built from a
// plain literal would stop at the NUL. The buffer rows show two units: up to 63 the number counts
// kilobytes, from 64 on it counts bytes, rounded up to whole kilobytes and held at 63 KB. So 63
// gives 64512, 64 gives 1024 and 1025 gives 2048.
const NameCase nameCases[] = {
    // The names the two programs build.
    {"ScanFile", "FLISTABC.WRK[B]", ScanFileABC, RecordKind::b},
    {"ListFileOfListBuilder", "KESTAVL.ABC[N]", ListFileABC, RecordKind::n},
    {"ListFileOfEntryWriter", "KESTAVL.ABC[U]", ListFileABC, RecordKind::u},
    {"LowerCaseName", "kestavl.abc[n]", ListFileABC, RecordKind::n},
    // A key byte that is no name character cuts the name there; the option
    // behind it is not seen.
    {"NulInScanKey", "FLISTAB\0.WRK[B]"sv, "C:flistab."},
    {"NulInListKey", "KESTAVL.AB\0[N]"sv, "C:kestavl.ab"},
    {"BlankInScanKey", "FLISTA C.WRK[B]", "C:flista."},
    {"BlankInListKey", "KESTAVL.A C[N]", "C:kestavl.a"},
    {"FullStopInScanKey", "FLISTA.C.WRK[B]", "C:flista.c"},
    {"FullStopInListKey", "KESTAVL.A.C[N]", "C:kestavl.a"},
    {"HighByteEndsName", "AB\x80.TXT[B]", "C:ab."},
    {"SeparatorEndsName", "A;B.TXT[B]", "C:a."},
    // Drives and directories.
    {"DriveLetter", "D:FILE.DAT[B]", "d:file.dat", RecordKind::b},
    {"LowerCaseDrive", "a:x", "a:x."},
    {"ColonFirstIsNoDrive", ":X.DAT", nullptr},
    {"DriveAndDirectory", "C:\\PICS\\CAT.GIF", "c:\\pics\\cat.gif"},
    {"Directory", "PICS\\CAT.GIF[B]", "C:pics\\cat.gif", RecordKind::b},
    {"RootDirectory", "\\CAT.GIF", "C:\\cat.gif"},
    {"ParentDirectory", "..\\A.B", "C:..\\a.b"},
    {"DirectoryWithFullStop", "OLD.X\\A.B[N]", "C:old.x\\a.b", RecordKind::n},
    {"TwoDirectoryLevels", "A\\B\\C.D", "C:a\\b\\c.d"},
    // Question marks and asterisks.
    {"TrailingQuestionMarks", "AB??.T?", "C:ab.t"},
    {"QuestionMarkInsideBase", "A?B.TXT", nullptr},
    {"QuestionMarkInsideExtension", "AB.?X", nullptr},
    {"NinthPositionQuestionMark", "ABCDEFGH?.TXT", nullptr},
    {"AsteriskEndsBase", "AB*.TXT", "C:ab.txt"},
    {"AsteriskThenExtensionWithoutFullStop", "AB*CD.TXT", "C:ab.cd"},
    {"AsteriskExtension", "A.*[B]", "C:a.", RecordKind::b},
    {"AsteriskOnly", "*.TXT", nullptr},
    // Lengths of the parts.
    {"FullField", "ABCDEFGH.ABC[B1]", "C:abcdefgh.abc", RecordKind::b, 1},
    {"BaseNameTooLong", "ABCDEFGHI.TXT", nullptr},
    {"ExtensionTooLong", "A.ABCD", nullptr},
    {"EmptyBaseName", ".TXT", nullptr},
    {"EmptyField", "", nullptr},
    {"BlankField", "                ", nullptr},
    {"NoExtension", "ABC[B]", "C:abc.", RecordKind::b},
    // Options.
    {"KindAndLength", "A.B[b129]", "C:a.b", RecordKind::b, 129},
    {"BufferKilobytes", "A.B[:8]", "C:a.b", RecordKind::None, 0, 8192},
    {"KindAndBufferBytes", "A.B[B:4096]", "C:a.b", RecordKind::b, 0, 4096},
    {"BufferBytesUpToKilobytes", "A.B[:1025]", "C:a.b", RecordKind::None, 0, 2048},
    {"SmallestByteCount", "A.B[:64]", "C:a.b", RecordKind::None, 0, 1024},
    {"BufferAtMost63K", "A.B[:99999]", "C:a.b", RecordKind::None, 0, 63 * 1024},
    {"BufferLargestKilobytes", "A.B[:63]", "C:a.b", RecordKind::None, 0, 63 * 1024},
    {"BufferZero", "A.B[:0]", "C:a.b", RecordKind::None, 0, 0},
    {"DigitFirstIsBuffer", "A.B[2]", "C:a.b", RecordKind::None, 0, 2048},
    {"KindLengthAndBuffer", "A.B[T12:2]", "C:a.b", RecordKind::t, 12, 2048},
    {"ColonWithoutBuffer", "A.B[B:]", "C:a.b", RecordKind::b},
    {"LargestLength", "A.B[B65535]", "C:a.b", RecordKind::b, 65535},
    {"TextAfterOptionIgnored", "A.B[N]XYZ", "C:a.b", RecordKind::n},
    {"KindC", "A.B[C]", "C:a.b", RecordKind::c},
    {"KindD", "A.B[d]", "C:a.b", RecordKind::d},
    {"KindE", "A.B[E]", "C:a.b", RecordKind::e},
    {"KindF", "A.B[f]", "C:a.b", RecordKind::f},
    {"KindR", "A.B[R]", "C:a.b", RecordKind::r},
    {"KindT", "A.B[t]", "C:a.b", RecordKind::t},
    {"KindV", "A.B[V]", "C:a.b", RecordKind::v},
    {"LetterOutsideTheTen", "A.B[x]", nullptr},
    {"EmptyOption", "A.B[]", nullptr},
    {"LengthZero", "A.B[B0]", nullptr},
    {"LengthTooLarge", "A.B[B65536]", nullptr},
    {"NoClosingBracket", "A.B[B", nullptr},
    {"ClosingBracketBeyondField", "ABCDEFGH.ABC[B12", nullptr},
    {"JunkAfterLength", "A.B[B12X]", nullptr},
    {"BufferNotANumber", "A.B[B:X]", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Fields, RecordNameTest, ::testing::ValuesIn(nameCases), ByLabel{});

// The drive letter of a name without one comes from the current drive.
TEST(RecordNameDrive, UsesCurrentDrive) {
    ParsedName parsed;
    // E differs from the C used for the table, so a parser that put a fixed C in front would pass
    // there and fail here.
    ASSERT_EQ(runsupport::parseRecordName(nameField("FLIST.WRK"), 'E', parsed), FileStatus("00"));
    EXPECT_EQ(std::string(parsed.path.data()), "E:flist.wrk");
}

}  // namespace
}  // namespace kestav::testing
