#pragma once
// The list file the entry writer should leave for a command tail. The
// scramble itself is the program's ENCRYPT, taken as the oracle for the
// substitution; which bytes are scrambled, the trim after it and the file
// layout are this test's own reading of the program's rules.

#include <string_view>

#include "record_layout.h"

namespace kestav::testing {

// Tail bytes 5 to 67 (counted from 1), NUL where the tail does not reach.
EntryRecord entryTextOf(std::string_view tail);

// The scrambled text with its trailing run of bytes 0x20 or less made NUL,
// written as the one line of a list file of whole records: 63 bytes, CR,
// 0x1A.
Bytes expectedEntryFile(std::string_view tail);

}  // namespace kestav::testing
