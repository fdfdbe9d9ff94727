#pragma once
// How a run of a built program ended, as its caller sees it.

#include <string>

namespace kestav::testing {

struct RunResult {
    // The exit status, 0 to 255; -1 when the process did not end by exiting
    // (killed by a signal, for instance) or was stopped for taking too long.
    int exitStatus = -1;
    int signal = 0;         // the signal that ended it, where there are signals
    bool timedOut = false;  // it was still running when the test stopped waiting
    std::string standardOutput;
    std::string standardError;
};

}  // namespace kestav::testing
