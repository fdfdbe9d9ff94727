// The decisions of the trust rule of the Windows host over security
// descriptors written in SDDL: the tier of a folder, who vouches for an
// entry, which regular files are used in place, and the DACL of a new
// list file. Wine keeps no DACL but what it makes of Unix modes, so these
// cases are the one place where descriptors of every kind are met.

#include <gtest/gtest.h>

#include <string>

#include "win32_api.h"
// After the Windows headers, which it needs.
#include <sddl.h>

#include "win32_tiers.h"

namespace kestav::testing {
namespace {

using runsupport::win32::aclWithoutWriteForOthers;
using runsupport::win32::folderTier;
using runsupport::win32::Grants;
using runsupport::win32::grantsOf;
using runsupport::win32::regularFileUsable;
using runsupport::win32::Runner;
using runsupport::win32::SidBytes;
using runsupport::win32::Side;
using runsupport::win32::Tier;
using runsupport::win32::Voucher;
using runsupport::win32::vouchFor;

// The running user, another user, a team group and a domain's Users.
const std::string U = "S-1-5-21-1-2-3-1001";
const std::string V = "S-1-5-21-1-2-3-1002";
const std::string W = "S-1-5-21-1-2-3-1003";
const std::string G = "S-1-5-21-1-2-3-2001";
const std::string DomainUsers = "S-1-5-21-1-2-3-513";

// What the account database would say: G and the domain's Users are
// groups, and so are the well-known ones.
bool isGroup(PSID sid) {
    for (const std::string& text : {G, DomainUsers, std::string("S-1-5-32-544")}) {
        PSID known = nullptr;
        ::ConvertStringSidToSidA(text.c_str(), &known);
        const bool same = ::EqualSid(sid, known) != 0;
        ::LocalFree(known);
        if (same) return true;
    }
    return false;
}

// Puts the SIDs above in for %U, %V, %W and %G.
std::string expand(std::string sddl) {
    for (const auto& [mark, sid] : {std::pair{"%U", U}, {"%V", V}, {"%W", W}, {"%G", G}}) {
        for (std::size_t at = sddl.find(mark); at != std::string::npos; at = sddl.find(mark))
            sddl.replace(at, 2, sid);
    }
    return sddl;
}

// A descriptor made from SDDL, freed when the object goes away.
class Descriptor {
public:
    explicit Descriptor(const std::string& sddl) {
        EXPECT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(
            expand(sddl).c_str(), SDDL_REVISION_1, &sd_, nullptr))
            << sddl;
    }
    ~Descriptor() { ::LocalFree(sd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] Grants grants() const { return grantsOf(sd_); }
    [[nodiscard]] PACL dacl() const {
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL acl = nullptr;
        ::GetSecurityDescriptorDacl(sd_, &present, &acl, &defaulted);
        return acl;
    }

private:
    PSECURITY_DESCRIPTOR sd_ = nullptr;
};

class Sid {
public:
    explicit Sid(const std::string& text) { ::ConvertStringSidToSidA(text.c_str(), &sid_); }
    ~Sid() { ::LocalFree(sid_); }
    Sid(const Sid&) = delete;
    Sid& operator=(const Sid&) = delete;
    [[nodiscard]] PSID get() const { return sid_; }

private:
    PSID sid_ = nullptr;
};

struct Runners {
    Sid user{U};
    Runner plain{user.get(), false};
    Runner elevated{user.get(), true};
};

TEST(RunnerAccounts, AreSystemAdministratorsTrustedInstallerAndThePlainUser) {
    const Runners r;
    const struct {
        std::string sid;
        bool plain;
        bool elevated;
    } cases[] = {
        {U, true, false},  // an elevated token's own user SID is not the runner's
        {"S-1-5-18", true, true},
        {"S-1-5-32-544", true, true},
        {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true, true},
        {V, false, false},
        {"S-1-5-32-545", false, false},  // Users
        {"S-1-5-19", false, false},      // LOCAL SERVICE
        {"S-1-5-7", false, false},       // Anonymous: Wine's owner of another Unix user's file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sid);
        const Sid sid(c.sid);
        EXPECT_EQ(r.plain.isRunner(sid.get()), c.plain);
        EXPECT_EQ(r.elevated.isRunner(sid.get()), c.elevated);
    }
    const Runner unknown(nullptr, false);
    EXPECT_FALSE(unknown.isRunner(nullptr));
}

TEST(FolderTier, IsWhoMayChangeTheFoldersEntries) {
    const Runners r;
    const struct {
        const char* sddl;
        Tier plain;
        Tier elevated;
    } cases[] = {
        {"O:%UD:(A;;FA;;;SY)(A;;FA;;;%U)(A;;FR;;;WD)", Tier::Private, Tier::Shared},
        {"O:BAD:(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)", Tier::Private, Tier::Private},
        {"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:(A;;FA;;;SY)",
         Tier::Private, Tier::Private},
        // Another owner, whatever the entries.
        {"O:%VD:(A;;FA;;;%U)", Tier::Shared, Tier::Shared},
        {"O:BUD:(A;;FA;;;%U)", Tier::Shared, Tier::Shared},
        // Each right that changes the entries, to a group of a team.
        {"O:%UD:(A;;FA;;;%U)(A;;0x2;;;%G)", Tier::Team, Tier::Shared},  // add a file
        {"O:%UD:(A;;FA;;;%U)(A;;0x4;;;%G)", Tier::Team, Tier::Shared},  // add a folder
        {"O:BAD:(A;;FA;;;BA)(A;;0x40;;;%G)", Tier::Team, Tier::Team},   // delete a child
        {"O:BAD:(A;;FA;;;BA)(A;;WD;;;%G)", Tier::Team, Tier::Team},     // WRITE_DAC
        {"O:BAD:(A;;FA;;;BA)(A;;WO;;;%G)", Tier::Team, Tier::Team},     // WRITE_OWNER
        {"O:BAD:(A;;FA;;;BA)(A;;GW;;;%G)", Tier::Team, Tier::Team},     // generic write
        {"O:BAD:(A;;FA;;;BA)(A;;GA;;;%G)(A;;FR;;;WD)", Tier::Team, Tier::Team},
        // Rights that change no entry.
        {"O:BAD:(A;;FR;;;WD)(A;;0x1;;;%V)(A;;SD;;;%V)(A;;0x100;;;%V)", Tier::Private,
         Tier::Private},
        // The same rights to a user, or to a group that is nearly everybody.
        {"O:BAD:(A;;0x2;;;%V)", Tier::Shared, Tier::Shared},
        {"O:BAD:(A;;0x4;;;AU)", Tier::Shared, Tier::Shared},
        {"O:BAD:(A;;0x2;;;WD)", Tier::Shared, Tier::Shared},
        {"O:BAD:(A;;0x40;;;BU)", Tier::Shared, Tier::Shared},
        {"O:BAD:(A;;0x2;;;IU)", Tier::Shared, Tier::Shared},
        {"O:BAD:(A;;0x2;;;BG)", Tier::Shared, Tier::Shared},
        {"O:BAD:(A;;0x2;;;AN)", Tier::Shared, Tier::Shared},
        {"O:BAD:(A;;0x2;;;S-1-5-21-1-2-3-513)", Tier::Shared, Tier::Shared},
        {"O:BAD:(A;;0x2;;;%G)(A;;0x2;;;%V)", Tier::Shared, Tier::Shared},
        // Entries that do not apply to the folder itself, and those that
        // stand for its owner.
        {"O:BAD:(A;OICIIO;FA;;;WD)(A;OICIIO;FA;;;CO)(A;;FA;;;SY)", Tier::Private, Tier::Private},
        {"O:BAD:(A;;FA;;;CO)(A;;FA;;;OW)", Tier::Private, Tier::Private},
        {"O:%VD:(A;;FA;;;CO)", Tier::Shared, Tier::Shared},
        {"O:BAG:%GD:(A;;0x2;;;CG)", Tier::Team, Tier::Team},
        // A deny entry takes nothing away here, and no DACL grants all.
        {"O:BAD:(D;;FA;;;WD)(A;;FW;;;WD)", Tier::Shared, Tier::Shared},
        {"O:BA", Tier::Shared, Tier::Shared},  // no DACL
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sddl);
        const Descriptor folder(c.sddl);
        EXPECT_EQ(folderTier(folder.grants(), r.plain, &isGroup), c.plain);
        EXPECT_EQ(folderTier(folder.grants(), r.elevated, &isGroup), c.elevated);
    }
    EXPECT_EQ(folderTier(Grants{}, r.plain, &isGroup), Tier::Shared) << "a descriptor not read";
}

TEST(Vouching, TakesTheFolderAndTheEntryBothIntoAccount) {
    const Runners r;
    const char* privateFolder = "O:%UD:(A;;FA;;;%U)(A;;FR;;;WD)";
    const char* alicesFolder = "O:SYD:(A;;FA;;;SY)(A;;FA;;;%V)";
    const char* teamFolder = "O:%UD:(A;;FA;;;%U)(A;;0x47;;;%G)";
    const char* openFolder = "O:%UD:(A;;FA;;;%U)(A;;0x40;;;WD)";
    const struct {
        const char* what;
        const char* folder;
        const char* entry;
        Voucher by;
        std::string account;
    } cases[] = {
        {"the runner's entry of a private folder", privateFolder, "O:%UD:(A;;FA;;;%U)(A;;FR;;;WD)",
         Voucher::ByRunner, ""},
        // A junction that another account may rewrite, rename or re-own.
        {"another may delete it", privateFolder, "O:%UD:(A;;FA;;;%U)(A;;SD;;;%V)", Voucher::ByOwner,
         V},
        {"another may write it", privateFolder, "O:%UD:(A;;FA;;;%U)(A;;FW;;;%V)", Voucher::ByOwner,
         V},
        {"another's entry", privateFolder, "O:%VD:(A;;FA;;;%V)", Voucher::ByOwner, V},
        {"everybody may write it", privateFolder, "O:%UD:(A;;0x2;;;WD)", Voucher::Nobody, ""},
        {"a group may write it", privateFolder, "O:%UD:(A;;WD;;;%G)", Voucher::Nobody, ""},
        {"two others", privateFolder, "O:%VD:(A;;FA;;;%W)", Voucher::Nobody, ""},
        // The home of another user, whose folder only that user changes.
        {"in alice's folder, hers", alicesFolder, "O:%VD:(A;;FA;;;%V)", Voucher::ByOwner, V},
        {"in alice's folder, the runner's", alicesFolder, "O:%UD:(A;;FA;;;%U)", Voucher::ByOwner,
         V},
        {"in alice's folder, a third's", alicesFolder, "O:%WD:(A;;FA;;;%W)", Voucher::Nobody, ""},
        // A folder whose entries others may remove: only the runner's
        // accounts alone keep the name.
        {"in a team folder", teamFolder, "O:%UD:(A;;FA;;;%U)", Voucher::Nobody, ""},
        {"where everybody removes", openFolder, "O:%UD:(A;;FA;;;%U)", Voucher::Nobody, ""},
        {"in a folder anybody may add to", "O:SYD:(A;;FA;;;SY)(A;;0x4;;;AU)",
         "O:BAD:(A;;FA;;;BA)(A;;FR;;;AU)", Voucher::ByOwner, "S-1-5-32-544"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Descriptor folder(c.folder);
        const Descriptor entry(c.entry);
        const Tier tier = folderTier(folder.grants(), r.plain, &isGroup);
        const auto vouch = vouchFor(folder.grants(), tier, entry.grants(), r.plain, &isGroup);
        EXPECT_EQ(vouch.by, c.by);
        if (!c.account.empty()) {
            const Sid account(c.account);
            EXPECT_EQ(vouch.account, runsupport::win32::sidBytes(account.get()));
        }
    }
    const Descriptor folder(privateFolder);
    EXPECT_EQ(vouchFor(folder.grants(), Tier::Private, Grants{}, r.plain, &isGroup).by,
              Voucher::Nobody)
        << "an entry whose descriptor was not read";
}

TEST(RegularFileInPlace, FollowsTheFoldersTier) {
    const Runners r;
    const char* teamFolder = "O:%UD:(A;;FA;;;%U)(A;;0x47;;;%G)";
    const char* othersFolder = "O:%VD:(A;;FA;;;%V)(A;;0x47;;;WD)";
    const char* runners0600 = "O:%UD:(A;;FA;;;%U)";
    const char* runnersTeamReads = "O:%UD:(A;;FA;;;%U)(A;;FR;;;%G)";
    const char* runnersAllRead = "O:%UD:(A;;FA;;;%U)(A;;FR;;;WD)";
    const char* teammates = "O:%WD:(A;;FA;;;%W)";
    const char* folderOwners = "O:%VD:(A;;FA;;;%V)";
    const struct {
        const char* what;
        const char* folder;
        const char* file;
        DWORD links;
        bool input;
        bool output;
    } cases[] = {
        {"private: any", "O:%UD:(A;;FA;;;%U)", teammates, 2, true, true},
        // A teammate renames the runner's 0600 file onto the scan name.
        {"team: the runner's, nobody else reads", teamFolder, runners0600, 1, false, true},
        {"team: the runner's, the team reads", teamFolder, runnersTeamReads, 1, true, true},
        {"team: the runner's, everybody reads", teamFolder, runnersAllRead, 1, true, true},
        {"team: a teammate's", teamFolder, teammates, 1, true, true},
        {"team: a second name", teamFolder, teammates, 2, false, false},
        {"shared: the folder owner's", othersFolder, folderOwners, 1, true, true},
        {"shared: the runner's", othersFolder, runners0600, 1, false, true},
        {"shared: a third's", othersFolder, teammates, 1, false, false},
        {"shared: a second name", othersFolder, folderOwners, 2, false, false},
        // Another user's own folder, which that user alone changes.
        {"alice's: hers", "O:%VD:(A;;FA;;;%V)", folderOwners, 1, true, true},
        {"alice's: a second name of hers", "O:%VD:(A;;FA;;;%V)", folderOwners, 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Descriptor folder(c.folder);
        const Descriptor file(c.file);
        const Tier tier = folderTier(folder.grants(), r.plain, &isGroup);
        const auto vouch = vouchFor(folder.grants(), tier, file.grants(), r.plain, &isGroup);
        EXPECT_EQ(regularFileUsable(Side::Input, tier, folder.grants(), vouch, file.grants(),
                                    c.links, r.plain),
                  c.input);
        EXPECT_EQ(regularFileUsable(Side::Output, tier, folder.grants(), vouch, file.grants(),
                                    c.links, r.plain),
                  c.output);
    }
}

// The DACL of `acl` as SDDL.
std::string sddlOf(PACL acl) {
    SECURITY_DESCRIPTOR sd{};
    ::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    LPSTR text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorA(
            &sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
        return "";
    std::string s = text;
    ::LocalFree(text);
    return s;
}

TEST(NewListFile, LosesWhatLetsOthersWriteIt) {
    const struct {
        const char* inherited;
        const char* expected;  // "" for a DACL left as it is
    } cases[] = {
        {"D:(A;ID;FA;;;%U)(A;ID;FA;;;WD)", "D:(A;;FA;;;%U)(A;;0x1200a9;;;WD)"},
        {"D:(A;ID;FA;;;SY)(A;ID;GA;;;AU)", "D:(A;;FA;;;SY)(A;;0x1200a9;;;AU)"},
        {"D:(A;ID;0x116;;;BU)(A;ID;FR;;;BU)", "D:(A;;FR;;;BU)"},
        {"D:(A;ID;SD;;;IU)", "D:"},
        // A team's group and a named user keep what they were given.
        {"D:(A;ID;FA;;;%U)(A;ID;FW;;;%G)(A;ID;FR;;;WD)", ""},
        {"D:(A;ID;FA;;;%V)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inherited);
        const Descriptor given(c.inherited);
        const auto narrowed = aclWithoutWriteForOthers(given.dacl());
        ASSERT_EQ(narrowed.has_value(), *c.expected != '\0');
        if (!narrowed) continue;
        EXPECT_EQ(sddlOf(reinterpret_cast<PACL>(const_cast<std::uint8_t*>(narrowed->data()))),
                  expand(c.expected));
    }
}

}  // namespace
}  // namespace kestav::testing
