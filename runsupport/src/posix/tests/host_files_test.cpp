// The POSIX host on real files, links, pipes and devices in a scratch
// directory: which links it follows, how it treats streams, and its clock.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "another_user.h"
#include "dos_calls.h"
#include "dos_names.h"
#include "posix_host.h"
#include "scratch_directory.h"

namespace kestav::testing {
namespace {

namespace fs = std::filesystem;
using runsupport::posix::dosStampOf;
using runsupport::posix::PosixHost;

const uid_t Other = anotherUser().uid;

class PosixHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

    DosResult writeText(DosResult opened, const std::string& text) {
        if (opened.failed()) return opened;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const DosResult wrote =
            host.write(opened.value, bytes, static_cast<std::uint16_t>(text.size()));
        host.close(opened.value);
        return wrote;
    }
    // A symbolic link that belongs to `owner`; false when this process may
    // not give it away (only root may).
    static bool linkOwnedBy(const fs::path& target, const fs::path& link, uid_t owner) {
        fs::create_symlink(target, link);
        return ::lchown(link.c_str(), owner, owner) == 0;
    }

    ScratchDirectory scratch;
    fs::path elsewhere = scratch.path() / "elsewhere";
    PosixHost host{std::vector<std::uint8_t>{}};
};

// A link that someone else made is never followed, on either side: not to
// an existing file, not to a missing one, not as a directory.
TEST_F(PosixHostTest, RefusesLinksOfOtherUsers) {
    // A directory where others may add links, as /tmp is: in a private one
    // nobody else could have put them.
    fs::permissions(".", fs::perms(01777));
    fs::create_directory(elsewhere);
    putText(elsewhere / "victim", "precious");
    if (!linkOwnedBy(elsewhere / "victim", "kestavl.abc", Other))
        GTEST_SKIP() << "needs root to give a link away";
    ASSERT_TRUE(linkOwnedBy(elsewhere / "missing", "kestavl.dng", Other));
    ASSERT_TRUE(linkOwnedBy(elsewhere, "kestavl.a", Other));

    for (const char* path : {ListFileABC, "C:kestavl.dng", "C:kestavl.a\\b"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(host.create(path).error, dos_error::AccessDenied);
        EXPECT_EQ(host.open(path, dos_access::ReadWrite | dos_access::DenyAll).error,
                  dos_error::AccessDenied);
        EXPECT_EQ(host.open(path, dos_access::Read | dos_access::DenyNone).error,
                  dos_error::AccessDenied);
    }
    EXPECT_EQ(host.createNew("C:kestavl.a\\b").error, dos_error::AccessDenied);
    EXPECT_EQ(host.createNew("C:kestavl.dng").error, dos_error::FileExists);
    EXPECT_EQ(textOf(elsewhere / "victim"), "precious");
    EXPECT_FALSE(fs::exists(elsewhere / "missing"));
    EXPECT_FALSE(fs::exists(elsewhere / "b"));

    // On the input side a refusal is a failure, never "no scan file".
    for (const char* path : {ListFileABC, "C:kestavl.a\\victim"}) {
        EXPECT_EQ(host.open(path, dos_access::Read | dos_access::DenyWrite).error,
                  dos_error::GeneralFailure)
            << path;
    }
}

// A link that the user running the program made is followed, also through
// a chain of links and to a file that does not exist yet. The owner of the
// directory that holds a link vouches for nothing.
TEST_F(PosixHostTest, FollowsTrustedLinks) {
    fs::create_directory(elsewhere);
    putText(elsewhere / "mine", "old");
    fs::create_symlink(elsewhere / "mine", "kestavl.abc");
    fs::create_symlink("kestavl.abc", "kestavl.two");  // a chain, relative
    fs::create_symlink(elsewhere / "new", "kestavl.new");
    fs::create_symlink(elsewhere, "kestavl.dir");
    EXPECT_FALSE(writeText(host.create("C:kestavl.two"), "two").failed());
    EXPECT_EQ(textOf(elsewhere / "mine"), "two");
    EXPECT_FALSE(writeText(host.create("C:kestavl.new"), "new").failed());
    EXPECT_EQ(textOf(elsewhere / "new"), "new");
    EXPECT_FALSE(writeText(host.create("C:kestavl.dir\\inner"), "inner").failed());
    EXPECT_EQ(textOf(elsewhere / "inner"), "inner");
    EXPECT_TRUE(fs::is_symlink("kestavl.abc"));

    fs::create_directory("shared");
    if (!linkOwnedBy(elsewhere / "mine", "shared/kestavl.abc", Other))
        GTEST_SKIP() << "needs root to give a link away";
    ASSERT_EQ(::chown("shared", Other, Other), 0);
    EXPECT_EQ(host.create("C:shared\\kestavl.abc").error, dos_error::AccessDenied);
    EXPECT_EQ(textOf(elsewhere / "mine"), "two");
}

// A named pipe is a device: never held for reading and writing, and opened
// for writing only while some program reads it.
TEST_F(PosixHostTest, TreatsANamedPipeAsADevice) {
    ASSERT_EQ(::mkfifo("kestavl.abc", 0600), 0);
    const DosResult look = host.open(ListFileABC, dos_access::Read | dos_access::DenyNone);
    ASSERT_FALSE(look.failed()) << "the look waits for a writer";
    EXPECT_EQ(host.deviceInfo(look.value).value & runsupport::DeviceWordIsDevice,
              runsupport::DeviceWordIsDevice);
    host.close(look.value);

    EXPECT_EQ(host.create(ListFileABC).error, dos_error::GeneralFailure)
        << "a pipe without a reader";
    EXPECT_TRUE(host.open(ListFileABC, dos_access::ReadWrite | dos_access::DenyAll).failed());

    const int reader = ::open("kestavl.abc", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(writeText(host.create(ListFileABC), "list").value, 4);
    std::array<char, 16> got{};
    EXPECT_EQ(::read(reader, got.data(), got.size()), 4);
    EXPECT_EQ(std::string(got.data(), 4), "list");
    EXPECT_EQ(::read(reader, got.data(), got.size()), 0)
        << "the writer is gone: the reader sees the end";
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo("kestavl.abc"));
}

// Entering a directory moves every later DOS path there, also one the
// host had already found in the directory it left.
TEST_F(PosixHostTest, ChangeDirectoryMovesTheDosPaths) {
    putText("kestavl.abc", "top");
    fs::create_directory("run1");
    putText("run1/KESTAVL.ABC", "run1");
    const auto readAll = [this] {
        const DosResult opened = host.open(ListFileABC, dos_access::Read | dos_access::DenyWrite);
        if (opened.failed()) return std::string("error ") + std::to_string(opened.error);
        std::array<std::uint8_t, 16> got{};
        const DosResult read = host.read(opened.value, got.data(), got.size());
        host.close(opened.value);
        return std::string(reinterpret_cast<const char*>(got.data()), read.value);
    };
    ASSERT_EQ(readAll(), "top");

    EXPECT_EQ(host.changeDirectory("run1").error, dos_error::None);
    EXPECT_EQ(readAll(), "run1");
    char name[96];
    EXPECT_STREQ((host.hostFileName(ListFileABC, name, sizeof name), name), "KESTAVL.ABC");

    EXPECT_EQ(host.changeDirectory("none").error, dos_error::FileNotFound);
    EXPECT_EQ(host.changeDirectory("KESTAVL.ABC").error, dos_error::PathNotFound) << "a file";
    EXPECT_EQ(readAll(), "run1") << "a failed change stays where it was";
}

// A device that takes no bytes gives a short count, as a full disk does.
TEST_F(PosixHostTest, AFullDeviceTakesNothing) {
    fs::create_symlink("/dev/full", "kestavl.abc");
    const DosResult opened = host.create(ListFileABC);
    ASSERT_FALSE(opened.failed());
    EXPECT_EQ(host.deviceInfo(opened.value).value, runsupport::DeviceWordIsDevice);
    EXPECT_EQ(writeText(opened, "lost").value, 0);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Positions are 32-bit, but a transfer that starts below 4 GiB reads on
// past it.
TEST_F(PosixHostTest, ReadsAcrossTheLastThirtyTwoBitPosition) {
    const int fd = ::open("big", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::uint8_t tail[] = {'L', 'B'};
    const bool made =
        ::ftruncate(fd, off_t{1} << 32) == 0 && ::pwrite(fd, tail, 2, (off_t{1} << 32) - 1) == 2;
    ::close(fd);
    if (!made) GTEST_SKIP() << "this file system takes no sparse file of 4 GiB";
    const DosResult input = host.open("C:big", dos_access::Read | dos_access::DenyWrite);
    ASSERT_FALSE(input.failed());
    ASSERT_FALSE(host.seek(input.value, 0xFFFFFFFFu).failed());
    std::array<std::uint8_t, 4> got{};
    EXPECT_EQ(host.read(input.value, got.data(), 4).value, 2);
    EXPECT_EQ(got[0], 'L');
    EXPECT_EQ(got[1], 'B');
    host.close(input.value);
}

TEST(DosStampOf, CountsTheCivilDateInUtc) {
    const struct {
        std::int64_t seconds;
        DosStamp stamp;
    } cases[] = {
        {0, {0, 0}},                     // 1970: before DOS's first year
        {315532799, {0, 0}},             // 1979-12-31 23:59:59
        {315532800, {0x0021, 0x0000}},   // 1980-01-01 00:00:00
        {1709251199, {0x585D, 0xBF7D}},  // 2024-02-29 23:59:59, a leap day
        {1797775099, {0x5D94, 0x6F49}},  // 2026-12-20 13:58:19: seconds in pairs
        {4354819198, {0xFF9F, 0xBF7D}},  // 2107-12-31 23:59:58, the last DOS time
        {4354819200, {0, 0}},            // 2108
        {-1, {0, 0}},
    };
    for (const auto& c : cases) {
        const DosStamp got = dosStampOf(c.seconds);
        EXPECT_EQ(got.date, c.stamp.date) << c.seconds;
        EXPECT_EQ(got.time, c.stamp.time) << c.seconds;
    }
}

// The read-ahead of regular input files: a DOS read gets what it would get
// with one system call of its own, from an area read ahead, and a file read
// past that area is read again.
int preadCalls = 0;
int failingPread = 0;  // the number of the call that fails, 0 for none
ssize_t countedPread(int fd, void* buffer, std::size_t count, off_t offset) {
    if (++preadCalls == failingPread) {
        errno = EIO;
        return -1;
    }
    return ::pread(fd, buffer, count, offset);
}

class ReadAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        preadCalls = 0;
        failingPread = 0;
    }
    static std::string pattern(std::size_t size, char salt = 0) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 251 + static_cast<unsigned char>(salt));
        return bytes;
    }
    DosResult openInput(const char* path) {
        return host.open(path, dos_access::Read | dos_access::DenyWrite);
    }
    // `count` bytes from `position`, as the record layer asks for them.
    std::string readAt(runsupport::DosHandle handle, std::uint32_t position, std::uint16_t count,
                       DosResult* outcome = nullptr) {
        std::string got(count, '\0');
        host.seek(handle, position);
        const DosResult r = host.read(handle, reinterpret_cast<std::uint8_t*>(got.data()), count);
        if (outcome != nullptr) *outcome = r;
        got.resize(r.failed() ? 0 : r.value);
        return got;
    }

