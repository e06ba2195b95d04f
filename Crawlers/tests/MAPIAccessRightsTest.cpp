// Access rights of mail folders: the permission table's members turned
// into allowed and denied identities, on the in-memory provider.

#include "support/MAPICrawlerTestSupport.h"

#include <Crawlers/MAPICrawler.h>

#include <Platform/SecurityIdentifier.h>
#include <PlatformMAPI/MAPITags.h>
#include <VorskMAPI/VorskAddressBook.h>
#include <VorskSecurity/VorskNetworkSecurity.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <unistd.h>
#include <vector>

namespace Tolvan {
namespace {

using Bytes = std::string;
using Row = Platform::MailModel::PermissionRow;
using Identities = SecurityAccess::IdentitySet;

// Members are accounts of the system's own users (daemon, bin, sys, sync):
// an identifier without an account is not usable.
constexpr std::uint32_t READ = 0x401;
constexpr std::uint32_t NO_READ = 0x400;

Bytes SidBytesOf(std::uint32_t uid)
{
    const Platform::SidBytes sid = Platform::UserSid(uid);
    return Bytes(sid.begin(), sid.end());
}

VorskSecurity::NetworkID IdentityOf(std::uint32_t uid)
{
    const Bytes sid = SidBytesOf(uid);
    return VorskSecurity::NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(
                                        reinterpret_cast<const std::uint8_t*>(sid.data()), sid.size(), u""),
                                    u"");
}

class MAPIAccessRightsTest : public MAPITesting::MailWorldFixture {
protected:
    void SetUp() override
    {
        inbox = &store->Root().AddFolder(u"Inbox", Bytes("\0\0\0\0\x01", 5));
        session = LoggedOnSession();
    }

    // A mail user of the address book with the account of `uid`.
    Platform::MailModel::MailUser& User(const std::u16string& name, std::uint32_t uid)
    {
        Platform::MailModel::MailUser& user = world->AddUser(name);
        user.Set(Platform::PR_EMS_AB_ASSOC_NT_ACCOUNT, SidBytesOf(uid));
        return user;
    }

    void Owner(const Platform::MailModel::MailUser& owner)
    {
        store->Set(Platform::PR_MAILBOX_OWNER_ENTRYID, owner.EntryID());
    }

    SecurityAccess Rights(bool stopped = false)
    {
        const std::atomic<bool> stop{stopped};
        SecurityAccess rights;
        const VorskMAPI::MessageStorePtr opened = session->OpenMsgStore(u"Mailbox");
        MAPICrawler::GetFolderAccessRights(*opened, *OpenFolder(session, u"Inbox"), stop, rights);
        return rights;
    }

