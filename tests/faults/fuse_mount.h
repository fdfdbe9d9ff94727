#pragma once
// The test file system of tests/support/fuse_test_fs.cpp mounted by the
// other user (the mount's user_id is that user's), for as long as the
// object lives, and runs of the programs on it that can never hang the
// tests: a run still going after its time has the daemon killed, which
// ends every request the kernel waits on, and is reported as hung.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "child_process.h"
#include "run_result.h"

namespace kestav::testing {

// Why FUSE cannot be tried here; "" when it can.
std::string whyNoFuse();

class FuseMount {
public:
    enum class Mode { Liar, Mute };  // see fuse_test_fs.cpp

    // Mounts over the existing directory `mountpoint` as `user`; the liar's
    // links lead to `target`. See failure() when it could not.
    FuseMount(Mode mode, const std::filesystem::path& mountpoint, uid_t user,
              const std::filesystem::path& target);
    // Kills the daemon and detaches the mount, whatever the test did.
    ~FuseMount();
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    // "" when mounted; otherwise what went wrong.
    const std::string& failure() const { return failure_; }
    // The file system's options as the kernel shows them in
    // /proc/self/mountinfo ("user_id=65534,..."); "" when not mounted.
    std::string superOptions() const;

    struct Run {
        RunResult result;
        bool hung = false;  // the daemon had to be killed for the run to end
    };
    // Runs `options`, for `limit` at most.
    Run run(const ChildOptions& options, std::chrono::milliseconds limit);

private:
    void tearDown();

    std::filesystem::path mountpoint_;
    pid_t daemon_ = -1;
    std::string failure_;
};

}  // namespace kestav::testing
