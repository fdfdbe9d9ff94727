#pragma once
// A test that runs a program on the fake host, as the program's main runs it
// on a real one, and keeps what a caller of the program could see: the exit
// status, what the run printed and the files it left.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bytes.h"
#include "dos_names.h"
#include "fake_dos_host.h"
#include "fatal_report.h"
#include "leak_check.h"
#include "program_run.h"
#include "runsupport/dos_host.h"

namespace kestav::testing {

// `Tested` is the program of the test, one of those in programs.h.
template <const Program& Tested>
class ProgramOnFake : public ::testing::Test {
protected:
    void SetUp() override { runsupport::useHost(fake); }

    // Runs the program with `tail` to its end and gives its exit status.
    std::uint8_t run(const std::string& tail) { return run(Tested, tail); }

    // Runs `program` on the same host, such as the program that writes the
    // file the one under test reads.
    std::uint8_t run(const Program& program, const std::string& tail) {
        ::testing::internal::CaptureStdout();
        const ProgramEnd end = runOnFakeHost(fake, program, tail);
        standardOutput = ::testing::internal::GetCapturedStdout();
        if (!end.ended)
            ADD_FAILURE() << program.name << " did not end through the host's exit " << end.escaped;
        return end.status;
    }

    std::optional<Bytes> listFile(const std::string& path = ListFileABC) const {
        return fake.file(path);
    }

    // The two lines of the fatal report for a file operation that failed.
    std::string fileFailureReport(std::string_view status, std::string_view file) const {
        return kestav::testing::fileFailureReport(status, file, Tested.name);
    }

    FakeDosHost fake;
    // What the last run wrote to the test's own standard output, past the
    // host: a program prints only through the host, so this stays empty.
    std::string standardOutput;
};

}  // namespace kestav::testing
