#include "win32_command_tail.h"

#include <algorithm>

#include "runsupport/dos_host.h"
#include "win32_api.h"

namespace runsupport::win32 {
namespace {

// The text after the program name.
std::wstring_view tailText(std::wstring_view commandLine) {
    std::size_t nameEnd = 0;
    if (!commandLine.empty() && commandLine.front() == L'"') {
        nameEnd = commandLine.find(L'"', 1);
        nameEnd = nameEnd == std::wstring_view::npos ? commandLine.size() : nameEnd + 1;
    } else {
        nameEnd = std::min(commandLine.find_first_of(L" \t"), commandLine.size());
    }
    return commandLine.substr(nameEnd);
}

}  // namespace

std::vector<std::uint8_t> commandTailOf(std::wstring_view commandLine) {
    const std::wstring_view text = tailText(commandLine);
    if (text.empty()) return {};
    // The whole text is converted first: the code page decides how many
    // bytes a character takes, and a conversion into a buffer that is too
    // small gives nothing at all.
    const int wide = static_cast<int>(std::min<std::size_t>(text.size(), 0x7FFFFFFF));
    const int needed =
        ::WideCharToMultiByte(CP_OEMCP, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::vector<char> bytes(static_cast<std::size_t>(needed));
    const int made = ::WideCharToMultiByte(CP_OEMCP, 0, text.data(), wide, bytes.data(), needed,
                                           nullptr, nullptr);
    if (made <= 0) return {};
    const std::size_t n = std::min(static_cast<std::size_t>(made), CommandTailLimit);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace runsupport::win32
