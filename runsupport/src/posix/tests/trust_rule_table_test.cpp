// The trust rule as pure decisions over file statuses, played for a runner
// that is not root, so that every tier, voucher and use is seen without
// making another user's files; and the mount table read for FUSE mounts.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "posix_linux.h"
#include "posix_trust.h"
#include "scratch_directory.h"

namespace kestav::testing {
namespace {

using runsupport::posix::classOfDirectory;
using runsupport::posix::DirectoryTrust;
using runsupport::posix::mayUseInPlace;
using runsupport::posix::newFileMode;
using runsupport::posix::Side;
using runsupport::posix::Tier;
using runsupport::posix::Voucher;
using runsupport::posix::voucherOf;
using runsupport::posix::linux_calls::MountKind;
using runsupport::posix::linux_calls::mountKindInFile;

constexpr uid_t Runner = 1000;
constexpr uid_t Other = 2000;
constexpr gid_t Team = 50;

struct stat statusOf(mode_t mode, uid_t owner, gid_t group = 0, nlink_t links = 1) {
    struct stat st {};
    st.st_mode = mode;
    st.st_uid = owner;
    st.st_gid = group;
    st.st_nlink = links;
    return st;
}

DirectoryTrust directory(mode_t mode, uid_t owner, gid_t group = Team, bool daemonsWord = false) {
    return classOfDirectory(statusOf(S_IFDIR | mode, owner, group, 2), daemonsWord, Runner);
}

TEST(TrustRuleTable, DirectoriesAreClassedByWhoMayWriteThem) {
    struct Case {
        mode_t mode;
        uid_t owner;
        Tier tier;
    };
    const std::vector<Case> cases = {
        {0755, Runner, Tier::Private}, {0700, 0, Tier::Private},     {02775, 0, Tier::Team},
        {0770, Runner, Tier::Team},    {0777, Runner, Tier::Shared}, {01777, 0, Tier::Shared},
        {0755, Other, Tier::Shared},   {0700, Other, Tier::Shared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " of " + std::to_string(c.owner));
        EXPECT_EQ(directory(c.mode, c.owner).tier, c.tier);
    }
}

TEST(TrustRuleTable, WhoVouchesForAnEntry) {
    struct Case {
        const char* what;
        DirectoryTrust holder;
        struct stat entry;
        Voucher voucher;
    };
    const std::vector<Case> cases = {
        {"anything in a private directory, another user's second name too", directory(0755, 0),
         statusOf(S_IFLNK | 0777, Other, Other, 2), Voucher::Runner},
        {"the runner's link in a sticky directory of root's", directory(01777, 0),
         statusOf(S_IFLNK | 0777, Runner), Voucher::Runner},
        {"root's link with a second name there", directory(01777, 0),
         statusOf(S_IFLNK | 0777, 0, 0, 2), Voucher::Nobody},
        {"another user's link there", directory(01777, 0), statusOf(S_IFLNK | 0777, Other),
         Voucher::Nobody},
        {"the runner's link where others may rename it", directory(0777, 0),
         statusOf(S_IFLNK | 0777, Runner), Voucher::Nobody},
        {"the runner's link in a team directory", directory(02775, 0),
         statusOf(S_IFLNK | 0777, Runner), Voucher::Nobody},
        {"a user's file in that user's own directory", directory(0755, Other),
         statusOf(S_IFREG | 0644, Other), Voucher::Owner},
        {"a user's directory in that user's sticky directory", directory(01777, Other),
         statusOf(S_IFDIR | 0755, Other, Other, 5), Voucher::Owner},
        {"a user's file in that user's group-writable directory", directory(0775, Other),
         statusOf(S_IFREG | 0644, Other), Voucher::Nobody},
        {"the runner's file in another user's directory", directory(0755, Other),
         statusOf(S_IFREG | 0644, Runner), Voucher::Nobody},
        {"anything on a mount whose owners are a daemon's word", directory(0755, 0, Team, true),
         statusOf(S_IFREG | 0644, Runner), Voucher::Nobody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(voucherOf(c.holder, c.entry, Runner), c.voucher);
    }
}

TEST(TrustRuleTable, WhatIsUsedInPlace) {
    struct Case {
        const char* what;
        DirectoryTrust holder;
        struct stat entry;
        bool input;
        bool output;
    };
    const std::vector<Case> cases = {
        {"the runner's 0600 pipe in a private directory", directory(0700, Runner),
         statusOf(S_IFIFO | 0600, Runner), true, true},
        {"the runner's 0644 pipe: others may open the other end", directory(0700, Runner),
         statusOf(S_IFIFO | 0644, Runner), false, false},
        {"another user's 0600 pipe in a private directory", directory(0700, Runner),
         statusOf(S_IFIFO | 0600, Other), false, false},
        {"root's 0600 pipe in a shared directory", directory(0777, 0), statusOf(S_IFIFO | 0600, 0),
         false, false},
        {"the null device", directory(0755, 0), statusOf(S_IFCHR | 0666, 0), true, true},
        {"a block device: never written", directory(0755, 0), statusOf(S_IFBLK | 0660, 0), true,
         false},
        {"a second name in a private directory (a snapshot)", directory(0700, Runner),
         statusOf(S_IFREG | 0644, Runner, 0, 2), true, true},
        {"a teammate's file in a team directory", directory(02775, 0),
         statusOf(S_IFREG | 0664, Other, Team), true, true},
        {"root's 0600 file in a team directory: only written", directory(02775, 0),
         statusOf(S_IFREG | 0600, 0, 0), false, true},
        {"root's 0640 file of the team's group", directory(02775, 0),
         statusOf(S_IFREG | 0640, 0, Team), true, true},
        {"a second name in a team directory", directory(02775, 0),
         statusOf(S_IFREG | 0664, Other, Team, 2), false, false},
        {"another user's file in root's 0777 directory", directory(0777, 0),
         statusOf(S_IFREG | 0644, Other), false, false},
        {"root's own file in root's 0777 directory", directory(0777, 0),
         statusOf(S_IFREG | 0644, 0), true, true},
        {"another user's file in /tmp", directory(01777, 0), statusOf(S_IFREG | 0644, Other), false,
         false},
        {"the runner's file in another user's directory", directory(0755, Other),
         statusOf(S_IFREG | 0644, Runner), false, true},
        {"one name on a daemon's mount", directory(0755, 0, Team, true),
         statusOf(S_IFREG | 0600, Other), true, true},
        {"a pipe on a daemon's mount", directory(0700, Runner, Team, true),
         statusOf(S_IFIFO | 0600, Runner), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mayUseInPlace(c.holder, c.entry, Side::Input, Runner), c.input);
        EXPECT_EQ(mayUseInPlace(c.holder, c.entry, Side::Output, Runner), c.output);
    }
}

TEST(TrustRuleTable, NewFilesAreNeverWritableByOthers) {
    EXPECT_EQ(newFileMode(022), 0644u);
    EXPECT_EQ(newFileMode(002), 0664u);
    EXPECT_EQ(newFileMode(0), 0664u);
    EXPECT_EQ(newFileMode(077), 0600u);
}

TEST(TrustRuleTable, MountsAreKnownFromTheMountTable) {
    const std::string table =
        "21 1 254:1 / / rw,relatime - ext4 /dev/vda1 rw\n"
        "22 21 0:5 / /proc rw - proc proc rw\n"
        "40 21 0:40 / /srv/mine rw - fuse.sshfs me@host:/ rw,user_id=1000,group_id=1000\n"
        "41 21 0:41 / /srv/root rw - fuse.s3fs s3fs rw,user_id=0,group_id=0\n"
        "42 21 0:42 / /srv/theirs rw - fuse.evil evil rw,user_id=2000,group_id=2000\n"
        "43 21 0:43 / /srv/odd rw - fuse odd rw,allow_other\n"
        "44 21 0:44 / /srv/share rw - cifs //host/share rw,uid=0\n";
    struct Case {
        unsigned long long id;
        bool listed;
        MountKind kind;
    };
    const std::vector<Case> cases = {
        {21, true, MountKind::Ordinary},    {22, true, MountKind::ProcessFiles},
        {40, true, MountKind::DaemonsWord}, {41, true, MountKind::DaemonsWord},
        {42, true, MountKind::Foreign},     {43, true, MountKind::Foreign},
        {44, true, MountKind::DaemonsWord}, {99, false, MountKind::Ordinary},
    };
    ScratchDirectory scratch;
    const std::string path = (scratch.path() / "mountinfo").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << table;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        MountKind kind = MountKind::Ordinary;
        bool listed = false;
        EXPECT_EQ(mountKindInFile(fd, c.id, Runner, kind, listed), 0);
        ::close(fd);
        EXPECT_EQ(listed, c.listed);
        if (c.listed) {
            EXPECT_EQ(kind, c.kind);
        }
    }
}

// A table longer than one read, as /proc/self/mountinfo is on a system
// with many mounts: a line cut by the end of a piece and a last line
// without its line end are found whole, and the reading stops at the piece
// that holds the line.
TEST(MountTable, ReadInPiecesFindsEveryLineWhole) {
    ScratchDirectory scratch;
    std::string table;
    for (int id = 100; table.size() < 65500; ++id)
        table +=
            std::to_string(id) + " 21 0:99 / /srv/m" + std::to_string(id) + " rw - ext4 x rw\n";
    table.resize(65500);  // the next line begins here and crosses the first piece's end
    table += "\n";
    table += "77 21 0:77 / /srv/cut rw - fuse.evil evil rw,user_id=2000,group_id=2000\n";
    while (table.size() < 140000) table += "5 21 0:5 / /srv/pad rw - ext4 x rw\n";
    table += "78 21 0:78 / /proc rw - proc proc rw";  // the last line, with no line end
    const std::string path = (scratch.path() / "mountinfo").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << table;
    }
    const struct {
        unsigned long long id;
        bool listed;
        MountKind kind;
        off_t readTo;  // where the reading stopped
    } cases[] = {
        {77, true, MountKind::Foreign, off_t{2} * 65536},
        {78, true, MountKind::ProcessFiles, static_cast<off_t>(table.size())},
        {99, false, MountKind::Ordinary, static_cast<off_t>(table.size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        MountKind kind = MountKind::Ordinary;
        bool listed = false;
        EXPECT_EQ(mountKindInFile(fd, c.id, Runner, kind, listed), 0);
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), c.readTo);
        ::close(fd);
    }
}

}  // namespace
}  // namespace kestav::testing
