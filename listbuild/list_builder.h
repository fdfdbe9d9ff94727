#pragma once

namespace listbuild {

// The list builder's whole run after StartRun: reads the scan file of the
// key in the command tail and writes the list of its GIF paths. Ends the run.
[[noreturn]] void BuildList();

}  // namespace listbuild
