#pragma once
// The built programs, to be run as processes; their paths come from the
// build.

#include <filesystem>

namespace kestav::testing {

const std::filesystem::path& listBuilderProgram();  // KESTAV1
const std::filesystem::path& entryWriterProgram();  // KESTAV0
const std::filesystem::path& listShowProgram();     // kestavshow

}  // namespace kestav::testing
