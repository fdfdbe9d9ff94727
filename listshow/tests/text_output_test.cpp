// What a line shows of record bytes, and that the output reaches the host
// whole however long it is.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "case_names.h"
#include "fake_dos_host.h"
#include "text_output.h"

namespace kestav::testing {
namespace {

using namespace listshow;

struct ShownCase {
    const char* label;
    std::string_view bytes;
    std::string_view shown;
};
// Failure messages print the case through this, so they show its label; googletest finds it by
// argument-dependent lookup.
void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.label; }

class Shown : public ::testing::TestWithParam<ShownCase> {};

// The flush is what makes the bytes arrive: the destructor only discards what is still collected,
// so without it standardOutput() would be empty.
TEST_P(Shown, EscapesWhatIsNotPrintable) {
    FakeDosHost fake;
    runsupport::useHost(fake);
    {
        TextOutput out(TextOutput::Stream::Output);
        const std::string_view bytes = GetParam().bytes;
        out.putShown(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        out.flush();
    }
    EXPECT_EQ(fake.standardOutput(), GetParam().shown);
    EXPECT_EQ(fake.standardError(), "");
}

using namespace std::string_view_literals;

// The sv suffix keeps a literal's full length: "a\0b"sv is three bytes, where the conversion from
// a plain literal would stop at the NUL and leave "a". In BackslashBeforeX only the first
// backslash is escaped, since the second stands before a capital X.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Shown,
    ::testing::Values(ShownCase{"DosPathAsItIs", "C:\\PICS\\CAT.GIF", "C:\\PICS\\CAT.GIF"},
                      ShownCase{"BlankAndTilde", " a ~", " a ~"},
                      ShownCase{"Controls", "a\tb\rc\nd\x1A"sv, "a\\x09b\\x0Dc\\x0Ad\\x1A"},
                      ShownCase{"NulInside", "a\0b"sv, "a\\x00b"},
                      ShownCase{"DeleteAndHighBytes", "\x7F\x80\xE9\xFF", "\\x7F\\x80\\xE9\\xFF"},
                      // Every \x shown begins an escape: a backslash before an x is one.
                      ShownCase{"BackslashBeforeX", "C:\\x1B\\X", "C:\\x5Cx1B\\X"},
                      ShownCase{"BackslashAtTheEnd", "C:\\", "C:\\"}, ShownCase{"Nothing", "", ""}),
    ByLabel());

// A long text in pieces of the buffer's size, its line ended as the console
// ends it.
TEST(TextOutput, LongOutputArrivesWholeAndInOrder) {
    FakeDosHost fake;
    fake.useLineEnd("\r\n");
    runsupport::useHost(fake);
    std::string expected;
    {
        TextOutput err(TextOutput::Stream::Error);
        for (std::uint32_t i = 0; i < 3000; ++i) {
            err.putNumber(i * 7919);
            err.put(" ");
            expected += std::to_string(i * 7919) + " ";
        }
        err.put("\n");
        expected += "\r\n";
        err.flush();
    }
    EXPECT_GT(expected.size(), 4096u * 4);
    EXPECT_EQ(fake.standardError(), expected);
    EXPECT_EQ(fake.standardOutput(), "");
}

}  // namespace
}  // namespace kestav::testing
