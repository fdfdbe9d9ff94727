#include "list_argument.h"

#include <algorithm>
#include <string_view>

#include "listbuild/list_file.h"
#include "runsupport/record_name.h"

namespace listshow {
namespace {

using listbuild::ListKeyLength;
using listbuild::ListNamePrefix;
constexpr std::string_view ReadAsRecords = "[B]";
// Room in the 16-byte name field once the option is behind the name.
constexpr std::size_t NameRoom = 16 - ReadAsRecords.size();

bool isBlank(std::uint8_t byte) { return byte == ' ' || byte == '\t'; }

// A byte the record layer takes into a base name or an extension, but for
// the wildcards, which are left out (a list file is named, not searched
// for), and DEL, which is not printable.
bool isNameByte(std::uint8_t byte) {
    return runsupport::isNameByte(byte) && byte != '?' && byte != '*' && byte != 0x7F;
}

// The separators a DOS file name may hold besides its name bytes: the colon
// of a drive, the full stop of an extension. (The backslash of a directory
// is a name byte.)
bool isFileNameByte(std::uint8_t byte) { return isNameByte(byte) || byte == ':' || byte == '.'; }

void place(std::array<std::uint8_t, 16>& name, std::size_t& at,
           std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), name.begin() + static_cast<std::ptrdiff_t>(at));
    at += bytes.size();
}

void place(std::array<std::uint8_t, 16>& name, std::size_t& at, std::string_view text) {
    place(name, at, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

std::span<const std::uint8_t> argumentOf(std::span<const std::uint8_t> tail) {
    const auto first = std::find_if_not(tail.begin(), tail.end(), isBlank);
    const auto last =
        std::find_if_not(tail.rbegin(), std::make_reverse_iterator(first), isBlank).base();
    return {first, last};
}

ArgumentProblem listFileName(std::span<const std::uint8_t> tail,
                             std::array<std::uint8_t, 16>& name) {
    name.fill(0);
    const std::span<const std::uint8_t> argument = argumentOf(tail);
    if (argument.empty()) return ArgumentProblem::Missing;
    if (std::any_of(argument.begin(), argument.end(), isBlank)) return ArgumentProblem::TooMany;

    std::size_t at = 0;
    if (argument.size() <= ListKeyLength &&
        std::all_of(argument.begin(), argument.end(), isNameByte)) {
        place(name, at, ListNamePrefix);
    } else if (argument.size() > NameRoom ||
               !std::all_of(argument.begin(), argument.end(), isFileNameByte)) {
        return ArgumentProblem::NotAName;
    }
    place(name, at, argument);
    place(name, at, ReadAsRecords);
    return ArgumentProblem::None;
}

}  // namespace listshow
