#pragma once
// The list file that KESTAV1 makes, KESTAV0 adds to and kestavshow prints:
// its name and the record that KESTAV1 writes into it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runsupport/record_name.h"

namespace listbuild {

// The list file of a key is ListNamePrefix followed by the key, the first
// ListKeyLength bytes of the program's argument.
inline constexpr std::string_view ListNamePrefix = "KESTAVL.";
inline constexpr std::size_t ListKeyLength = 3;

// Puts the list file's name for `key` into a name field that holds NUL,
// followed by `kind`, the bracketed kind option of the program's records.
inline void placeListName(runsupport::NameField& name, const std::uint8_t* key,
                          std::string_view kind) {
    runsupport::placeInName(name, 0, ListNamePrefix);
    runsupport::placeInName(name, ListNamePrefix.size(), key, ListKeyLength);
    runsupport::placeInName(name, ListNamePrefix.size() + ListKeyLength, kind);
}

// KESTAV1's records, a path and a name each: 66 bytes, NUL after the text.
inline constexpr std::uint16_t ListRecordSize = 66;

}  // namespace listbuild
