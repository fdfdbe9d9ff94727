#pragma once

#include <cstdint>

namespace listshow {

// Exit statuses of kestavshow.
namespace exit_status {
inline constexpr std::uint8_t Shown = 0;
inline constexpr std::uint8_t Unreadable =
    1;  // no such file, a read failed, no usable argument, or no output
inline constexpr std::uint8_t OtherShape = 2;  // neither a list of KESTAV1 nor an entry of KESTAV0
}  // namespace exit_status

// kestavshow's whole run after StartRun: reads the list file that the
// argument names through the record layer and prints it, one line per
// entry, on standard output. Never writes a file. Ends the run.
[[noreturn]] void ShowList();

}  // namespace listshow
