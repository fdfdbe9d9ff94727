#pragma once
// The two ways a run of a built program may end.

#include <gtest/gtest.h>

#include <string_view>

#include "run_result.h"

namespace kestav::testing {

// A run that ended normally: the exit status, and nothing at all on
// standard output or standard error.
::testing::AssertionResult quietRun(const RunResult& run, int exitStatus);

// A run ended by the fatal report for a file: exit status 99, nothing on
// standard output, and on standard error exactly the two lines of the
// report (see fatal_report.h): "JOV0012: File status <status> on file
// <file>", then the location line of a step of `program`.
::testing::AssertionResult fatalFileReport(const RunResult& run, std::string_view status,
                                           std::string_view file, std::string_view program);

// The same, for a report whose file name is not checked: the first line
// must only begin "JOV0012: File status <status> on file ".
::testing::AssertionResult fatalFileReportOnAnyName(const RunResult& run, std::string_view status,
                                                    std::string_view program);

}  // namespace kestav::testing
