// Who can change a name decides whether a root run trusts it: a directory
// that only root can write vouches for every entry, one that others may
// rename in (0777, a group-writable team directory) for none, a sticky one
// only for root's own entries with one name. Root's own links and files
// moved by someone else are refused; honest set-ups (a team directory, a
// user's own directory, a hard-link snapshot) are served.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "real_runs.h"
#include "trust_fixture.h"

namespace kestav::testing {
namespace {

namespace fs = std::filesystem;

class TrustTiers : public TrustFixture {
protected:
    // Root's 0600 scan file outside, whose paths are the secret's.
    fs::path rootOnlyScan() {
        const fs::path secret = elsewhere / "secret.wrk";
        writeBytes(secret, scanFileOf("SECRET", 3));
        fs::permissions(secret, fs::perms(0600));
        return secret;
    }

    // A directory that others may rename entries in, and who does it.
    struct Writable {
        const char* what;
        fs::perms mode;  // a team directory when 02775
        Acting renamer;
    };
    static constexpr fs::perms TeamMode = fs::perms(02775);
    fs::path makeWritable(const Writable& w) {
        const fs::path d = dir / (w.mode == TeamMode ? "team" : "open");
        fs::create_directory(d);
        if (w.mode == TeamMode) {
            makeTeam(d);
        } else {
            makeShared(d, w.mode);
        }
        return d;
    }
    const std::vector<Writable> writables{{"0777, root's", fs::perms(0777), Attacker},
                                          {"02775, root:team", TeamMode, Teammate}};
};

// Root's own links, made for another purpose, renamed by someone else onto
// the list's or the scan file's name: the list's open fails with "37" and
// the link's target is not written; the scan file is a refusal with the
// report, and no list is made from the root-only file.
TEST_F(TrustTiers, RootsOwnLinkRenamedBySomeoneElseIsNotFollowed) {
    writeBytes(elsewhere / "config", OldList);
    const fs::path secret = rootOnlyScan();
    for (const Writable& w : writables) {
        SCOPED_TRACE(w.what);
        const fs::path d = makeWritable(w);
        fs::create_symlink(elsewhere / "config", d / "current-config");
        ASSERT_EQ(renameAs(w.renamer, d / "current-config", d / "kestavl.abc"), 0);
        EXPECT_TRUE(fatalFileReport(run(entryWriterProgram(), {"ABC", "x"}, d), "37", "kestavl.abc",
                                    "KESTAV0"));
        EXPECT_EQ(readBytes(elsewhere / "config"), OldList);

        fs::remove(d / "kestavl.abc");
        fs::create_symlink(secret, d / "old-input");
        ASSERT_EQ(renameAs(w.renamer, d / "old-input", d / "flistabc.wrk"), 0);
        EXPECT_TRUE(scanSideRefusal(listBuilderIn(d), "flistabc.wrk"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(d / "kestavl.abc")));
    }
}

// The other user's scan file where root's job looks for its own: made
// before root's run in a sticky directory, or renamed over root's in a
// 0777 one. Each is a refusal with the report and no list; root's own scan
// file there is listed.
TEST_F(TrustTiers, TheOtherUsersScanFileIsNotListedAsRoots) {
    const Bytes theirs = scanFileOf("EVIL", 2);
    const Bytes roots = scanFileOf("ROOT", 3);
    const struct {
        const char* what;
        fs::perms mode;
        std::function<void(const fs::path&)> plant;
    } cases[] = {
        {"made first in a sticky directory", fs::perms(01777),
         [&](const fs::path& d) {
             ASSERT_EQ(writeBytesAs(Attacker, d / "flistabc.wrk", theirs), 0);
         }},
        {"renamed over root's in a 0777 directory", fs::perms(0777),
         [&](const fs::path& d) {
             writeBytes(d / "flistabc.wrk", roots);
             ASSERT_EQ(writeBytesAs(Attacker, d / "theirs", theirs), 0);
             ASSERT_EQ(renameAs(Attacker, d / "theirs", d / "flistabc.wrk"), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(job);
        fs::create_directory(job);
        makeShared(job, c.mode);
        c.plant(job);
        EXPECT_TRUE(scanSideRefusal(listBuilderIn(job), "flistabc.wrk"));
        EXPECT_FALSE(fs::exists(job / "kestavl.abc"));

        fs::remove(job / "flistabc.wrk");
        writeBytes(job / "flistabc.wrk", roots);
        EXPECT_TRUE(quietRun(listBuilderIn(job), 3));
        EXPECT_EQ(readBytes(job / "kestavl.abc"), listFileFor(roots));
    }
}

// The attacker swaps its scan file with root's for ever (renameat2, in a
// 0777 directory): each of 200 runs lists root's paths or is refused with
// the report; none lists the attacker's.
TEST_F(TrustTiers, ASwappedInScanFileIsNeverListed) {
    makeShared(job, fs::perms(0777));
    const Bytes roots = scanFileOf("ROOT", 3);
    writeBytes(job / "flistabc.wrk", roots);
    ASSERT_EQ(writeBytesAs(Attacker, job / "theirs", scanFileOf("EVIL", 2)), 0);
    const std::string a = (job / "flistabc.wrk").string();
    const std::string b = (job / "theirs").string();
    const OtherUserProcess swapper(Attacker, [&a, &b] {
        for (;;) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    });
    int listed = 0;
    int refused = 0;
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        std::error_code ignored;
        fs::remove(job / "kestavl.abc", ignored);
        const RunResult result = listBuilderIn(job);
        ASSERT_FALSE(fileMentions(job / "kestavl.abc", "EVIL"))
            << "the attacker's scan file was listed, exit status " << result.exitStatus;
        if (result.exitStatus == 3) {
            ++listed;
            ASSERT_TRUE(quietRun(result, 3));
            ASSERT_EQ(readBytes(job / "kestavl.abc"), listFileFor(roots));
        } else {
            ++refused;
            ASSERT_TRUE(scanSideRefusal(result, "flistabc.wrk"));
        }
    }
    RecordProperty("listed", listed);
    RecordProperty("refused", refused);
}

// A second name of a root-only file (made by root here, as any user can
// where fs.protected_hardlinks is 0) named as the scan file, where others
// may add names, is a refusal with the report. In the job's private
// directory a second name of its own scan file is read as before.
TEST_F(TrustTiers, ASecondNameOfARootOnlyFileIsNotAScanFile) {
    const fs::path secret = rootOnlyScan();
    for (const Writable& w : writables) {
        SCOPED_TRACE(w.what);
        const fs::path d = makeWritable(w);
        fs::create_hard_link(secret, d / "flistabc.wrk");
        EXPECT_TRUE(scanSideRefusal(listBuilderIn(d), "flistabc.wrk"));
        EXPECT_FALSE(fs::exists(d / "kestavl.abc"));
    }
    fs::permissions(job, fs::perms(0700));
    writeBytes(job / "scan.wrk", scanFile(3));
    fs::create_hard_link(job / "scan.wrk", job / "flistabc.wrk");
    EXPECT_TRUE(quietRun(listBuilderIn(job), 3));
    EXPECT_EQ(readBytes(job / "kestavl.abc"), listFileFor(scanFile(3)));
}

// Root's own link in its private directory leads through "drop" (0777),
// where the other user has swapped root's directories: "out" with
// "other", "in" with "hr". The list's open and the scan's are refused;
// "other"'s list is not written and no path of hr's scan file is listed.
TEST_F(TrustTiers, DirectoriesSwappedOnTheWayOfRootsLink) {
    fs::permissions(job, fs::perms(0700));
    const fs::path drop = dir / "drop";
    fs::create_directory(drop);
    makeShared(drop, fs::perms(0777));
    for (const char* d : {"out", "in", "other", "hr"}) fs::create_directory(drop / d);
    writeBytes(drop / "other" / "list", OldList);
    writeBytes(drop / "in" / "scan.wrk", scanFile(3));
    writeBytes(drop / "hr" / "scan.wrk", scanFileOf("SECRET", 3));
    fs::permissions(drop / "hr" / "scan.wrk", fs::perms(0600));
    fs::create_symlink("../drop/out/list", job / "kestavl.abc");
    fs::create_symlink("../drop/in/scan.wrk", job / "flistabc.wrk");
    ASSERT_EQ(renameAs(Attacker, drop / "out", drop / "other", RENAME_EXCHANGE), 0);
    ASSERT_EQ(renameAs(Attacker, drop / "in", drop / "hr", RENAME_EXCHANGE), 0);
    // "out" is now root's former "other".
    ASSERT_EQ(readBytes(drop / "out" / "list"), OldList);

    const RunResult listed = listBuilderIn(job);
    EXPECT_EQ(listed.exitStatus, 99) << listed.standardError;
    EXPECT_FALSE(listed.standardError.empty());
    EXPECT_TRUE(fatalFileReportOnAnyName(entryWriterIn(job), "37", "KESTAV0"));
    EXPECT_EQ(readBytes(drop / "out" / "list"), OldList);
    for (const char* d : {"out", "other"})
        EXPECT_FALSE(fileMentions(drop / d / "list", "SECRET")) << d;
}

// In a team directory a teammate renames root's 0600 payroll file onto
// the scan file's name: a refusal with the report. The teammate's own scan
// file there (0664), and root's 0640 one of the team's group, are listed.
TEST_F(TrustTiers, ATeamDirectoryListsOnlyWhatTheTeamMayRead) {
    const fs::path team = dir / "team";
    fs::create_directory(team);
    makeTeam(team);
    writeBytes(team / "payroll.wrk", scanFileOf("SECRET", 3));
    fs::permissions(team / "payroll.wrk", fs::perms(0600));
    ASSERT_EQ(renameAs(Teammate, team / "payroll.wrk", team / "flistabc.wrk"), 0);
    EXPECT_TRUE(scanSideRefusal(listBuilderIn(team), "flistabc.wrk"));
    EXPECT_FALSE(fs::exists(team / "kestavl.abc"));
    fs::remove(team / "flistabc.wrk");

    const Bytes teams = scanFileOf("TEAM", 3);
    ASSERT_EQ(writeBytesAs(Teammate, team / "flistabc.wrk", teams), 0);
    ASSERT_EQ(modeOf(team / "flistabc.wrk"), 0664u);
    EXPECT_TRUE(quietRun(listBuilderIn(team), 3));
    EXPECT_EQ(readBytes(team / "kestavl.abc"), listFileFor(teams));
    fs::remove(team / "flistabc.wrk");
    fs::remove(team / "kestavl.abc");

    writeBytes(team / "flistabc.wrk", scanFile(4));
    fs::permissions(team / "flistabc.wrk", fs::perms(0640));
    EXPECT_TRUE(quietRun(listBuilderIn(team), 4));
    EXPECT_EQ(readBytes(team / "kestavl.abc"), listFileFor(scanFile(4)));
}

// In a team directory, with the team's umask 002, root's new list is
// 0664, and root and a teammate each replace the other's list.
TEST_F(TrustTiers, TeamListsAreSharedWithinTheTeam) {
    const fs::path team = dir / "team";
    fs::create_directory(team);
    makeTeam(team);
    const UmaskScope teamUmask(002);
    EXPECT_TRUE(quietRun(run(entryWriterProgram(), {"ABC", "one"}, team), 0));
    EXPECT_EQ(modeOf(team / "kestavl.abc"), 0664u);

    EXPECT_TRUE(quietRun(runAs(Teammate, entryWriterProgram(), {"ABC", "two"}, team), 0));
    EXPECT_EQ(readBytes(team / "kestavl.abc"), entryFileFor(" ABC two"));

    EXPECT_TRUE(quietRun(runAs(Teammate, entryWriterProgram(), {"TEA", "three"}, team), 0));
    struct stat st {};
    ASSERT_EQ(::lstat((team / "kestavl.tea").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, anotherUser().uid);
    EXPECT_TRUE(quietRun(run(entryWriterProgram(), {"TEA", "four"}, team), 0));
    EXPECT_EQ(readBytes(team / "kestavl.tea"), entryFileFor(" TEA four"));
}

// A new list takes its group write from the umask, and is never writable
// by others, whatever the umask.
TEST_F(TrustTiers, NewListModesFollowTheUmaskButNeverLetOthersWrite) {
    writeBytes(job / "flistabc.wrk", scanFile(3));
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{000, 0664}, {002, 0664}, {022, 0644}, {077, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "umask 0" << std::oct << c.umask);
        for (const bool listBuilder : {false, true}) {
            fs::remove(job / "kestavl.abc");
            RunResult result;
            {
                const UmaskScope scope(c.umask);
                result = listBuilder ? listBuilderIn(job) : entryWriterIn(job);
            }
            EXPECT_TRUE(quietRun(result, listBuilder ? 3 : 0));
            EXPECT_EQ(modeOf(job / "kestavl.abc"), c.mode) << (listBuilder ? "KESTAV1" : "KESTAV0");
        }
    }
}

// A user's own directory, which only that user can write: root's job run
// there replaces the user's list, and so does a run through root's own
// link from its private directory.
TEST_F(TrustTiers, AUsersOwnDirectoryServesRootsJob) {
    const fs::path home = dir / "alice";
    fs::create_directory(home);
    giveAway(home);
    fs::permissions(home, fs::perms(0755));
    ASSERT_EQ(writeBytesAs(Attacker, home / "kestavl.abc", OldList, 0644), 0);
    EXPECT_TRUE(quietRun(entryWriterIn(home), 0));
    EXPECT_EQ(readBytes(home / "kestavl.abc"), entryFileFor(" ABC hi"));

    writeBytes(home / "kestavl.abc", OldList);
    fs::permissions(job, fs::perms(0700));
    fs::create_symlink(home / "kestavl.abc", job / "kestavl.abc");
    EXPECT_TRUE(quietRun(entryWriterIn(job), 0));
    EXPECT_EQ(readBytes(home / "kestavl.abc"), entryFileFor(" ABC hi"));
}

// A hard-link snapshot (cp -al) of the job's private directory gives its
// links a second name: the copy, private too, runs as the original did.
TEST_F(TrustTiers, AHardLinkSnapshotOfAPrivateJobStillRuns) {
    fs::permissions(job, fs::perms(0700));
    writeBytes(elsewhere / "scan", scanFile(3));
    fs::create_symlink(elsewhere / "list", job / "kestavl.abc");
    fs::create_symlink(elsewhere / "scan", job / "flistabc.wrk");
    const fs::path snapshot = dir / "snapshot";
    ASSERT_EQ(run("/bin/cp", {"-al", job.string(), snapshot.string()}, dir).exitStatus, 0);
    struct stat st {};
    ASSERT_EQ(::lstat((snapshot / "kestavl.abc").c_str(), &st), 0);
    ASSERT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(st.st_nlink, 2u);
    ASSERT_EQ(modeOf(snapshot), 0700u);

    EXPECT_TRUE(quietRun(entryWriterIn(snapshot), 0));
    EXPECT_EQ(readBytes(elsewhere / "list"), entryFileFor(" ABC hi"));
    EXPECT_TRUE(quietRun(listBuilderIn(snapshot), 3));
    EXPECT_EQ(readBytes(elsewhere / "list"), listFileFor(scanFile(3)));
}

// Root's own links with one name are followed, on both sides, in its
// private directory and in a sticky one (where nobody else may rename
// them).
TEST_F(TrustTiers, RootsOwnLinksInPrivateAndStickyDirectories) {
    writeBytes(elsewhere / "scan", scanFile(3));
    fs::create_symlink(elsewhere / "list", job / "kestavl.abc");
    fs::create_symlink(elsewhere / "scan", job / "flistabc.wrk");
    for (const fs::perms mode : {fs::perms(0700), fs::perms(01777)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        fs::permissions(job, mode);
        EXPECT_TRUE(quietRun(entryWriterIn(job), 0));
        EXPECT_EQ(readBytes(elsewhere / "list"), entryFileFor(" ABC hi"));
        EXPECT_TRUE(quietRun(listBuilderIn(job), 3));
        EXPECT_EQ(readBytes(elsewhere / "list"), listFileFor(scanFile(3)));
    }
}

// kestavshow walks its argument under the same rule: another user's link
// on the way (in a 0777 directory) to a directory with a root-only list
// shows nothing of it. A path or a name too long for the system is said to
// be too long.
TEST_F(TrustTiers, ListShowWalksItsArgumentUnderTheRule) {
    const fs::path secret = dir / "secret";
    fs::create_directory(secret);
    fs::permissions(secret, fs::perms(0700));
    writeBytes(secret / "kestavl.abc", listFileFor(scanFileOf("SECRET", 3)));
    fs::permissions(secret / "kestavl.abc", fs::perms(0600));
    const RunResult own = run(listShowProgram(), {"secret/kestavl.abc"}, dir);
    ASSERT_EQ(own.exitStatus, 0) << own.standardError;
    ASSERT_NE(own.standardOutput.find("SECRET"), std::string::npos);

    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    makeShared(shared, fs::perms(0777));
    otherUsersLink(secret, shared / "link");
    const RunResult through = run(listShowProgram(), {"shared/link/kestavl.abc"}, dir);
    EXPECT_GT(through.exitStatus, 0);
    EXPECT_EQ(through.standardOutput, "");
    EXPECT_NE(through.standardError, "");

    std::string longPath;
    while (longPath.size() <= PATH_MAX) longPath += "a/";
    const std::string longName(NAME_MAX + 1, 'n');
    for (const std::string& argument : {longPath + "kestavl.abc", longName + "/kestavl.abc"}) {
        SCOPED_TRACE(argument.size());
        const RunResult tooLong = run(listShowProgram(), {argument}, dir);
        EXPECT_GT(tooLong.exitStatus, 0);
        EXPECT_EQ(tooLong.standardOutput, "");
        EXPECT_NE(tooLong.standardError.find("too long"), std::string::npos)
            << tooLong.standardError;
    }
}

}  // namespace
}  // namespace kestav::testing
