#include "win32_tiers.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace runsupport::win32 {
namespace {

// The SIDs that are SIDs of no account but stand for the object's owner or
// group in an entry that applies to the object.
bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return ::IsWellKnownSid(sid, type) != 0; }

bool standsForOwner(PSID sid) {
    return isWellKnown(sid, WinCreatorOwnerSid) || isWellKnown(sid, WinCreatorOwnerRightsSid);
}

SidBytes wellKnown(WELL_KNOWN_SID_TYPE type) {
    std::array<std::uint8_t, SECURITY_MAX_SID_SIZE> block{};
    DWORD size = static_cast<DWORD>(block.size());
    if (::CreateWellKnownSid(type, nullptr, block.data(), &size) == 0) return {};
    return SidBytes(block.begin(), block.begin() + size);
}

// NT SERVICE\TrustedInstaller, which owns the system's own files.
SidBytes trustedInstaller() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID sid = nullptr;
    if (::AllocateAndInitializeSid(&nt, 6, SECURITY_SERVICE_ID_BASE_RID, 956008885, 3418522649,
                                   1831038044, 1853292631, 2271478464, 0, 0, &sid) == 0)
        return {};
    SidBytes bytes = sidBytes(sid);
    ::FreeSid(sid);
    return bytes;
}

PSID asSid(const SidBytes& bytes) {
    return bytes.empty() ? nullptr : const_cast<std::uint8_t*>(bytes.data());
}

bool contains(const std::vector<SidBytes>& sids, const SidBytes& sid) {
    return std::find(sids.begin(), sids.end(), sid) != sids.end();
}

void addOnce(std::vector<SidBytes>& sids, SidBytes sid) {
    if (!contains(sids, sid)) sids.push_back(std::move(sid));
}

// The rights that read a file's data.
constexpr ACCESS_MASK ReadRights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;

// Whether `file` lets one of `readers`, or a broad group, read its data.
bool readableByAny(const Grants& file, const std::vector<SidBytes>& readers) {
    if (file.everyoneAll) return true;
    return std::any_of(file.allowed.begin(), file.allowed.end(), [&readers](const Grant& g) {
        return (g.mask & ReadRights) != 0 &&
               (contains(readers, g.sid) || isBroadGroup(asSid(g.sid)));
    });
}

}  // namespace

SidBytes sidBytes(PSID sid) {
    if (sid == nullptr || ::IsValidSid(sid) == 0) return {};
    const auto* start = static_cast<const std::uint8_t*>(sid);
    return SidBytes(start, start + ::GetLengthSid(sid));
}

bool isBroadGroup(PSID sid) {
    if (sid == nullptr || ::IsValidSid(sid) == 0) return false;
    for (const WELL_KNOWN_SID_TYPE type :
         {WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid, WinInteractiveSid,
          WinBuiltinGuestsSid, WinAnonymousSid, WinNetworkSid}) {
        if (isWellKnown(sid, type)) return true;
    }
    // A domain's Users (513), Guests (514) and Computers (515):
    // S-1-5-21-a-b-c-rid.
    const UCHAR count = *::GetSidSubAuthorityCount(sid);
    if (count != 5 || *::GetSidSubAuthority(sid, 0) != SECURITY_NT_NON_UNIQUE) return false;
    const DWORD rid = *::GetSidSubAuthority(sid, 4);
    return rid == DOMAIN_GROUP_RID_USERS || rid == DOMAIN_GROUP_RID_GUESTS ||
           rid == DOMAIN_GROUP_RID_COMPUTERS;
}

Runner::Runner(PSID user, bool elevated) {
    for (const WELL_KNOWN_SID_TYPE type : {WinLocalSystemSid, WinBuiltinAdministratorsSid}) {
        SidBytes sid = wellKnown(type);
        if (!sid.empty()) sids_.push_back(std::move(sid));
    }
    SidBytes installer = trustedInstaller();
    if (!installer.empty()) sids_.push_back(std::move(installer));
    SidBytes own = sidBytes(user);
    if (!elevated && !own.empty()) addOnce(sids_, std::move(own));
}

bool Runner::isRunner(PSID sid) const { return isRunner(sidBytes(sid)); }

bool Runner::isRunner(const SidBytes& sid) const { return !sid.empty() && contains(sids_, sid); }

