#pragma once
// A test that runs the built programs as processes in a fresh directory of
// its own, removed when the test ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform.h"
#include "run_result.h"

namespace kestav::testing {

class BuiltProgramRun : public ::testing::Test {
protected:
    std::filesystem::path at(const std::string& name) const { return directory_.path() / name; }
    const std::filesystem::path& directory() const { return directory_.path(); }

    // Runs `program` in the test's directory with the command tail `tail`.
    RunResult runIn(const std::filesystem::path& program, std::string_view tail) const {
        return runBuiltProgram(program, directory_.path(), tail);
    }

private:
    TemporaryDirectory directory_;
};

}  // namespace kestav::testing
