#pragma once

namespace entrywrite {

// The entry writer's whole run after StartRun: scrambles the text of the
// command tail and writes it as the one record of the key's list file.
// Ends the run.
[[noreturn]] void WriteEntry();

}  // namespace entrywrite
