#pragma once

#include "runsupport/program.h"

namespace entrywrite {

// KESTAV0 as its main, the tests and the fuzz targets run it: the entry
// writer scrambles the text of the command tail and writes it as the one
// record of the key's list file.
extern const runsupport::Program EntryWriterProgram;

}  // namespace entrywrite
