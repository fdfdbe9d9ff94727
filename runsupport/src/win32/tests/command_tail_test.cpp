// The command tail as Windows hands it over: the raw text after the program
// name, not rebuilt from the split arguments.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "win32_api.h"
#include "win32_command_tail.h"
#include "win32_host.h"

namespace {

using runsupport::CommandTailLimit;
using runsupport::win32::oemTail;
using runsupport::win32::tailText;
using runsupport::win32::Win32Host;

TEST(TailText, KeepsEverythingAfterTheProgramName) {
    const struct {
        std::wstring_view commandLine;
        std::wstring_view tail;
    } cases[] = {
        {L"KESTAV1 ABC", L" ABC"},
        {L"KESTAV1", L""},
        {L"KESTAV1 ", L" "},
        {L"KESTAV0  XYZ   two  blanks ", L"  XYZ   two  blanks "},
        {L"KESTAV1\tABC", L"\tABC"},
        {L"KESTAV1 /x", L" /x"},
        // Quotes and backslashes in the arguments are tail bytes like any other.
        {L"KESTAV0 XYZ \"a  b\" c\\\"d", L" XYZ \"a  b\" c\\\"d"},
        // A quoted program name ends at its closing quote.
        {L"\"C:\\Program Files\\KESTAV1.exe\" ABC", L" ABC"},
        {L"\"C:\\Program Files\\KESTAV1.exe\"", L""},
        {L"\"KESTAV1\"ABC", L"ABC"},
        {L"\"no closing quote ABC", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.commandLine.begin(), c.commandLine.end()));
        EXPECT_EQ(tailText(c.commandLine), c.tail);
    }
}

std::string oem(std::wstring_view text) {
    std::array<std::uint8_t, CommandTailLimit> out{};
    const std::size_t n = oemTail(text, out);
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

TEST(OemTail, CutsAtOneHundredTwentySevenBytes) {
    std::wstring text = L" ";
    for (int i = 0; i < 200; ++i) text += static_cast<wchar_t>(L'a' + i % 26);
    const std::string tail = oem(text);
    ASSERT_EQ(tail.size(), 127u);
    EXPECT_EQ(tail.front(), ' ');
    EXPECT_EQ(tail.substr(1, 26), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(tail.back(), 'a' + 125 % 26);
    EXPECT_EQ(oem(L""), "");
}

TEST(OemTail, ConvertsToTheOemCodePage) {
    const UINT page = ::GetOEMCP();
    if (page != 437 && page != 850) GTEST_SKIP() << "OEM code page " << page;
    // e acute and u umlaut have the same places in code pages 437 and 850.
    EXPECT_EQ(oem(L" caf\u00e9 \u00fc"), std::string(" caf\x82 \x81"));
}

TEST(Win32HostTail, IsTheTailOfTheCommandLineItWasGiven) {
    Win32Host host(L"\"C:\\kestav\\KESTAV0.exe\"  XYZ  hello ");
    const auto tail = host.commandTail();
    EXPECT_EQ(std::string(tail.begin(), tail.end()), "  XYZ  hello ");
}

}  // namespace
