// The POSIX host's rule for shared directories and its one descriptor for
// the replacement of a file, on real files in a scratch directory; and no
// exception out of a host call when memory runs out.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "dos_calls.h"
#include "dos_names.h"
#include "posix_host.h"
#include "scratch_directory.h"

namespace {

// While set, every allocation through operator new fails.
std::atomic<bool> allocationsFail{false};

}  // namespace

// Replaced for this test program alone, so that a test can make the
// host's strings and lists find no memory.
void* operator new(std::size_t size) {
    if (allocationsFail) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { std::free(block); }

namespace kestav::testing {
namespace {

namespace fs = std::filesystem;
using runsupport::posix::PosixHost;

constexpr std::uint8_t Look = dos_access::Read | dos_access::DenyNone;
constexpr std::uint8_t Hold = dos_access::ReadWrite | dos_access::DenyAll;
constexpr std::uint8_t Input = dos_access::Read | dos_access::DenyWrite;

class PosixTrustTest : public ::testing::Test {
protected:
    // A directory that others may write into: group and other write bits,
    // which any user can set on a directory of their own.
    static void makeShared(const fs::path& directory) {
        fs::create_directory(directory);
        fs::permissions(directory, fs::perms(0777));
    }
    DosResult closeAfter(DosResult opened) {
        if (!opened.failed()) host.close(opened.value);
        return opened;
    }

    ScratchDirectory scratch;
    PosixHost host{std::vector<std::uint8_t>{}};
};

// In a shared directory a name that two entries match in any case is
// refused on both sides, on the input side with an error that is not one
// of "missing", "refused" or "held", so that the run does not take it for
// "no scan file". In a directory of the user's own such a name still opens.
TEST_F(PosixTrustTest, CaseTwinsInASharedDirectory) {
    makeShared("shared");
    putText("shared/FLISTABC.WRK", "root's");
    putText("shared/flistabc.wrk", "planted");
    EXPECT_EQ(host.open("C:shared\\flistabc.wrk", Input).error, dos_error::GeneralFailure);
    EXPECT_EQ(host.create("C:shared\\flistabc.wrk").error, dos_error::AccessDenied);
    EXPECT_EQ(host.createNew("C:shared\\flistabc.wrk").error, dos_error::AccessDenied);
    EXPECT_EQ(textOf("shared/flistabc.wrk"), "planted");

    fs::create_directory("shared/Pics");
    fs::create_directory("shared/PICS");
    EXPECT_EQ(host.open("C:shared\\pics\\cat.gif", Input).error, dos_error::GeneralFailure);

    putText("shared/KESTAVL.ABC", "only one");
    EXPECT_FALSE(closeAfter(host.open("C:shared\\kestavl.abc", Input)).failed());
    EXPECT_FALSE(closeAfter(host.create("C:shared\\kestavl.new")).failed());
    EXPECT_TRUE(fs::exists("shared/kestavl.new"));

    fs::create_directory("own");
    putText("own/FLISTABC.WRK", "root's");
    putText("own/flistabc.wrk", "second");
    EXPECT_FALSE(closeAfter(host.open("C:own\\FlistAbc.Wrk", Input)).failed());
}

// A file with a second name is used only in a private directory; in a
// shared one it could be anybody's file, on either side: it is neither
// replaced nor read (refused as a failure, never as "no scan file").
TEST_F(PosixTrustTest, SecondNamesInASharedDirectory) {
    makeShared("shared");
    putText("elsewhere", "precious");
    fs::create_hard_link("elsewhere", "shared/kestavl.abc");
    EXPECT_EQ(host.create("C:shared\\kestavl.abc").error, dos_error::AccessDenied);
    EXPECT_EQ(host.open("C:shared\\kestavl.abc", Look).error, dos_error::AccessDenied);
    EXPECT_EQ(textOf("elsewhere"), "precious");
    EXPECT_EQ(host.open("C:shared\\kestavl.abc", Input).error, dos_error::GeneralFailure);

    fs::create_hard_link("elsewhere", "kestavl.abc");
    EXPECT_FALSE(closeAfter(host.create(ListFileABC)).failed());
    EXPECT_EQ(textOf("elsewhere"), "");
}

// The look, the hold and the create of one path are one open: a file put
// in the name's place after the look is never emptied, and a file written
// to after the look fails the create.
TEST_F(PosixTrustTest, ReplacingAFileKeepsToTheFileLookedAt) {
    putText("kestavl.abc", "looked at");
    putText("other", "A\x1a"
                     "foreign");
    ASSERT_FALSE(closeAfter(host.open(ListFileABC, Look)).failed());
    fs::rename("other", "kestavl.abc");
    EXPECT_FALSE(closeAfter(host.open(ListFileABC, Hold)).failed());
    EXPECT_EQ(host.create(ListFileABC).error, dos_error::GeneralFailure);
    EXPECT_EQ(textOf("kestavl.abc"), "A\x1a"
                                     "foreign");

    putText("kestavl.xyz", "looked at");
    ASSERT_FALSE(closeAfter(host.open("C:kestavl.xyz", Look)).failed());
    putText("kestavl.xyz", "changed");
    EXPECT_EQ(host.create("C:kestavl.xyz").error, dos_error::GeneralFailure);
    EXPECT_EQ(textOf("kestavl.xyz"), "changed");

    // Unchanged: held and emptied, and the new file is the old one.
    putText("kestavl.new", "old");
    struct stat before {};
    ASSERT_EQ(::stat("kestavl.new", &before), 0);
    ASSERT_FALSE(closeAfter(host.open("C:kestavl.new", Look)).failed());
    ASSERT_FALSE(closeAfter(host.open("C:kestavl.new", Hold)).failed());
    EXPECT_FALSE(closeAfter(host.create("C:kestavl.new")).failed());
    struct stat after {};
    ASSERT_EQ(::stat("kestavl.new", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, 0);
}

// A file that may only be read (a program that is running) is looked at
// through a descriptor for reading, which the hold cannot take: the hold
// opens it anew and is refused, as the file may not be written.
TEST_F(PosixTrustTest, ALookForReadingOnlyIsNotReusedToWrite) {
    fs::copy_file("/bin/sleep", "kestavl.abc");
    fs::permissions("kestavl.abc", fs::perms(0755));
    const pid_t running = ::fork();
    if (running == 0) {
        ::execl("./kestavl.abc", "sleep", "5", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(running, 0);
    // Until the program runs, the file can still be opened for writing.
    for (int i = 0; i < 500; ++i) {
        const int probe = ::open("kestavl.abc", O_RDWR);
        if (probe < 0) break;
        ::close(probe);
        ::usleep(2000);
    }
    const DosResult look = closeAfter(host.open(ListFileABC, Look));
    const DosResult hold = host.open(ListFileABC, Hold);
    const DosResult created = host.create(ListFileABC);
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
    EXPECT_FALSE(look.failed());
    EXPECT_EQ(hold.error, dos_error::AccessDenied);
    EXPECT_EQ(created.error, dos_error::AccessDenied);
}

// A hold is a write lock: it keeps out readers and other holds. Readers
// share the file among themselves, and keep a hold out.
TEST_F(PosixTrustTest, HoldsAreWriteLocks) {
    putText("kestavl.abc", "list");
    const DosResult held = host.open(ListFileABC, Hold);
    ASSERT_FALSE(held.failed());
    PosixHost other{std::vector<std::uint8_t>{}};
    EXPECT_EQ(other.open(ListFileABC, Input).error, dos_error::SharingViolation);
    EXPECT_EQ(other.open(ListFileABC, Hold).error, dos_error::SharingViolation);
    host.close(held.value);

    const DosResult reading = host.open(ListFileABC, Input);
    ASSERT_FALSE(reading.failed());
    EXPECT_FALSE(closeAfter(other.open(ListFileABC, Input)).failed());
    EXPECT_EQ(other.open(ListFileABC, Hold).error, dos_error::SharingViolation);
    host.close(reading.value);
}

// Out of memory in the middle of a path walk or a directory read is a
// failed call, never an exception out of it.
TEST_F(PosixTrustTest, NoMemoryFailsTheCall) {
    fs::create_directory("Pics");
    putText("Pics/KestAvl.Abc", "list");
    allocationsFail = true;
    const DosResult opened = host.open("C:pics\\kestavl.abc", Input);
    const DosResult created = host.create("C:pics\\kestavl.new");
    const DosResult made = host.createNew("C:pics\\kestavl.xyz");
    allocationsFail = false;
    EXPECT_EQ(opened.error, dos_error::InsufficientMemory);
    EXPECT_EQ(created.error, dos_error::InsufficientMemory);
    EXPECT_EQ(made.error, dos_error::InsufficientMemory);
    EXPECT_EQ(host.extendedError(), dos_error::InsufficientMemory);
    EXPECT_FALSE(closeAfter(host.open("C:pics\\kestavl.abc", Input)).failed());
}

// A stream keeps the bytes of its last read; finding no memory for them
// fails the read as DOS fails it, instead of throwing out of the host.
TEST_F(PosixTrustTest, NoMemoryForAStreamsBytesFailsTheRead) {
    ASSERT_EQ(::mkfifo("scan", 0600), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        const int fd = ::open("scan", O_WRONLY);
        ::_exit(fd >= 0 && ::write(fd, "abc", 3) == 3 ? 0 : 1);
    }
    const DosResult opened = host.open("C:scan", Input);
    ASSERT_FALSE(opened.failed());
    std::uint8_t bytes[4] = {};
    allocationsFail = true;
    const DosResult got = host.read(opened.value, bytes, sizeof bytes);
    allocationsFail = false;
    EXPECT_EQ(got.error, dos_error::InsufficientMemory);
    EXPECT_EQ(host.extendedError(), dos_error::InsufficientMemory);
    host.close(opened.value);
    ::waitpid(writer, nullptr, 0);
}

}  // namespace
}  // namespace kestav::testing