    ScratchDirectory scratch;
    PosixHost host{std::vector<std::uint8_t>{}, runsupport::posix::SystemCalls{&countedPread}};
};

TEST_F(ReadAheadTest, ServesReadsOfAnySizeAcrossItsAreas) {
    const std::string data = pattern(3 * PosixHost::ReadAheadSize + 5000);
    putText("scan", data);
    const DosResult input = openInput("C:scan");
    ASSERT_FALSE(input.failed());
    for (const std::uint16_t piece :
         {std::uint16_t{4096}, std::uint16_t{129}, std::uint16_t{65535}}) {
        SCOPED_TRACE(piece);
        std::string got;
        for (std::uint32_t at = 0;; at += piece) {
            const std::string part = readAt(input.value, at, piece);
            got += part;
            if (part.size() < piece) break;
        }
        EXPECT_EQ(got, data);
    }
    host.close(input.value);
    EXPECT_LE(preadCalls, 3 * 6) << "each area is read in one call, and read again for each pass";
}

TEST_F(ReadAheadTest, ReadsOnWhenTheFileGrows) {
    const std::string first = pattern(1000);
    const std::string more = pattern(5000, 1);
    putText("scan", first);
    const DosResult input = openInput("C:scan");
    ASSERT_FALSE(input.failed());
    EXPECT_EQ(readAt(input.value, 0, 4096), first);
    EXPECT_EQ(readAt(input.value, 1000, 4096), "");
    std::ofstream(std::filesystem::path("scan"), std::ios::binary | std::ios::app) << more;
    EXPECT_EQ(readAt(input.value, 1000, 4096), more.substr(0, 4096));
    EXPECT_EQ(readAt(input.value, 5096, 4096), more.substr(4096));
    host.close(input.value);
}

