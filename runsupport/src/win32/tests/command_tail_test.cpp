// The command tail as Windows hands it over: the raw text after the program
// name, not rebuilt from the split arguments.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win32_api.h"
#include "win32_command_tail.h"
#include "win32_host.h"

namespace kestav::testing {
namespace {

using runsupport::win32::commandTailOf;
using runsupport::win32::Win32Host;

std::string tailOf(std::wstring_view commandLine) {
    const std::vector<std::uint8_t> tail = commandTailOf(commandLine);
    return std::string(tail.begin(), tail.end());
}

TEST(CommandTail, KeepsEverythingAfterTheProgramName) {
    const struct {
        std::wstring_view commandLine;
        std::string_view tail;
    } cases[] = {
        {L"KESTAV1 ABC", " ABC"},
        {L"KESTAV1", ""},
        {L"KESTAV1 ", " "},
        {L"KESTAV0  XYZ   two  blanks ", "  XYZ   two  blanks "},
        {L"KESTAV1\tABC", "\tABC"},
        {L"KESTAV1 /x", " /x"},
        // Quotes and backslashes in the arguments are tail bytes like any other.
        {L"KESTAV0 XYZ \"a  b\" c\\\"d", " XYZ \"a  b\" c\\\"d"},
        // A quoted program name ends at its closing quote.
        {L"\"C:\\Program Files\\KESTAV1.exe\" ABC", " ABC"},
        {L"\"C:\\Program Files\\KESTAV1.exe\"", ""},
        {L"\"KESTAV1\"ABC", "ABC"},
        {L"\"no closing quote ABC", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.commandLine.begin(), c.commandLine.end()));
        EXPECT_EQ(tailOf(c.commandLine), c.tail);
    }
}

TEST(CommandTail, CutsAtOneHundredTwentySevenBytes) {
    std::wstring text = L"KESTAV1 ";
    for (int i = 0; i < 200; ++i) text += static_cast<wchar_t>(L'a' + i % 26);
    const std::string tail = tailOf(text);
    ASSERT_EQ(tail.size(), 127u);
    EXPECT_EQ(tail.front(), ' ');
    EXPECT_EQ(tail.substr(1, 26), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(tail.back(), 'a' + 125 % 26);
}

TEST(CommandTail, ConvertsToTheOemCodePage) {
    const UINT page = ::GetOEMCP();
    if (page != 437 && page != 850) GTEST_SKIP() << "OEM code page " << page;
    // e acute and u umlaut have the same places in code pages 437 and 850.
    EXPECT_EQ(tailOf(L"KESTAV1 caf\u00e9 \u00fc"), std::string(" caf\x82 \x81"));
}

TEST(Win32HostTail, IsTheTailItWasGivenCutAtTheLimit) {
    Win32Host host(commandTailOf(L"\"C:\\kestav\\KESTAV0.exe\"  XYZ  hello "));
    const auto tail = host.commandTail();
    EXPECT_EQ(std::string(tail.begin(), tail.end()), "  XYZ  hello ");

    const std::vector<std::uint8_t> longTail(200, 'x');
    Win32Host cut(longTail);
    EXPECT_EQ(cut.commandTail().size(), runsupport::CommandTailLimit);
}

}  // namespace
}  // namespace kestav::testing
