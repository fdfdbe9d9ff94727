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

// kestavshow's whole run after StartRun: reads the list file that the
// argument names through the record layer and prints it, one line per
// entry, on standard output. Never writes a file. Ends the run.
[[noreturn]] void ShowList();

// kestavshow as its main, the tests and the fuzz targets run it.
inline constexpr runsupport::Program ListShowProgram{
    "kestavshow",
    "Usage: kestavshow KEY\n"
    "       kestavshow FILE\n"
    "       kestavshow --help | --version\n"
    "\n"
    "Prints the list file KESTAVL.<KEY> of the current directory, or FILE (its\n"
    "DOS name, such as kestavl.abc, or a path such as /jobs/run1/kestavl.abc),\n"
    "one line per entry: a list of KESTAV1 as each path and its file name with\n"
    "a tab between them, an entry of KESTAV0 as its text unscrambled. Bytes\n"
    "that are not printable are shown as \\xHH.\n"
    "It reads the file only; it never writes one.\n"
    "\n"
    "Exit status: 0 when the file was shown; 1 when it cannot be read, no\n"
    "file is named, or the listing could not be written; 2 when it is neither\n"
    "a list of KESTAV1 nor an entry of KESTAV0; 99 when it ran out of memory,\n"
    "with the report on standard error. See kestavshow(1).\n",
    &ShowList,
};

}  // namespace listshow
