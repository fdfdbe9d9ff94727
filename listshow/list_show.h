#pragma once

#include <cstdint>

#include "runsupport/program.h"

namespace listshow {

// Exit statuses of kestavshow.
namespace exit_status {
inline constexpr std::uint8_t Shown = 0;
inline constexpr std::uint8_t Unreadable =
    1;  // no such file, a read failed, no usable argument, or no output
inline constexpr std::uint8_t OtherShape = 2;  // neither a list of KESTAV1 nor an entry of KESTAV0
}  // namespace exit_status

// kestavshow as its main, the tests and the fuzz targets run it: reads the
// list file that the argument names through the record layer and prints it,
// one line per entry, on standard output. Never writes a file.
extern const runsupport::Program ListShowProgram;

}  // namespace listshow
