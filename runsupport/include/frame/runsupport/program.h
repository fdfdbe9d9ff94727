#pragma once
// A program as the run frame knows it: its name, its --help text and its
// run. Its main, the tests and the fuzz targets all take it from here.

#include <string_view>

#include "runsupport/info_request.h"
#include "runsupport/run_frame.h"

namespace runsupport {

struct Program {
    std::string_view name;   // as its reports, --help and --version show it
    std::string_view usage;  // what --help prints
    void (*steps)();         // its run after StartRun, which ends the run
    // What the program asks of the frame before anything else, before the
    // info request is answered (kestavshow: how it ends when its reader
    // goes, the directory of a host path); it may end the run. Most
    // programs ask nothing.
    void (*beforeRun)() = nullptr;
};

// The steps of a program whose own data is a `Data`, whose member `run()`
// ends the run: the data lives in this frame, which lasts for the whole run.
template <class Data>
[[noreturn]] void RunSteps() {
    Data data;
    data.run();
}

// Makes what `program` asks before its run, answers --help or --version,
// or else runs `program` from StartRun to its end, on the host installed
// before.
inline void RunProgram(const Program& program) {
    if (program.beforeRun != nullptr) program.beforeRun();
    AnswerInfoRequest(program.name, program.usage);
    SetProgramName(program.name);
    StartRun();
    program.steps();
}

}  // namespace runsupport
