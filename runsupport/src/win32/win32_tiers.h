#pragma once
// Who can change a folder's entries, and so who steers a name: the tiers of
// folders and the vouching for entries, worked out from security
// descriptors alone. Nothing here touches a file; the walk (win32_paths.h)
// reads the descriptors and applies these decisions. docs/host-mapping.md
// ("The trust rule", "Windows") holds the rule as one table.

#include <cstdint>
#include <optional>
#include <vector>

#include "win32_api.h"

namespace runsupport::win32 {

// A SID by value; empty for no SID.
using SidBytes = std::vector<std::uint8_t>;
SidBytes sidBytes(PSID sid);

// Whether `sid` is one of the groups that stand for everybody or nearly:
// Everyone, Authenticated Users, Users, INTERACTIVE, Guests, Anonymous,
// NETWORK, and a domain's Users, Guests and Computers. Write that such a
// group holds is write for others.
bool isBroadGroup(PSID sid);

// The accounts a run takes for its own: SYSTEM, Administrators,
// TrustedInstaller and the user of its token. A token that is the full half
// of a split (elevated) pair does not take its plain user SID for its own:
// the same user's processes that are not elevated hold that SID too, so what
// it may change, a process without elevation may change. Such a run is
// Administrators, whose default owner of what it creates is that group.
class Runner {
public:
    Runner(PSID user, bool elevated);
    [[nodiscard]] bool isRunner(PSID sid) const;
    [[nodiscard]] bool isRunner(const SidBytes& sid) const;

private:
    std::vector<SidBytes> sids_;
};

// What a security descriptor lets be done to the object itself: its owner
// and the allow entries that apply to it. Inherit-only entries are left
// out (they apply to what is created below, not to the object); CREATOR
// OWNER and OWNER RIGHTS entries that apply to it are read as entries of
// its owner, CREATOR GROUP as its group's. Deny entries are not counted:
// they can only take rights away, and a rule that ignores them errs on the
// side of refusing.
struct Grant {
    SidBytes sid;
    ACCESS_MASK mask = 0;
};
struct Grants {
    bool known = false;        // false when the descriptor could not be read
    bool everyoneAll = false;  // no DACL at all: every right to everyone
    SidBytes owner;            // empty when there is none
    std::vector<Grant> allowed;
};
Grants grantsOf(PSECURITY_DESCRIPTOR descriptor);

// The rights that change a folder's entries: add a file or a folder,
// delete a child, rewrite the folder's DACL or owner; generic write and all.
inline constexpr ACCESS_MASK FolderChangeRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                                                  FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER |
                                                  GENERIC_WRITE | GENERIC_ALL;
// The rights that remove or rename a folder's entries (not add them).
inline constexpr ACCESS_MASK FolderRemoveRights =
    FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;
// The rights that change an entry in place, a junction's target included:
// delete (and so rename) it, rewrite its DACL or owner, write it.
inline constexpr ACCESS_MASK EntryChangeRights =
    DELETE | WRITE_DAC | WRITE_OWNER | FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
    FILE_WRITE_ATTRIBUTES | GENERIC_WRITE | GENERIC_ALL;

// The SIDs that hold any of `rights` in `grants`, the runner's left out;
// the owner counts as holding every right. Everybody (S-1-1-0) for a
// descriptor without a DACL or one that could not be read.
std::vector<SidBytes> othersHolding(const Grants& grants, ACCESS_MASK rights, const Runner& runner);

// Whether a SID names a group (the walk asks the system; tests a table).
using GroupTest = bool (*)(PSID sid);

// How far a folder's entries can be trusted.
//   Private: it belongs to the runner and no other SID may change its
//            entries (FolderChangeRights).
//   Team:    it belongs to the runner and only groups other than the broad
//            ones may change its entries.
//   Shared:  anything else, a folder whose descriptor cannot be read
//            included. Windows has no sticky tier.
enum class Tier : std::uint8_t { Private, Team, Shared };
Tier folderTier(const Grants& folder, const Runner& runner, GroupTest isGroup);

// Who vouches for an entry of a folder.
//   ByRunner: the folder is private and no other SID may change the entry
//             (EntryChangeRights; its owner is the runner's).
//   ByOwner:  one account at most besides the runner's can remove, rename
//             or change the entry (FolderRemoveRights on the folder, the
//             folder's owner, EntryChangeRights and the owner of the entry),
//             and it is no group: the entry stands as that account put
//             it. `account` is that account, or the entry's owner when
//             only the runner's accounts can.
//   Nobody:   anything else.
enum class Voucher : std::uint8_t { Nobody, ByOwner, ByRunner };
struct Vouch {
    Voucher by = Voucher::Nobody;
    SidBytes account;
};
Vouch vouchFor(const Grants& folder, Tier tier, const Grants& entry, const Runner& runner,
               GroupTest isGroup);

// Which way a file is used: read as a scan file, or written.
enum class Side : std::uint8_t { Input, Output };

// Whether a regular file that exists may be used in place on `side`, found
// in a folder of `tier` (described by `folder`) with `links` names:
// vouched for by the runner or found in a private folder, any; else one
// name only, and: vouched for by an account, that account's; on the input side
// in a team folder a file of another writer or one that a writer group or a
// broad group may read, in a shared folder the folder owner's; on the
// output side in a shared folder the runner's or the folder owner's.
bool regularFileUsable(Side side, Tier tier, const Grants& folder, const Vouch& vouch,
                       const Grants& file, DWORD links, const Runner& runner);

// The DACL of a new list file with every right that writes taken from the
// broad groups, protected so that inheritance does not put it back; nothing
// when no broad group holds such a right.
std::optional<std::vector<std::uint8_t>> aclWithoutWriteForOthers(PACL dacl);

}  // namespace runsupport::win32
