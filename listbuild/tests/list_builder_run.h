#pragma once
// Runs the list builder on the fake host and keeps what a caller of the
// program could see: the exit status, standard error and standard output.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fake_dos_host.h"
#include "program_run.h"
#include "list_builder.h"
#include "runsupport/run_frame.h"

namespace listbuild::testing {

using runsupport::testing::Bytes;
using runsupport::testing::FakeDosHost;
using runsupport::testing::RunEnded;

// The name the fake host gives the list file and the scan file of key ABC.
inline const std::string ListFileABC = "C:kestavl.abc";
inline const std::string ScanFileABC = "C:flistabc.wrk";

class ListBuilderRun : public ::testing::Test {
protected:
    FakeDosHost fake;

    void SetUp() override { runsupport::useHost(fake); }

    // Runs KESTAV1 with `tail` to its end and gives its exit status.
    std::uint8_t run(const std::string& tail = " ABC") {
        ::testing::internal::CaptureStdout();
        const runsupport::testing::ProgramEnd end =
            runsupport::testing::runProgram(fake, "KESTAV1", tail, &BuildList);
        standardOutput = ::testing::internal::GetCapturedStdout();
        if (!end.ended) ADD_FAILURE() << "the run did not end through the host's exit " << end.escaped;
        return end.status;
    }

    std::optional<Bytes> listFile(const std::string& path = ListFileABC) const {
        return fake.file(path);
    }

    // Nothing of the run may be left behind: no handle, no block.
    void expectNothingLeftOpen() const {
        EXPECT_EQ(fake.openHandles(), 0u);
        EXPECT_EQ(fake.liveBlocks(), 0u);
    }

    std::string standardOutput;
};

// The two lines of the fatal report for a file operation that failed.
inline std::string fileFailureReport(const std::string& status, const std::string& file) {
    return runsupport::testing::fileFailureReport(status, file, "KESTAV1");
}

}  // namespace listbuild::testing
