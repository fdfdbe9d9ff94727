#pragma once

#include "runsupport/program.h"

namespace listbuild {

// The list builder's whole run after StartRun: reads the scan file of the
// key in the command tail and writes the list of its GIF paths. Ends the run.
[[noreturn]] void BuildList();

// KESTAV1 as its main, the tests and the fuzz targets run it.
inline constexpr runsupport::Program ListBuilderProgram{
    "KESTAV1",
    "Usage: KESTAV1 KEY\n"
    "       KESTAV1 --help | --version\n"
    "\n"
    "Reads the scan file FLIST<KEY>.WRK in the current directory and writes\n"
    "each upper-case .GIF path in it, with its file name, to the list file\n"
    "KESTAVL.<KEY>. KEY is the first three characters of the argument.\n"
    "\n"
    "Exit status: the number of paths listed (255 for 255 or more), 0 for none,\n"
    "99 after an error reported on standard error.\n"
    "See KESTAV1(1); kestavshow(1) prints a list file.\n",
    &BuildList,
};

}  // namespace listbuild
