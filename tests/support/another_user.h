#pragma once
// A user and group that are not the ones running the tests, for the tests
// that give a file or a link away to "someone else". Build chroots often
// run as nobody (65534), so that number cannot simply be taken.

#include <sys/types.h>

namespace kestav::testing {

struct UserAndGroup {
    uid_t uid;
    gid_t gid;
};

// 65534 (nobody, nogroup) unless that is the runner's own, then 65533.
// Only root may give a file to it; any other runner's chown fails, and the
// test skips. Root may give a file to any number, existing account or not.
UserAndGroup anotherUser();

}  // namespace kestav::testing
