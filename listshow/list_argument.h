#pragma once
// The one argument of kestavshow: the key of a list file (ABC names
// KESTAVL.ABC, as KESTAV1 ABC and KESTAV0 ABC name it) or the DOS name of a
// file in the current directory (kestavl.abc, or kestavl, which KESTAV0
// writes when it is given no key).

#include <array>
#include <cstdint>
#include <span>

namespace listshow {

enum class ArgumentProblem : std::uint8_t {
    None,
    Missing,   // no argument
    TooMany,   // more than one
    NotAName,  // neither a key nor a DOS file name that fits the name field
};

// Reads the argument from the command tail and fills `name` with the DOS
// name of the file, followed by "[B]" so that the record layer reads it as
// a plain run of fixed-length records, and NUL bytes.
ArgumentProblem listFileName(std::span<const std::uint8_t> tail,
                             std::array<std::uint8_t, 16>& name);

// The argument as the tail holds it, without the blanks around it.
std::span<const std::uint8_t> argumentOf(std::span<const std::uint8_t> tail);

}  // namespace listshow
