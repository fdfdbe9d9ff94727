#pragma once
// The bytes that lay out text files on disk, the tab stops of kind t, and
// the backslash of DOS paths.

#include <cstdint>

namespace runsupport::text {

inline constexpr std::uint8_t Tab = 0x09;
inline constexpr std::uint8_t LineFeed = 0x0A;
inline constexpr std::uint8_t FormFeed = 0x0C;
inline constexpr std::uint8_t CarriageReturn = 0x0D;
inline constexpr std::uint8_t EndOfFile = 0x1A;  // Ctrl-Z, the last byte of a text file
inline constexpr std::uint8_t Blank = 0x20;
inline constexpr std::uint8_t Backslash = 0x5C;
inline constexpr std::uint16_t TabWidth = 8;

}  // namespace runsupport::text
