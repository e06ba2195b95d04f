// Tokens: the process's user and groups, identifiers in token order.

#include "SecurityTestAccounts.h"

#include <VorskSecurity/VorskNetworkSecurity.h>
#include <VorskSecurity/VorskSecurityExceptions.h>

#include <Platform/Credentials.h>
#include <Platform/SecurityIdentifier.h>

#include <unistd.h>

#include <vector>

namespace VorskSecurity::Testing {

using NetworkSecurityTest = SecurityAccountsTest;

TEST_F(NetworkSecurityTest, ProcessTokenIsTheEffectiveIds)
{
    const std::string self = std::to_string(::geteuid());
    WriteAccounts("self:x:" + self + ":" + std::to_string(::getegid()) + "::/:/bin/sh\n", "");
    const UserSecurityTokenPtr user = NetworkSecurity::GetCurrentProcessUserToken();
    EXPECT_EQ(user->Token(), Platform::UserSid(::geteuid()));
    const GroupsSecurityTokenPtr groups = NetworkSecurity::GetCurrentProcessGroupsToken();
    ASSERT_GE(groups->Token().size(), 5u);
    EXPECT_EQ(groups->Token()[0], Platform::GroupSid(::getegid()));

    SecurityIDList identities{SecurityIDCache::CreateSecurityID(SecurityID::Anonymous)};
    NetworkSecurity::GetSIDs(*user, *groups, identities);
    ASSERT_EQ(identities.size(), 2 + groups->Token().size());
    EXPECT_EQ(identities[0]->GetName(), u"anonymous logon");
    EXPECT_EQ(std::vector<std::uint8_t>(identities[1]->GetBuffer(), identities[1]->GetBuffer() + identities[1]->GetSize()),
              Platform::UserSid(::geteuid()));
    EXPECT_EQ(SecurityID::GetUserSID(identities).Get(), identities[1].Get());

    Vorsk::Handle token;
    NetworkSecurity::GetCurrentProcessHandle(token);
    EXPECT_TRUE(token.IsValid());
    EXPECT_EQ(NetworkSecurity::GetUserToken(token)->Token(), user->Token());
    EXPECT_THROW(NetworkSecurity::GetUserToken(Vorsk::Handle()), SecurityException);
}

TEST_F(NetworkSecurityTest, GroupsOfCredentials)
{
    // alice (1000) in the admin group kyto-admin (1500): Administrators too.
    Platform::Credentials alice{1000, 1000, {100, 1500, 1000}};
    const GroupsSecurityTokenPtr groups = NetworkSecurity::GetGroupsToken(alice);
    const std::vector<Platform::SidBytes> expected{
        Platform::GroupSid(1000), Platform::GroupSid(100), Platform::GroupSid(1500),
        Platform::MakeSid(1, {0}), Platform::MakeSid(2, {0}), Platform::MakeSid(5, {11}),
        Platform::MakeSid(5, {32, 545}), Platform::MakeSid(5, {32, 544})};
    EXPECT_EQ(groups->Token(), expected);
    Platform::Credentials bob{1001, 100, {100}};
    EXPECT_EQ(NetworkSecurity::GetGroupsToken(bob)->Token().size(), 5u);
    Platform::Credentials root{0, 0, {}};
    EXPECT_EQ(NetworkSecurity::GetGroupsToken(root)->Token().back(), Platform::MakeSid(5, {18}));

    // Twelve groups give thirteen identifiers, the user first, whatever the
    // groups are (an unknown one included).
    std::vector<SIDBytes> twelve;
    for (std::uint32_t gid = 0; gid < 11; ++gid)
        twelve.push_back(Platform::GroupSid(2000 + gid));
    twelve.push_back(Platform::GroupSid(100));
    SecurityIDList identities;
    NetworkSecurity::GetSIDs(*NetworkSecurity::GetUserToken(alice), GroupsSecurityToken(twelve), identities);
    ASSERT_EQ(identities.size(), 13u);
    EXPECT_EQ(identities[0]->GetName(), u"alice");
    EXPECT_EQ(identities[1]->GetType(), SecurityID::Invalid);
    EXPECT_EQ(identities[12]->GetName(), u"users");
}

} // namespace VorskSecurity::Testing
