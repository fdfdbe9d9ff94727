#include "trust_fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "list_file_oracle.h"

namespace kestav::testing {

namespace fs = std::filesystem;

namespace {

// In a forked child: becomes the other user, groups first, then the ids.
bool become(const Acting& as) {
    const gid_t groups[] = {TeamGroup};
    if (::setgroups(as.teammate ? 1 : 0, groups) != 0) return false;
    ::umask(as.umask);
    const UserAndGroup other = anotherUser();
    return ::setresgid(other.gid, other.gid, other.gid) == 0 &&
           ::setresuid(other.uid, other.uid, other.uid) == 0;
}

}  // namespace

int actAs(const Acting& as, const std::function<int()>& work) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!become(as)) ::_exit(255);
        ::_exit(work() & 0x7F);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

int writeBytesAs(const Acting& as, const fs::path& file, const Bytes& bytes, mode_t mode) {
    return actAs(as, [&] {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) return errno;
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        const int error = written == static_cast<ssize_t>(bytes.size()) ? 0 : EIO;
        ::close(fd);
        return error;
    });
}

int renameAs(const Acting& as, const fs::path& from, const fs::path& to, unsigned flags) {
    return actAs(as, [&] {
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0 ? 0 : errno;
    });
}

OtherUserProcess::OtherUserProcess(const Acting& as, const std::function<void()>& work) {
    pid_ = ::fork();
    if (pid_ == 0) {
        if (!become(as)) ::_exit(126);
        work();
        ::_exit(0);
    }
}

OtherUserProcess::~OtherUserProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

ChildOptions optionsAs(const Acting& as, const fs::path& program,
                       std::vector<std::string> arguments, const fs::path& directory) {
    std::vector<std::string> words{"--reuid=" + std::to_string(anotherUser().uid),
                                   "--regid=" + std::to_string(anotherUser().gid)};
    words.push_back(as.teammate ? "--groups=" + std::to_string(TeamGroup) : "--clear-groups");
    words.push_back("--");
    // setpriv is not a program of this build: the emulator, when there is
    // one, is named here.
    words.insert(words.end(), programEmulator().begin(), programEmulator().end());
    words.push_back(program.string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The umask is set by a shell in front, which setpriv cannot do.
    std::vector<std::string> shell{
        "-c",
        "umask " + std::to_string(as.umask / 64) + std::to_string(as.umask / 8 % 8) +
            std::to_string(as.umask % 8) + " && exec /usr/bin/setpriv \"$@\"",
        "sh"};
    shell.insert(shell.end(), words.begin(), words.end());
    return childOptions("/bin/sh", std::move(shell), directory);
}

Bytes scanFileOf(std::string_view folder, std::size_t matches) {
    Bytes scan;
    for (std::size_t i = 0; i < matches; ++i) {
        for (const std::string& path :
             {"C:\\" + std::string(folder) + "\\IMG" + std::to_string(i) + ".GIF",
              "C:\\" + std::string(folder) + "\\TEXT" + std::to_string(i) + ".DOC"}) {
            const Bytes record = scanRecord(path);
            scan.insert(scan.end(), record.begin(), record.end());
        }
    }
    return scan;
}

bool fileMentions(const fs::path& file, std::string_view text) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(file, error))) return false;
    const Bytes bytes = readBytes(file);
    return std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos;
}

::testing::AssertionResult scanSideRefusal(const RunResult& run, std::string_view file) {
    if (run.timedOut) return ::testing::AssertionFailure() << "the run did not end in time";
    if (run.exitStatus != 99) {
        return ::testing::AssertionFailure()
               << "exit status " << run.exitStatus << ", expected 99; standard error \""
               << run.standardError << "\"";
    }
    if (!run.standardOutput.empty())
        return ::testing::AssertionFailure() << "standard output \"" << run.standardOutput << "\"";
    const std::string& err = run.standardError;
    const std::size_t firstEnd = err.find("\r\n");
    const std::string first = err.substr(0, firstEnd == std::string::npos ? 0 : firstEnd + 2);
    const std::string tail = " on file " + std::string(file) + "\r\n";
    if (!first.starts_with("JOV0012: File status ") || !first.ends_with(tail) ||
        !isStepLocation(err.substr(first.size()), "KESTAV1")) {
        return ::testing::AssertionFailure()
               << "standard error \"" << err << "\", expected the fatal report on " << file;
    }
    return ::testing::AssertionSuccess();
}

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

void TrustFixture::SetUp() {
    RealFault::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
    job = dir / "job";
    elsewhere = dir / "elsewhere";
    fs::create_directory(job);
    fs::create_directory(elsewhere);
    fs::permissions(dir, fs::perms(0755));
    fs::permissions(job, fs::perms(0755));
}

RunResult TrustFixture::runAs(const Acting& as, const fs::path& program,
                              std::vector<std::string> args, const fs::path& where) const {
    const fs::path copies = dir / "programs";
    fs::create_directories(copies);
    const fs::path copy = copies / program.filename();
    if (!fs::exists(copy)) fs::copy_file(program, copy);
    fs::permissions(copy, fs::perms(0755));
    return runChild(optionsAs(as, copy, std::move(args), where), std::chrono::seconds(10));
}

void TrustFixture::giveAway(const fs::path& path) {
    ASSERT_EQ(::lchown(path.c_str(), anotherUser().uid, anotherUser().gid), 0) << path;
}

void TrustFixture::otherUsersLink(const fs::path& target, const fs::path& link) {
    fs::create_symlink(target, link);
    giveAway(link);
}

void TrustFixture::makeShared(const fs::path& path, fs::perms mode) { fs::permissions(path, mode); }

void TrustFixture::makeTeam(const fs::path& path) {
    ASSERT_EQ(::chown(path.c_str(), 0, TeamGroup), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), 02775), 0) << path;
}

}  // namespace kestav::testing
