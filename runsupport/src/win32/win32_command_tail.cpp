#include "win32_command_tail.h"

#include <algorithm>
#include <vector>

#include "win32_api.h"

namespace runsupport::win32 {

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

std::size_t oemTail(std::wstring_view text, std::span<std::uint8_t, CommandTailLimit> out) {
    if (text.empty()) return 0;
    // The whole text is converted first: the code page decides how many
    // bytes a character takes, and a conversion into a buffer that is too
    // small gives nothing at all.
    const int wide = static_cast<int>(std::min<std::size_t>(text.size(), 0x7FFFFFFF));
    const int needed =
        ::WideCharToMultiByte(CP_OEMCP, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return 0;
    std::vector<char> bytes(static_cast<std::size_t>(needed));
    const int made = ::WideCharToMultiByte(CP_OEMCP, 0, text.data(), wide, bytes.data(), needed,
                                           nullptr, nullptr);
    if (made <= 0) return 0;
    const std::size_t n = std::min(static_cast<std::size_t>(made), out.size());
    std::transform(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), out.begin(),
                   [](char c) { return static_cast<std::uint8_t>(c); });
    return n;
}

}  // namespace runsupport::win32