Grants grantsOf(PSECURITY_DESCRIPTOR descriptor) {
    Grants grants;
    if (descriptor == nullptr || ::IsValidSecurityDescriptor(descriptor) == 0) return grants;
    PSID owner = nullptr;
    PSID group = nullptr;
    BOOL defaulted = FALSE;
    if (::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) == 0) return grants;
    ::GetSecurityDescriptorGroup(descriptor, &group, &defaulted);
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) == 0) return grants;
    grants.known = true;
    grants.owner = sidBytes(owner);
    if (present == 0 || dacl == nullptr) {
        grants.everyoneAll = true;
        return grants;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (::GetAce(dacl, i, &entry) == 0) {
            grants.everyoneAll = true;  // an ACL that cannot be read grants what it may
            return grants;
        }
        ACE_HEADER header{};
        std::memcpy(&header, entry, sizeof header);
        if ((header.AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        // The allow entries whose SID follows the mask, as in
        // ACCESS_ALLOWED_ACE; conditional ones (callback) counted as
        // granting. Object entries belong to directory objects, not files.
        if (header.AceType != ACCESS_ALLOWED_ACE_TYPE &&
            header.AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        PSID sid = &allowed->SidStart;
        Grant grant;
        grant.mask = allowed->Mask;
        if (standsForOwner(sid)) {
            grant.sid = grants.owner;
        } else if (isWellKnown(sid, WinCreatorGroupSid)) {
            grant.sid = sidBytes(group);
        } else {
            grant.sid = sidBytes(sid);
        }
        if (!grant.sid.empty()) grants.allowed.push_back(std::move(grant));
    }
    return grants;
}

std::vector<SidBytes> othersHolding(const Grants& grants, ACCESS_MASK rights,
                                    const Runner& runner) {
    std::vector<SidBytes> others;
    if (!grants.known || grants.everyoneAll) {
        others.push_back(wellKnown(WinWorldSid));
        if (!grants.known) return others;
    }
    if (!runner.isRunner(grants.owner) && !grants.owner.empty()) addOnce(others, grants.owner);
    for (const Grant& g : grants.allowed) {
        if ((g.mask & rights) != 0 && !runner.isRunner(g.sid)) addOnce(others, g.sid);
    }
    return others;
}

Tier folderTier(const Grants& folder, const Runner& runner, GroupTest isGroup) {
    if (!folder.known || !runner.isRunner(folder.owner)) return Tier::Shared;
    const std::vector<SidBytes> writers = othersHolding(folder, FolderChangeRights, runner);
    if (writers.empty()) return Tier::Private;
    const bool team = std::all_of(writers.begin(), writers.end(), [isGroup](const SidBytes& s) {
        return !isBroadGroup(asSid(s)) && isGroup(asSid(s));
    });
    return team ? Tier::Team : Tier::Shared;
}

Vouch vouchFor(const Grants& folder, Tier tier, const Grants& entry, const Runner& runner,
               GroupTest isGroup) {
    Vouch vouch;
    if (!folder.known || !entry.known) return vouch;
    const std::vector<SidBytes> changers = othersHolding(entry, EntryChangeRights, runner);
    if (tier == Tier::Private && changers.empty()) {
        vouch.by = Voucher::ByRunner;
        return vouch;
    }
    std::vector<SidBytes> steering = changers;
    for (SidBytes& sid : othersHolding(folder, FolderRemoveRights, runner))
        addOnce(steering, std::move(sid));
    if (steering.size() > 1) return vouch;
    vouch.account = steering.empty() ? entry.owner : steering.front();
    // A group is many accounts: none of them alone stands for the name.
    if (vouch.account.empty() || isBroadGroup(asSid(vouch.account))) return Vouch{};
    if (!steering.empty() && isGroup(asSid(vouch.account))) return Vouch{};
    vouch.by = Voucher::ByOwner;
    return vouch;
}

bool regularFileUsable(Side side, Tier tier, const Grants& folder, const Vouch& vouch,
                       const Grants& file, DWORD links, const Runner& runner) {
    if (tier == Tier::Private || vouch.by == Voucher::ByRunner) return true;
    if (links != 1) return false;
    if (vouch.by == Voucher::ByOwner && !file.owner.empty() && file.owner == vouch.account)
        return true;
    const bool foldersOwn = !file.owner.empty() && folder.known && file.owner == folder.owner;
    if (tier == Tier::Team) {
        if (side == Side::Output) return true;
        // Only the runner's accounts and the writer groups add names here:
        // a file of another account is a writer's own.
        if (file.known && !file.owner.empty() && !runner.isRunner(file.owner)) return true;
        return readableByAny(file, othersHolding(folder, FolderChangeRights, runner));
    }
    if (side == Side::Input) return foldersOwn;
    return foldersOwn || runner.isRunner(file.owner);
}

std::optional<std::vector<std::uint8_t>> aclWithoutWriteForOthers(PACL dacl) {
    if (dacl == nullptr) return std::nullopt;
    constexpr ACCESS_MASK WriteRights = EntryChangeRights | FILE_DELETE_CHILD;
    std::vector<std::uint8_t> built(dacl->AclSize);
    auto* acl = reinterpret_cast<PACL>(built.data());
    if (::InitializeAcl(acl, dacl->AclSize, dacl->AclRevision) == 0) return std::nullopt;
    bool changed = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (::GetAce(dacl, i, &entry) == 0) return std::nullopt;
        ACE_HEADER header{};
        std::memcpy(&header, entry, sizeof header);
        std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(entry),
                                       static_cast<const std::uint8_t*>(entry) + header.AceSize);
        auto* copied = reinterpret_cast<ACE_HEADER*>(copy.data());
        copied->AceFlags = static_cast<BYTE>(copied->AceFlags & ~INHERITED_ACE);
        if (header.AceType == ACCESS_ALLOWED_ACE_TYPE ||
            header.AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE) {
            auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(copy.data());
            if (isBroadGroup(&allowed->SidStart) && (allowed->Mask & WriteRights) != 0) {
                changed = true;
                if ((allowed->Mask & GENERIC_ALL) != 0)
                    allowed->Mask |= FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
                allowed->Mask &= ~WriteRights;
                if (allowed->Mask == 0) continue;
            }
        }
        if (::AddAce(acl, dacl->AclRevision, MAXDWORD, copy.data(), header.AceSize) == 0)
            return std::nullopt;
    }
    if (!changed) return std::nullopt;
    return built;
}

}  // namespace runsupport::win32
