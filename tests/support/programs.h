#pragma once
// The three programs as the tests meet them: their steps, to be run on the
// fake host, and the built programs, to be run as processes.

#include <filesystem>

#include "program_run.h"

namespace kestav::testing {

using runsupport::testing::Program;

inline constexpr const char* ListBuilderName = "KESTAV1";
inline constexpr const char* EntryWriterName = "KESTAV0";
inline constexpr const char* ListShowName = "kestavshow";

extern const Program ListBuilder;  // KESTAV1: listbuild::BuildList
extern const Program EntryWriter;  // KESTAV0: entrywrite::WriteEntry
extern const Program ListShow;     // kestavshow: listshow::ShowList

// The built programs; their paths come from the build.
const std::filesystem::path& listBuilderProgram();  // KESTAV1
const std::filesystem::path& entryWriterProgram();  // KESTAV0
const std::filesystem::path& listShowProgram();     // kestavshow

}  // namespace kestav::testing
