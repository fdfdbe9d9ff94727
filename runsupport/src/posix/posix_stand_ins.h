#pragma once
// A standard handle closed when the run started stays closed for the
// files: a pipe of the host's own takes its place, so that no file opened
// later lands on it, and a name that leads to it (/dev/stdout) is refused.
// Standard input reads as empty, output and error take nothing.

#include <sys/stat.h>
#include <sys/types.h>

#include <array>

namespace runsupport::posix {

class StandIns {
public:
    // Puts the stand-ins in for the standard handles that are closed. One
    // system call when all three are open.
    void holdClosedStandardHandles();

    // Whether `st` is the status of a stand-in.
    [[nodiscard]] bool isStandIn(const struct stat& st) const;

private:
    struct StandIn {
        bool held = false;
        dev_t device = 0;
        ino_t inode = 0;
    };
    std::array<StandIn, 2> standIns_{};  // for standard input; for output and error
};

// A descriptor moved above the standard handles, the original closed.
// F_DUPFD fails with EINVAL when the open-file limit leaves no descriptor
// above them: that is too many open files, and is reported as such (-1,
// errno EMFILE).
int aboveStandardHandles(int fd);

}  // namespace runsupport::posix
