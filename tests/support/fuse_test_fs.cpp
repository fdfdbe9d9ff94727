// A small FUSE file system that the tests mount as another user, to show
// what a root run does on a mount whose daemon is not to be believed.
//
// Usage: kestav_fuse_test_fs MODE MOUNTPOINT USER TARGET
//   liar: every directory and link is root's, 0755. Each directory holds
//         the directory "kestavl.a" and the links "kestavl.abc" and "b",
//         which lead to TARGET.
//   mute: answers the kernel's INIT and then no request at all: every
//         handler waits for ever.
// The program is started as root. It mounts with real user USER and
// effective user root, so that libfuse mounts directly (no fusermount3,
// no change to /etc/fuse.conf) and the kernel records USER as the mount's
// user_id, as for a mount that USER made with allow_other. It prints
// "ready" on standard output once the kernel's INIT has come, and runs
// until it is killed.

#define FUSE_USE_VERSION 35
#include <fuse.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::string target;  // where the liar's links lead

void* announceReady(fuse_conn_info*, fuse_config* config) {
    // No cached attribute or name: every look is a request.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return nullptr;
}

// The liar's names: the root, and "kestavl.a" at any depth, are
// directories; "kestavl.abc" and "b" are links.
bool isLiarDirectory(std::string_view path) { return path == "/" || path.ends_with("/kestavl.a"); }
bool isLiarLink(std::string_view path) {
    return path.ends_with("/kestavl.abc") || path.ends_with("/b");
}

int liarGetattr(const char* path, struct stat* st, fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    st->st_uid = 0;
    st->st_gid = 0;
    if (isLiarDirectory(path)) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (isLiarLink(path)) {
        st->st_mode = S_IFLNK | 0777;
        st->st_nlink = 1;
        st->st_size = static_cast<off_t>(target.size());
        return 0;
    }
    return -ENOENT;
}

int liarReadlink(const char* path, char* buffer, std::size_t size) {
    if (!isLiarLink(path)) return -EINVAL;
    if (size == 0) return -EINVAL;
    std::snprintf(buffer, size, "%s", target.c_str());
    return 0;
}

int liarReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                fuse_readdir_flags) {
    if (!isLiarDirectory(path)) return -ENOTDIR;
    for (const char* name : {".", "..", "kestavl.a", "kestavl.abc", "b"}) {
        fill(buffer, name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    return 0;
}

int liarOpendir(const char* path, fuse_file_info*) { return isLiarDirectory(path) ? 0 : -ENOTDIR; }

// The mute daemon: the first request it takes never returns, and with it
// the single-threaded loop takes no other.
[[noreturn]] void never() {
    for (;;) ::pause();
}
int muteGetattr(const char*, struct stat*, fuse_file_info*) { never(); }
int muteReadlink(const char*, char*, std::size_t) { never(); }
int muteOpen(const char*, fuse_file_info*) { never(); }
int muteRead(const char*, char*, std::size_t, off_t, fuse_file_info*) { never(); }
int muteWrite(const char*, const char*, std::size_t, off_t, fuse_file_info*) { never(); }
int muteReaddir(const char*, void*, fuse_fill_dir_t, off_t, fuse_file_info*, fuse_readdir_flags) {
    never();
}
int muteStatfs(const char*, struct statvfs*) { never(); }
int muteAccess(const char*, int) { never(); }
int muteCreate(const char*, mode_t, fuse_file_info*) { never(); }
int muteMknod(const char*, mode_t, dev_t) { never(); }
int muteMkdir(const char*, mode_t) { never(); }
int muteUnlink(const char*) { never(); }
int muteRename(const char*, const char*, unsigned) { never(); }
int muteChmod(const char*, mode_t, fuse_file_info*) { never(); }
int muteChown(const char*, uid_t, gid_t, fuse_file_info*) { never(); }
int muteTruncate(const char*, off_t, fuse_file_info*) { never(); }
int muteGetxattr(const char*, const char*, char*, std::size_t) { never(); }
int muteListxattr(const char*, char*, std::size_t) { never(); }
int muteLock(const char*, fuse_file_info*, int, struct flock*) { never(); }
int muteFlock(const char*, fuse_file_info*, int) { never(); }
int muteFlush(const char*, fuse_file_info*) { never(); }

fuse_operations liarOperations() {
    fuse_operations ops{};
    ops.init = announceReady;
    ops.getattr = liarGetattr;
    ops.readlink = liarReadlink;
    ops.opendir = liarOpendir;
    ops.readdir = liarReaddir;
    return ops;
}

fuse_operations muteOperations() {
    fuse_operations ops{};
    ops.init = announceReady;
    ops.getattr = muteGetattr;
    ops.readlink = muteReadlink;
    ops.open = muteOpen;
    ops.opendir = muteOpen;
    ops.read = muteRead;
    ops.write = muteWrite;
    ops.readdir = muteReaddir;
    ops.statfs = muteStatfs;
    ops.access = muteAccess;
    ops.create = muteCreate;
    ops.mknod = muteMknod;
    ops.mkdir = muteMkdir;
    ops.unlink = muteUnlink;
    ops.rmdir = muteUnlink;
    ops.rename = muteRename;
    ops.chmod = muteChmod;
    ops.chown = muteChown;
    ops.truncate = muteTruncate;
    ops.getxattr = muteGetxattr;
    ops.listxattr = muteListxattr;
    ops.lock = muteLock;
    ops.flock = muteFlock;
    ops.flush = muteFlush;
    return ops;
}

int fail(const char* what) {
    std::fprintf(stderr, "kestav_fuse_test_fs: %s: %s\n", what, std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: kestav_fuse_test_fs liar|mute MOUNTPOINT USER TARGET\n", stderr);
        return 2;
    }
    const std::string_view mode = argv[1];
    if (mode != "liar" && mode != "mute") {
        std::fputs("kestav_fuse_test_fs: the mode is liar or mute\n", stderr);
        return 2;
    }
    const char* mountpoint = argv[2];
    const auto user = static_cast<uid_t>(std::strtoul(argv[3], nullptr, 10));
    target = argv[4];

    // The real ids become the user's, the effective ones stay root's: the
    // kernel takes the mount from root, libfuse names the real user in it.
    if (::setgroups(0, nullptr) != 0) return fail("setgroups");
    if (::setresgid(user, 0, 0) != 0) return fail("setresgid");
    if (::setresuid(user, 0, 0) != 0) return fail("setresuid");

    const fuse_operations ops = mode == "liar" ? liarOperations() : muteOperations();
    char program[] = "kestav_fuse_test_fs";
    char options[] = "-o";
    char optionList[] = "allow_other,fsname=kestav-test";
    char* words[] = {program, options, optionList, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, words);
    fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
    if (fs == nullptr) return fail("fuse_new");
    if (fuse_mount(fs, mountpoint) != 0) return fail("fuse_mount");
    // One request at a time: a mute handler that never returns holds all.
    const int ended = fuse_loop(fs);
    fuse_unmount(fs);
    fuse_destroy(fs);
    return ended == 0 ? 0 : 1;
}
