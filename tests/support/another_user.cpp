// The number of a user and a group other than the runner's.

#include "another_user.h"

#include <unistd.h>

namespace kestav::testing {
namespace {

constexpr unsigned Nobody = 65534;

}  // namespace

UserAndGroup anotherUser() {
    return {static_cast<uid_t>(::geteuid() == Nobody ? Nobody - 1 : Nobody),
            static_cast<gid_t>(::getegid() == Nobody ? Nobody - 1 : Nobody)};
}

}  // namespace kestav::testing
