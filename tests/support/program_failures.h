#pragma once
// What both programs must do when a step on one of their files fails:
// end with the fatal report that names the file and its status, and exit
// status 99; and report each step's failure from a place of its own.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "program_on_fake.h"

namespace kestav::testing {

struct FileFailureCase {
    const char* label;
    std::string tail;
    std::function<void(FakeDosHost&)> prepare;
    std::string status;        // the status the report names
    std::string reportedFile;  // the file the report names
    // A list file that must hold after the run what it held before it
    // (nothing at all if it did not exist).
    std::optional<std::string> untouched;
};

// Test names and failure messages show the case by its label.
void PrintTo(const FileFailureCase& c, std::ostream* out);

// A table of such cases for the program `Tested`.
template <const Program& Tested>
class FileFailureTest : public ProgramOnFake<Tested>,
                        public ::testing::WithParamInterface<FileFailureCase> {
protected:
    // The run of the case ends with 99 and exactly the report, prints
    // nothing else, leaves the file it must not touch as it was and
    // nothing open.
    void expectTheFatalReport() {
        const FileFailureCase& c = this->GetParam();
        c.prepare(this->fake);
        const std::optional<Bytes> before =
            c.untouched ? this->fake.file(*c.untouched) : std::nullopt;

        EXPECT_EQ(this->run(c.tail), 99);

        EXPECT_EQ(this->fake.standardError(), this->fileFailureReport(c.status, c.reportedFile));
        EXPECT_EQ(this->standardOutput, "");
        if (c.untouched) {
            EXPECT_EQ(this->fake.file(*c.untouched), before);
        }
        EXPECT_TRUE(nothingHeld(this->fake));
    }
};

// One step of a program on its list file, and how to make it fail.
struct StepFailure {
    const char* step;
    std::function<void(FakeDosHost&)> prepare;
};

// Runs `program` with `tail` once for each of `steps`, twice, on a host that
// reports code addresses as they are: each step must report from a place
// of its own, the same place each time.
void expectEachStepReportsFromItsOwnPlace(const Program& program, const std::string& tail,
                                          std::span<const StepFailure> steps);

}  // namespace kestav::testing
