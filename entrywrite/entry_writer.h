#pragma once

#include "runsupport/program.h"

namespace entrywrite {

// The entry writer's whole run after StartRun: scrambles the text of the
// command tail and writes it as the one record of the key's list file.
// Ends the run.
[[noreturn]] void WriteEntry();

// KESTAV0 as its main, the tests and the fuzz targets run it.
inline constexpr runsupport::Program EntryWriterProgram{
    "KESTAV0",
    "Usage: KESTAV0 KEY [TEXT...]\n"
    "       KESTAV0 --help | --version\n"
    "\n"
    "Writes up to 63 bytes of text, scrambled by a fixed substitution\n"
    "(obfuscation, not encryption), as the one record of the list file\n"
    "KESTAVL.<KEY> in the current directory. KEY is the first three characters\n"
    "of the argument; the text is what follows them, so KESTAV0 XYZ hello\n"
    "writes \" hello\".\n"
    "\n"
    "Exit status: 0 when the record is on disk, 99 after an error reported on\n"
    "standard error.\n"
    "See KESTAV0(1); kestavshow(1) prints the entry unscrambled.\n",
    &WriteEntry,
};

}  // namespace entrywrite
