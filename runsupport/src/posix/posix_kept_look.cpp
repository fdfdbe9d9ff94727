#include "posix_kept_look.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "posix_calls.h"

namespace runsupport::posix {
namespace {

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

void KeptLook::keep(Handed handed) {
    drop();
    kept_ = std::move(handed);
}

std::optional<KeptLook::Handed> KeptLook::take(const char* dosPath, bool write) {
    if (!kept_ || kept_->looked.dosPath != dosPath || (write && !kept_->fdWrites)) {
        drop();
        return std::nullopt;
    }
    return std::exchange(kept_, std::nullopt);
}

void KeptLook::drop() {
    if (kept_) ::close(kept_->fd);
    kept_.reset();
}

KeptLook::Since KeptLook::sinceLook(const Handed& handed, struct stat& now) {
    if (const int error = statOf(handed.fd, now)) {
        errno = error;
        return Since::Unknown;
    }
    const struct stat& looked = handed.looked.status;
    const bool unchanged = sameFile(now, looked) && now.st_size == looked.st_size &&
                           sameTime(now.st_mtim, looked.st_mtim) &&
                           sameTime(now.st_ctim, looked.st_ctim);
    return unchanged ? Since::Unchanged : Since::Changed;
}

}  // namespace runsupport::posix
