#pragma once
// The built programs and what a finished run of them must look like.

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "platform.h"

namespace e2e {

// The programs under test; their paths come from the build.
const std::filesystem::path& listBuilderProgram();  // KESTAV1
const std::filesystem::path& entryWriterProgram();  // KESTAV0
const std::filesystem::path& listShowProgram();     // kestavshow

// A run that ended normally: the exit status, and nothing at all on
// standard output or standard error.
::testing::AssertionResult quietRun(const RunResult& run, int exitStatus);

// A run ended by the fatal report for a file: exit status 99, nothing on
// standard output, and on standard error exactly two lines, each ended by
// CR LF: "JOV0012: File status <status> on file <file>", then the location
// line, nine blanks and "Error detected at offset XXXX in segment 00 of
// program " with the program name padded to eight.
::testing::AssertionResult fatalFileReport(const RunResult& run, std::string_view status,
                                           std::string_view file, std::string_view program);

// The same, for a report whose file name is not checked: the first line
// must only begin "JOV0012: File status <status> on file ".
::testing::AssertionResult fatalFileReportOnAnyName(const RunResult& run, std::string_view status,
                                                    std::string_view program);

}  // namespace e2e