    const std::uint32_t self = ::getuid();
    MAPITesting::Mail::Folder* inbox = nullptr;
    VorskMAPI::SessionPtr session;
};

TEST_F(MAPIAccessRightsTest, WithoutIndexSecurityEveryoneReads)
{
    SecurityAccess rights;
    MAPICrawler::GetDefaultAccessRights(rights);
    EXPECT_EQ(rights.Allowed, Identities{MAPICrawler::EveryoneNetworkID()});
    EXPECT_TRUE(rights.Denied.empty());
}

TEST_F(MAPIAccessRightsTest, AStoreWithoutPermissionsAllowsTheOwnerAndEveryone)
{
    Owner(User(u"Owner", 1));
    const SecurityAccess rights = Rights();
    EXPECT_EQ(rights.Allowed, (Identities{IdentityOf(1), MAPICrawler::EveryoneNetworkID()}));
    EXPECT_TRUE(rights.Denied.empty());
}

TEST_F(MAPIAccessRightsTest, TheOwnerIsAllowedWhateverItsEntrySays)
{
    auto& owner = User(u"Owner", 1);
    Owner(owner);
    inbox->Set(Platform::PR_RIGHTS, std::int64_t{0x800});
    inbox->permissions = std::vector<Row>{{1, owner.EntryID(), NO_READ}, {0, {}, NO_READ}, {-1, {}, NO_READ}};
    const SecurityAccess rights = Rights();
    EXPECT_EQ(rights.Allowed, Identities{IdentityOf(1)});
    // A default member without read adds nothing; the anonymous one is denied.
    EXPECT_EQ(rights.Denied, Identities{MAPICrawler::AnonymousLogonNetworkID()});
}

TEST_F(MAPIAccessRightsTest, TheProcessUserByItsEntryElseByTheOwnRights)
{
    auto& me = User(u"Me", self);
    auto& reader = User(u"Reader", 2);
    // Listed: its entry decides, not the account's own rights word.
    inbox->Set(Platform::PR_RIGHTS, std::int64_t{READ});
    inbox->permissions = std::vector<Row>{{1, me.EntryID(), NO_READ}, {2, reader.EntryID(), READ}};
    SecurityAccess rights = Rights();
    EXPECT_EQ(rights.Allowed, Identities{IdentityOf(2)});
    EXPECT_EQ(rights.Denied, Identities{IdentityOf(self)});

    // Not listed, not the owner: the own rights word, read or not.
    inbox->permissions = std::vector<Row>{{2, reader.EntryID(), READ}};
    rights = Rights();
    EXPECT_EQ(rights.Allowed, (Identities{IdentityOf(2), IdentityOf(self)}));
    inbox->Set(Platform::PR_RIGHTS, std::int64_t{NO_READ});
    rights = Rights();
    EXPECT_EQ(rights.Denied, Identities{IdentityOf(self)});

    // The owner itself: allowed once, by the owner step.
    Owner(me);
    rights = Rights();
    EXPECT_EQ(rights.Allowed, (Identities{IdentityOf(2), IdentityOf(self)}));
    EXPECT_TRUE(rights.Denied.empty());
}

TEST_F(MAPIAccessRightsTest, DistributionListsBecomeMailServerGroups)
{
    auto& list = world->AddDistList(u"Team", Bytes("\0\0\0\0\xAB\xCD", 6));
    inbox->permissions = std::vector<Row>{{3, list.EntryID(), READ}, {0, {}, READ}};
    const SecurityAccess rights = Rights();
    // No home server: an empty server, the identifier's text in lower case.
    const VorskSecurity::NetworkID group(u"00000000abcd", u"");
    EXPECT_TRUE(group.IsExchangeNetworkID());
    EXPECT_EQ(rights.Allowed, (Identities{group, MAPICrawler::EveryoneNetworkID()}));
}

TEST_F(MAPIAccessRightsTest, UnusableMembersAreLeftOut)
{
    auto& noAccount = world->AddUser(u"Nobody");
    auto& twice = User(u"Twice", 3);
    auto& disagree = User(u"Disagree", 4);
    inbox->Set(Platform::PR_RIGHTS, std::int64_t{0x800});
    inbox->permissions = std::vector<Row>{{1, noAccount.EntryID(), READ},
                                          {2, twice.EntryID(), READ},
                                          {3, twice.EntryID(), READ},
                                          {4, disagree.EntryID(), READ},
                                          {5, disagree.EntryID(), NO_READ}};
    const SecurityAccess rights = Rights();
    // One identity per account; two entries that disagree put it in both sets.
    EXPECT_EQ(rights.Allowed, (Identities{IdentityOf(3), IdentityOf(4)}));
    EXPECT_EQ(rights.Denied, Identities{IdentityOf(4)});
}

TEST_F(MAPIAccessRightsTest, AStopBeforeTheCallKeepsOnlyDefaultAndAnonymous)
{
    Owner(User(u"Owner", 1));
    auto& reader = User(u"Reader", 2);
    auto& list = world->AddDistList(u"Team");
    inbox->Set(Platform::PR_RIGHTS, std::int64_t{READ});
    inbox->permissions = std::vector<Row>{
        {2, reader.EntryID(), READ}, {3, list.EntryID(), READ}, {0, {}, READ}, {-1, {}, READ}};
    const SecurityAccess rights = Rights(true);
    EXPECT_EQ(rights.Allowed, (Identities{MAPICrawler::EveryoneNetworkID(), MAPICrawler::AnonymousLogonNetworkID()}));
    EXPECT_TRUE(rights.Denied.empty());
}

} // namespace
} // namespace Tolvan
