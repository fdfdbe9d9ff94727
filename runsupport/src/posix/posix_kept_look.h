#pragma once
// The record layer replaces a file in three calls on one path: a look at
// its first bytes (an open for reading that denies nothing), a deny-all
// open that holds the file, and the create that empties it. The host makes
// them one open: the look's descriptor, open for reading and writing where
// it may be, is kept when the look is closed (and again when the hold is),
// and the next open of the same path takes it, so that the file held and
// emptied is the file looked at. The create fails when the file changed
// after the look.

#include <sys/stat.h>

#include <optional>
#include <string>

namespace runsupport::posix {

class KeptLook {
public:
    // The file an output open of `dosPath` saw, as it was then.
    struct Looked {
        std::string dosPath;
        struct stat status {};
    };
    // A descriptor handed from a closed open to the next: open on the file
    // looked at.
    struct Handed {
        int fd = -1;
        bool fdWrites = false;     // the descriptor is open for writing
        bool writeLocked = false;  // its description holds the write lock
        Looked looked;
    };
    // What the create finds of the file since the look.
    enum class Since : unsigned char { Unchanged, Changed, Unknown };

    KeptLook() = default;
    ~KeptLook() { drop(); }
    KeptLook(const KeptLook&) = delete;
    KeptLook& operator=(const KeptLook&) = delete;

    // Keeps the descriptor of a look or a hold that the program closed, in
    // place of any kept before.
    void keep(Handed handed);

    // The kept descriptor, for the output open of `dosPath` that follows
    // the look: nothing when none is kept for that path, or when it cannot
    // serve (`write`, and it is open for reading only), and the open goes
    // the long way. Nothing is kept afterwards; a descriptor not handed out
    // is closed.
    std::optional<Handed> take(const char* dosPath, bool write);

    // Closes what is kept, for an open that goes the long way, or a change
    // of directory after which the path names another file.
    void drop();

    // Whether anything was written to, linked to or changed about the file
    // since the look (its change time moves with any of them). Leaves its
    // status now in `now`; Unknown when it cannot be asked, errno set.
    static Since sinceLook(const Handed& handed, struct stat& now);

private:
    std::optional<Handed> kept_;
};

}  // namespace runsupport::posix
