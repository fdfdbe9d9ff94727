#pragma once
// The three programs as the tests meet them: their steps, to be run on the
// fake host, and the built programs, to be run as processes.

#include <filesystem>
#include <string>
#include <string_view>

#include "entry_writer.h"
#include "list_builder.h"
#include "list_show.h"
#include "platform.h"
#include "program_run.h"

namespace kestav::testing {

inline constexpr const Program& ListBuilder = listbuild::ListBuilderProgram;   // KESTAV1
inline constexpr const Program& EntryWriter = entrywrite::EntryWriterProgram;  // KESTAV0
inline constexpr const Program& ListShow = listshow::ListShowProgram;          // kestavshow

// The built programs; their paths come from the build.
const std::filesystem::path& listBuilderProgram();  // KESTAV1
const std::filesystem::path& entryWriterProgram();  // KESTAV0
const std::filesystem::path& listShowProgram();     // kestavshow

// `text` with each LF as the built kestavshow ends a line on this host.
inline std::string shownLines(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += ConsoleLineEnd;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace kestav::testing
