// The one runner of child processes: a program that cannot be started is a
// test failure, not an exit status; the program gets only the standard
// descriptors; and the limits and sinks a test asks for reach it.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "child_process.h"
#include "platform.h"

namespace kestav::testing {
namespace {

RunResult runShell(const std::string& script, ChildOptions options = {}) {
    options.program = "/bin/sh";
    options.arguments = {"-c", script};
    Child child(options);
    return child.finish();
}

TEST(Child, AProgramThatCannotBeStartedIsATestFailure) {
    TemporaryDirectory directory;
    ChildOptions missingProgram;
    missingProgram.program = directory.path() / "no such program";
    Child first(missingProgram);
    EXPECT_THROW(first.finish(), std::system_error);

    ChildOptions missingDirectory;
    missingDirectory.program = "/bin/true";
    missingDirectory.workingDirectory = directory.path() / "no such directory";
    Child second(missingDirectory);
    EXPECT_THROW(second.finish(), std::system_error);
}

// A descriptor of the test that is left open across exec would take one of
// the program's file handles.
TEST(Child, PassesOnlyTheStandardDescriptors) {
    const int open = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(open, 3);
    const RunResult run =
        runShell("[ -e /proc/$$/fd/" + std::to_string(open) + " ] && echo inherited; exit 4");
    ::close(open);
    EXPECT_EQ(run.exitStatus, 4);
    EXPECT_EQ(run.standardOutput, "");
}

TEST(Child, CapturesBothOutputsAndTheExitStatus) {
    const RunResult run = runShell("echo out; echo err >&2; exit 7");
    EXPECT_EQ(run.exitStatus, 7);
    EXPECT_EQ(run.standardOutput, "out\n");
    EXPECT_EQ(run.standardError, "err\n");
    EXPECT_FALSE(run.timedOut);
}

TEST(Child, GivesTheEnvironmentAndLimitsItIsAsked) {
    ChildOptions options;
    options.environment = std::vector<std::string>{"ONLY=this"};
    options.fileSizeLimit = 4096;
    options.openFileLimit = 7;
    const RunResult run =
        runShell("echo \"$ONLY ${HOME:-no home}\"; ulimit -f; ulimit -n", options);
    EXPECT_EQ(run.standardOutput, "this no home\n8\n7\n");  // ulimit -f counts blocks of 512 bytes
}

TEST(Child, StopsARunThatTakesTooLong) {
    ChildOptions options;
    options.program = "/bin/sleep";
    options.arguments = {"20"};
    Child child(options);
    const RunResult run = child.finish(std::chrono::milliseconds(100));
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.exitStatus, -1);
}

TEST(RunProgram, SplitsTheTailIntoArgumentsAtEachBlank) {
    TemporaryDirectory directory;
    const RunResult run = runBuiltProgram("/bin/echo", directory.path(), " A  B");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, "A  B\n");  // "A", "" and "B", joined by single blanks
    EXPECT_THROW(runBuiltProgram("/bin/echo", directory.path(), "A"), std::invalid_argument);
}

}  // namespace
}  // namespace kestav::testing
