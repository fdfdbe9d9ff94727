#pragma once

#include "runsupport/program.h"

namespace listbuild {

// KESTAV1 as its main, the tests and the fuzz targets run it: the list
// builder reads the scan file of the key in the command tail and writes the
// list of its GIF paths.
extern const runsupport::Program ListBuilderProgram;

}  // namespace listbuild
