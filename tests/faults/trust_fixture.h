#pragma once
// What the tests of the trust rule share: the other user that a root run
// meets (anotherUser: an attacker, or a teammate sharing a group
// directory), processes
// and runs of that user, scan files whose paths show where a list came
// from, and the job's directory with a place outside it.

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "another_user.h"
#include "real_runs.h"

namespace kestav::testing {

// The group of a team directory, given to the teammate.
inline constexpr gid_t TeamGroup = 4242;

// Who a process acts as: the other user, with no supplementary group (an
// attacker) or with the team's group (a teammate), and its umask.
struct Acting {
    bool teammate = false;
    mode_t umask = 022;
};
inline constexpr Acting Attacker{};
inline constexpr Acting Teammate{true, 002};

// Runs `work` once in a process of the other user and gives the errno it
// returns (0 for success); -1 when the process could not become that user.
int actAs(const Acting& as, const std::function<int()>& work);
// Writes `bytes` to a new `file` as the other user, with `mode` less that
// user's umask; the errno of the failure, or 0.
int writeBytesAs(const Acting& as, const std::filesystem::path& file, const Bytes& bytes,
                 mode_t mode = 0666);
// renameat2 as the other user, with `flags` (RENAME_EXCHANGE, say).
int renameAs(const Acting& as, const std::filesystem::path& from, const std::filesystem::path& to,
             unsigned flags = 0);

// A process of the other user that runs `work` until it is stopped.
class OtherUserProcess {
public:
    OtherUserProcess(const Acting& as, const std::function<void()>& work);
    ~OtherUserProcess();
    OtherUserProcess(const OtherUserProcess&) = delete;
    OtherUserProcess& operator=(const OtherUserProcess&) = delete;

private:
    pid_t pid_ = -1;
};

// `program` run as the other user (through setpriv), in `directory`. The
// other user must be able to reach `program`: see TrustFixture::runAs.
ChildOptions optionsAs(const Acting& as, const std::filesystem::path& program,
                       std::vector<std::string> arguments, const std::filesystem::path& directory);

// Sets the umask of this process, which the runs it starts inherit, for
// the life of the object.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : before_(::umask(mask)) {}
    ~UmaskScope() { ::umask(before_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t before_;
};

// A scan file whose `matches` matching paths all begin C:\<FOLDER>\, so
// that a list shows whose scan file it was made from.
Bytes scanFileOf(std::string_view folder, std::size_t matches);
// Whether the bytes of `file` hold `text`; false when there is no file.
bool fileMentions(const std::filesystem::path& file, std::string_view text);

// A scan-side refusal by KESTAV1: exit status 99, nothing on standard
// output, and the fatal report of a file status on `file`.
::testing::AssertionResult scanSideRefusal(const RunResult& run, std::string_view file);

// The mode bits of `path`, not following a link.
mode_t modeOf(const std::filesystem::path& path);

// The job's directory "job", and "elsewhere", a directory the job never
// names, in a test directory (0755) that the other user can walk through.
class TrustFixture : public RealFault {
protected:
    void SetUp() override;

    RunResult run(const std::filesystem::path& program, std::vector<std::string> args,
                  const std::filesystem::path& where,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        return runChild(childOptions(program, std::move(args), where), timeout);
    }
    RunResult entryWriterIn(const std::filesystem::path& where,
                            const std::string& key = "ABC") const {
        return run(entryWriterProgram(), {key, "hi"}, where);
    }
    RunResult listBuilderIn(const std::filesystem::path& where,
                            const std::string& key = "ABC") const {
        return run(listBuilderProgram(), {key}, where);
    }
    // `program` run in `where` as the other user, from a copy in the test
    // directory: the build's own directory may be closed to that user.
    RunResult runAs(const Acting& as, const std::filesystem::path& program,
                    std::vector<std::string> args, const std::filesystem::path& where) const;

    // Makes `path` the other user's, not following a link.
    static void giveAway(const std::filesystem::path& path);
    static void otherUsersLink(const std::filesystem::path& target,
                               const std::filesystem::path& link);
    // A directory of root's: anyone may add entries (01777 is /tmp's mode,
    // 0777 lets anyone rename them too).
    static void makeShared(const std::filesystem::path& path,
                           std::filesystem::perms mode = std::filesystem::perms(01777));
    // A team directory: root:TeamGroup, 02775.
    static void makeTeam(const std::filesystem::path& path);

    std::filesystem::path job;
    std::filesystem::path elsewhere;
};

}  // namespace kestav::testing
