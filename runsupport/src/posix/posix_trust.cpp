#include "posix_trust.h"

#include <unistd.h>

namespace runsupport::posix {
namespace {

constexpr mode_t GroupOrOtherWrite = S_IWGRP | S_IWOTH;
// What whoever opens the other end of a pipe could do with it: read what
// the run writes, write what it reads, or hold it up.
constexpr mode_t GroupOrOtherAny = S_IRWXG | S_IRWXO;

bool isSpecial(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

// A directory has no second name; any other entry has one name when its
// link count is 1.
bool hasOneName(const struct stat& entry) { return S_ISDIR(entry.st_mode) || entry.st_nlink == 1; }

}  // namespace

uid_t runningUser() {
    static const uid_t user = ::geteuid();
    return user;
}

bool isRunnerOrRoot(uid_t user, uid_t runner) { return user == runner || user == 0; }

DirectoryTrust classOfDirectory(const struct stat& directory, bool daemonsWord, uid_t runner) {
    DirectoryTrust trust;
    trust.owner = directory.st_uid;
    trust.group = directory.st_gid;
    trust.mode = directory.st_mode;
    trust.sticky = (directory.st_mode & S_ISVTX) != 0;
    trust.daemonsWord = daemonsWord;
    const bool ours = isRunnerOrRoot(directory.st_uid, runner);
    if (ours && (directory.st_mode & GroupOrOtherWrite) == 0) {
        trust.tier = Tier::Private;
    } else if (ours && (directory.st_mode & S_IWOTH) == 0) {
        trust.tier = Tier::Team;
    } else {
        trust.tier = Tier::Shared;
    }
    return trust;
}

// By the runner: any entry of a private directory; in a sticky directory of
// the runner's or root's, an entry of the runner's or root's with one name
// (nobody else can rename it there). By another user U: an entry of U's
// with one name in a directory of U's that nobody else can write, or in a
// sticky directory of U's. Nothing else, and nothing on a mount whose
// owners are its daemon's word.
Voucher voucherOf(const DirectoryTrust& holder, const struct stat& entry, uid_t runner) {
    if (holder.daemonsWord) return Voucher::Nobody;
    if (holder.tier == Tier::Private) return Voucher::Runner;
    if (!hasOneName(entry)) return Voucher::Nobody;
    if (holder.sticky && isRunnerOrRoot(holder.owner, runner) &&
        isRunnerOrRoot(entry.st_uid, runner))
        return Voucher::Runner;
    const bool ownersAlone = holder.sticky || (holder.mode & GroupOrOtherWrite) == 0;
    if (!isRunnerOrRoot(entry.st_uid, runner) && entry.st_uid == holder.owner && ownersAlone)
        return Voucher::Owner;
    return Voucher::Nobody;
}

bool mayUseInPlace(const DirectoryTrust& holder, const struct stat& entry, Side side, uid_t runner,
                   bool openByProcess) {
    const mode_t mode = entry.st_mode;
    if (S_ISBLK(mode) && side == Side::Output) return false;
    if (isSpecial(mode)) {
        if (openByProcess) return true;
        if (voucherOf(holder, entry, runner) != Voucher::Runner) return false;
        if (!isRunnerOrRoot(entry.st_uid, runner)) return false;
        return !S_ISFIFO(mode) || (mode & GroupOrOtherAny) == 0;
    }
    if (!S_ISREG(mode)) return true;  // a directory: the open refuses it as DOS does
    if (voucherOf(holder, entry, runner) != Voucher::Nobody) return true;
    if (entry.st_nlink != 1) return false;
    if (holder.daemonsWord) return true;  // the team rule, without trust in owners
    if (holder.tier == Tier::Team) {
        if (side == Side::Output) return true;
        // Any writer of the directory can move a file of the runner's or
        // root's onto the name; read only one that the team may read anyway,
        // or one that belongs to somebody else.
        const bool teamMayRead = entry.st_gid == holder.group && (mode & S_IRGRP) != 0;
        return teamMayRead || !isRunnerOrRoot(entry.st_uid, runner);
    }
    if (side == Side::Input) return entry.st_uid == holder.owner;
    return isRunnerOrRoot(entry.st_uid, runner) || entry.st_uid == holder.owner;
}

mode_t newFileMode(mode_t umask) { return 0666 & ~umask & ~static_cast<mode_t>(S_IWOTH); }

}  // namespace runsupport::posix
