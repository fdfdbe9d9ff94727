// The descriptor that the look at an output file hands to the hold and the
// create of the same path (KeptLook), on a real file: which open may take
// it, that nothing else keeps it open, and what counts as a change since
// the look.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "posix_kept_look.h"
#include "scratch_directory.h"

namespace kestav::testing {
namespace {

using runsupport::posix::KeptLook;

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

class KeptLookTest : public ::testing::Test {
protected:
    // The descriptor of a look at kestavl.abc, open for reading and
    // writing or for reading only, with the file's status as it saw it.
    KeptLook::Handed look(int flags = O_RDWR) {
        const int fd = ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        KeptLook::Handed handed;
        handed.fd = fd;
        handed.fdWrites = (flags & O_ACCMODE) != O_RDONLY;
        handed.looked.dosPath = "C:kestavl.abc";
        EXPECT_EQ(::fstat(fd, &handed.looked.status), 0);
        return handed;
    }

    ScratchDirectory scratch;
    std::string path = (scratch.path() / "kestavl.abc").string();
    KeptLook kept;
};

TEST_F(KeptLookTest, TheNextOpenOfTheSamePathTakesTheDescriptorOnce) {
    const KeptLook::Handed looked = look();
    kept.keep(looked);
    const std::optional<KeptLook::Handed> taken = kept.take("C:kestavl.abc", true);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->fd, looked.fd);
    EXPECT_TRUE(isOpen(looked.fd));
    EXPECT_FALSE(kept.take("C:kestavl.abc", true).has_value());
    ::close(taken->fd);
}

// An open that the kept descriptor cannot serve goes the long way, and the
// descriptor is closed: nothing is held open past the sequence.
TEST_F(KeptLookTest, AnOpenItCannotServeClosesIt) {
    const struct {
        const char* dosPath;
        int lookFlags;
        bool write;
    } cases[] = {
        {"C:kestavl.xyz", O_RDWR, false},   // another path
        {"C:KESTAVL.ABC", O_RDWR, false},   // the same file, spelled otherwise
        {"C:kestavl.abc", O_RDONLY, true},  // a write through a descriptor that only reads
    };
    for (const auto& c : cases) {
        const KeptLook::Handed looked = look(c.lookFlags);
        kept.keep(looked);
        EXPECT_FALSE(kept.take(c.dosPath, c.write).has_value()) << c.dosPath;
        EXPECT_FALSE(isOpen(looked.fd)) << c.dosPath;
    }
    // A descriptor that only reads still serves the hold, which does not write.
    const KeptLook::Handed readOnly = look(O_RDONLY);
    kept.keep(readOnly);
    const std::optional<KeptLook::Handed> taken = kept.take("C:kestavl.abc", false);
    ASSERT_TRUE(taken.has_value());
    ::close(taken->fd);
}

TEST_F(KeptLookTest, AKeepOrADropClosesWhatWasKept) {
    const KeptLook::Handed first = look();
    kept.keep(first);
    const KeptLook::Handed second = look();
    kept.keep(second);
    EXPECT_FALSE(isOpen(first.fd));
    EXPECT_TRUE(isOpen(second.fd));
    kept.drop();
    EXPECT_FALSE(isOpen(second.fd));
    EXPECT_FALSE(kept.take("C:kestavl.abc", false).has_value());
}

TEST_F(KeptLookTest, ClosesWhatItKeepsWhenItGoes) {
    int fd = -1;
    {
        KeptLook scoped;
        const KeptLook::Handed looked = look();
        fd = looked.fd;
        scoped.keep(looked);
    }
    EXPECT_FALSE(isOpen(fd));
}

// The create empties the file only as the look saw it: a write by anyone
// since, even one that keeps the size, is a change.
TEST_F(KeptLookTest, TellsAFileChangedSinceTheLook) {
    const KeptLook::Handed looked = look();
    struct stat now {};
    EXPECT_EQ(KeptLook::sinceLook(looked, now), KeptLook::Since::Unchanged);
    EXPECT_EQ(now.st_ino, looked.looked.status.st_ino);

    ASSERT_EQ(::pwrite(looked.fd, "x", 1, 0), 1);  // it grows
    EXPECT_EQ(KeptLook::sinceLook(looked, now), KeptLook::Since::Changed);

    KeptLook::Handed same = looked;
    ASSERT_EQ(::fstat(looked.fd, &same.looked.status), 0);
    const struct timespec later[2] = {{0, UTIME_OMIT}, {same.looked.status.st_mtim.tv_sec + 5, 0}};
    ASSERT_EQ(::futimens(looked.fd, later), 0);  // written over at its size
    EXPECT_EQ(KeptLook::sinceLook(same, now), KeptLook::Since::Changed);

    ::close(looked.fd);
    EXPECT_EQ(KeptLook::sinceLook(same, now), KeptLook::Since::Unknown);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace kestav::testing