// A failed system call fails the DOS read it serves, also when part of that
// read came from the area; the read after it tries the file again.
TEST_F(ReadAheadTest, AFailedReadInTheMiddleFailsTheDosRead) {
    const std::string data = pattern(2 * PosixHost::ReadAheadSize);
    putText("scan", data);
    const DosResult input = openInput("C:scan");
    ASSERT_FALSE(input.failed());
    constexpr std::uint32_t NearTheEnd = PosixHost::ReadAheadSize - 4096;
    EXPECT_EQ(readAt(input.value, 0, 4096), data.substr(0, 4096));
    failingPread = 2;
    DosResult outcome;
    EXPECT_EQ(readAt(input.value, NearTheEnd, 8192, &outcome), "");
    EXPECT_EQ(outcome.error, dos_error::GeneralFailure);
    EXPECT_EQ(readAt(input.value, NearTheEnd, 8192), data.substr(NearTheEnd, 8192));
    host.close(input.value);
}

// A pipe is read as before, without reading ahead: a DOS read takes what
// comes until its buffer is full or the writer has gone.
TEST_F(ReadAheadTest, ReadsAPipeUntilTheBufferIsFullOrItsWriterHasGone) {
    ASSERT_EQ(::mkfifo("scan", 0600), 0);
    std::thread writer([] {
        const int fd = ::open("scan", O_WRONLY);
        if (fd < 0) return;
        const std::string piece(100, 'p');
        for (int i = 0; i < 3; ++i) {
            if (::write(fd, piece.data(), piece.size()) != 100) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(fd);
    });
    const DosResult input = openInput("C:scan");
    ASSERT_FALSE(input.failed());
    EXPECT_EQ(readAt(input.value, 0, 250), std::string(250, 'p'));
    EXPECT_EQ(readAt(input.value, 250, 4096), std::string(50, 'p'));
    EXPECT_EQ(readAt(input.value, 300, 4096), "");
    host.close(input.value);
    writer.join();
    EXPECT_EQ(preadCalls, 0);
}

}  // namespace
}  // namespace kestav::testing
