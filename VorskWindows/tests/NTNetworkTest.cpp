// Domain and group queries, over accounts described in files (no
// privilege needed) and, as root, over real accounts, whose answers must
// agree with id -G and getent group.

#include <VorskWindows/VorskNTNetwork.h>
#include <VorskWindows/VorskWindowsExceptions.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/SecurityIdentifier.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>

namespace VorskWindows {

namespace {

using VorskSecurity::SecurityIDList;

// Users kyt-ann (own group, member of kyt-extra), kyt-ben (primary group
// kyt-team, member of kyt-extra and of the admin group kyt-admins) and
// kyt-cat (primary group kyt-team).
class NTNetworkTest : public ::testing::TestWithParam<bool> {
protected:
    // The parameter chooses the source: true makes real accounts, false describes the same users
    // and groups in files. The tests then ask both the same questions through Uid and Gid.
    void SetUp() override
    {
        ::setenv("KYTO_ADMIN_GROUP", "kyt-admins", 1);
        if (GetParam()) {
            if (!Vorsk::Testing::SystemAccounts::Available())
                GTEST_SKIP() << "making system accounts needs root and useradd";
            m_System = std::make_unique<Vorsk::Testing::SystemAccounts>();
            // The groups come first, since the users below name them.
            m_System->AddGroup("kyt-team");
            m_System->AddGroup("kyt-extra");
            m_System->AddGroup("kyt-admins");
            m_System->AddUser("kyt-ann", "", {"kyt-extra"});
            m_System->AddUser("kyt-ben", "kyt-team", {"kyt-extra", "kyt-admins"});
            m_System->AddUser("kyt-cat", "kyt-team");
        } else {
            m_Files = std::make_unique<Vorsk::Testing::ScratchDirectory>();
            // kyt-ben and kyt-cat have 2010, the id of kyt-team, as their primary group here,
            // while the group file lists no members for kyt-team. The tests depend on that link
            // being followed.
            m_Files->Create("passwd", "root:x:0:0::/root:/bin/sh\n"
                                      "kyt-ann:x:2001:2001::/:/bin/sh\n"
                                      "kyt-ben:x:2002:2010::/:/bin/sh\n"
                                      "kyt-cat:x:2003:2010::/:/bin/sh\n");
            WriteGroups("kyt-ann,kyt-ben");
            ::setenv("KYTO_ACCOUNT_FILES", m_Files->Path().c_str(), 1);
        }
        // Both caches are static and outlast a test, so answers from the other source or an
        // earlier test could otherwise be returned here.
        NTNetwork::ClearCache();
        VorskSecurity::SecurityIDCache::Clear();
    }
    // Also runs after a skipped SetUp, when neither source has been made, so it may not rely on
    // m_System being set.
    void TearDown() override
    {
        NTNetwork::ClearCache();
        VorskSecurity::SecurityIDCache::Clear();
        ::unsetenv("KYTO_ACCOUNT_FILES");
        ::unsetenv("KYTO_ADMIN_GROUP");
        m_System.reset();
    }

    // Writes the whole group file anew; only the members of kyt-extra vary, which lets
    // RemoveBenFromExtra change one membership.
    void WriteGroups(const std::string& extraMembers)
    {
        m_Files->Create("group", "root:x:0:\n"
                                 "kyt-ann:x:2001:\n"
                                 "kyt-team:x:2010:\n"
                                 "kyt-extra:x:2011:" + extraMembers + "\n"
                                 "kyt-admins:x:2012:kyt-ben\n");
    }

    // Takes kyt-ben out of kyt-extra.
    void RemoveBenFromExtra()
    {
        if (m_System)
            Vorsk::Testing::CommandOutput("gpasswd -d kyt-ben kyt-extra >/dev/null 2>&1");
        else
            WriteGroups("kyt-ann");
    }

    std::uint32_t Uid(const std::string& user) const
    {
        if (m_System)
            return Vorsk::Testing::SystemAccounts::Uid(user);
        // Without real accounts any name not tested for gets the number of kyt-cat, so only the
        // users of the fixture may be asked for. Gid ends in the same way with kyt-admins.
        return user == "root" ? 0 : user == "kyt-ann" ? 2001 : user == "kyt-ben" ? 2002 : 2003;
    }
    std::uint32_t Gid(const std::string& group) const
    {
        if (m_System)
            return Vorsk::Testing::SystemAccounts::Gid(group);
        return group == "kyt-ann" ? 2001 : group == "kyt-team" ? 2010 : group == "kyt-extra" ? 2011 : 2012;
    }

    // The groups of a user as id -G gives them (as root), else as the files
    // say.
    std::set<std::string> ExpectedGroupSids(const std::string& user) const
    {
        // In the file case the user is not looked at: the three groups are those of kyt-ben, so
        // only he may be asked for there.
        std::set<std::string> sids;
        if (m_System) {
            std::istringstream ids(Vorsk::Testing::CommandOutput("id -G " + user));
            for (std::uint32_t gid; ids >> gid;)
                sids.insert(Text(Platform::GroupSid(gid)));
        } else {
            sids.insert(Text(Platform::GroupSid(Gid("kyt-team"))));
            sids.insert(Text(Platform::GroupSid(Gid("kyt-extra"))));
            sids.insert(Text(Platform::GroupSid(Gid("kyt-admins"))));
        }
        return sids;
    }

    // The raw bytes of the identifier in a string, not readable text, so that identifiers can be
    // kept in a set and compared.
    static std::string Text(const Platform::SidBytes& sid) { return std::string(sid.begin(), sid.end()); }
    // A set drops order and repeats, so comparisons made through it say nothing about either.
    static std::set<std::string> Texts(const SecurityIDList& list)
    {
        std::set<std::string> texts;
        for (const auto& identifier : list)
            texts.insert(std::string(identifier->GetBuffer(), identifier->GetBuffer() + identifier->GetSize()));
        return texts;
    }

    std::unique_ptr<Vorsk::Testing::SystemAccounts> m_System;
    std::unique_ptr<Vorsk::Testing::ScratchDirectory> m_Files;
};

TEST_P(NTNetworkTest, GroupsOfAUser)
{
    SecurityIDList groups;
    NTNetwork::GetLocalGroupsForUser(u"", u"", u"kyt-ben", groups);
    std::set<std::string> expected = ExpectedGroupSids("kyt-ben");
    // kyt-team, kyt-extra and kyt-admins. This checks the expectation itself before the answer is
    // measured against it.
    EXPECT_EQ(expected.size(), 3u);
    // The well-known identifiers S-1-5-32-545, Users, and S-1-5-32-544, Administrators. The second
    // is expected because kyt-ben is in the admin group; kyt-cat further down gets only the first.
    expected.insert(Text(Platform::MakeSid(5, {32, 545})));
    expected.insert(Text(Platform::MakeSid(5, {32, 544})));
    EXPECT_EQ(Texts(groups), expected);

    // Cached until cleared; a cleared cache sees the removed membership.
    RemoveBenFromExtra();
    SecurityIDList cached;
    // The other spelling must reach the same cache entry. A new lookup would no longer find
    // kyt-extra, so the unchanged answer shows that the cache was used.
    NTNetwork::GetLocalGroupsForUser(u"", u"", u"KYT-BEN", cached);
    EXPECT_EQ(Texts(cached), expected);
    NTNetwork::ClearCache();
    SecurityIDList fresh;
    NTNetwork::GetLocalGroupsForUser(u"", u"", u"kyt-ben", fresh);
    // Exactly one group fewer, so clearing the cache lost nothing besides the removed membership.
    EXPECT_EQ(fresh.size(), groups.size() - 1);
    EXPECT_FALSE(Texts(fresh).contains(Text(Platform::GroupSid(Gid("kyt-extra")))));

    SecurityIDList others;
    NTNetwork::GetLocalGroupsForUser(u"", u"", u"kyt-cat", others);
    EXPECT_EQ(Texts(others), (std::set<std::string>{Text(Platform::GroupSid(Gid("kyt-team"))),
                                                    Text(Platform::MakeSid(5, {32, 545}))}));
    SecurityIDList none;
    EXPECT_THROW(NTNetwork::GetLocalGroupsForUser(u"", u"", u"kyt-nobody", none), WindowsInvalidUserGroupException);
    // The user exists, so the exception has to come from the server name, and it is of another
    // type than the one for an unknown user.
    EXPECT_THROW(NTNetwork::GetLocalGroupsForUser(u"faraway", u"", u"kyt-ben", none),
                 WindowsInvalidDomainServerException);
}

TEST_P(NTNetworkTest, MembersOfAGroup)
{
    // Listed members and users whose primary group it is.
    SecurityIDList team;
    NTNetwork::GetMembersForLocalGroup(u"", u"kyt-team", team);
    EXPECT_EQ(Texts(team), (std::set<std::string>{Text(Platform::UserSid(Uid("kyt-ben"))),
                                                  Text(Platform::UserSid(Uid("kyt-cat")))}));
    SecurityIDList extra;
    // The computer's own name must be accepted in the same way as the empty name.
    NTNetwork::GetMembersForLocalGroup(NTNetwork::GetLocalComputerName(), u"kyt-extra", extra);
    std::set<std::string> expected;
    if (m_System) {
        // getent group kyt-extra: name:x:gid:ann,ben
        std::string line = Vorsk::Testing::CommandOutput("getent group kyt-extra");
        // Takes what follows the last colon: "kyt-extra:x:2011:kyt-ann,kyt-ben" leaves
        // "kyt-ann,kyt-ben". The line break stays on the last name and is stripped below, or the
        // lookup of that user would fail.
        std::istringstream members(line.substr(line.rfind(':') + 1));
        for (std::string member; std::getline(members, member, ',');) {
            while (!member.empty() && member.back() == '\n')
                member.pop_back();
            expected.insert(Text(Platform::UserSid(Uid(member))));
        }
    } else {
        expected = {Text(Platform::UserSid(Uid("kyt-ann"))), Text(Platform::UserSid(Uid("kyt-ben")))};
    }
    // Keeps a failed or empty getent answer from passing as agreement.
    EXPECT_EQ(expected.size(), 2u);
    EXPECT_EQ(Texts(extra), expected);

    SecurityIDList administrators;
    // Not a name in the group file: it stands for the group named by KYTO_ADMIN_GROUP. User 0 is
    // expected as well, although kyt-admins lists only kyt-ben.
    NTNetwork::GetMembersForLocalGroup(u"", u"Administrators", administrators);
    EXPECT_EQ(Texts(administrators),
              (std::set<std::string>{Text(Platform::UserSid(0)), Text(Platform::UserSid(Uid("kyt-ben")))}));

    SecurityIDList none;
    EXPECT_THROW(NTNetwork::GetMembersForLocalGroup(u"", u"kyt-nogroup", none), WindowsInvalidUserGroupException);
    // kyt-team exists on this machine, so the refusal is due to the domain.
    EXPECT_THROW(NTNetwork::GetMembersForGlobalGroup(u"dom", u"kyt-team", none), WindowsInvalidDomainException);
}

TEST_P(NTNetworkTest, UsersAndGroupsOfTheMachine)
{
    SecurityIDList users;
    NTNetwork::GetLocalUsers(u"", users);
    const std::set<std::string> userSids = Texts(users);
    // Looks for the three users only, because the machine has others, at least root.
    for (const char* user : {"kyt-ann", "kyt-ben", "kyt-cat"})
        EXPECT_TRUE(userSids.contains(Text(Platform::UserSid(Uid(user))))) << user;
    // A hit replaces the caller's list with the cached one.
    SecurityIDList again{users.front()};
    NTNetwork::GetLocalUsers(u"localhost", again);
    EXPECT_EQ(again.size(), users.size());

    SecurityIDList groups;
    NTNetwork::GetLocalGroups(u"", groups);
    // Six are the five groups of the file and the administrators entry in front. An assertion,
    // since groups[0] is read next.
    ASSERT_GE(groups.size(), 6u);
    EXPECT_EQ(groups[0]->GetName(), u"administrators");
    EXPECT_EQ(groups[0]->GetDomain(), NTNetwork::GetLocalComputerName());
    EXPECT_TRUE(Texts(groups).contains(Text(Platform::GroupSid(Gid("kyt-extra")))));
}

// Each test above runs twice, and the name ends in the source, as in "GroupsOfAUser/Files".
INSTANTIATE_TEST_SUITE_P(Sources, NTNetworkTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "System" : "Files"; });

TEST(NTNetworkDomainsTest, OnlyThisComputerAnswers)
{
    std::vector<std::u16string> names;
    NTNetwork::GetDomains(names);
    NTNetwork::GetWorkGroups(names);
    NTNetwork::GetDomainServers(u"", names);
    NTNetwork::GetServerShares(u"", names);
    EXPECT_TRUE(names.empty());
    EXPECT_THROW(NTNetwork::GetServerShares(u"\\\\fs1", names), WindowsInvalidDomainServerException);
    // Filled beforehand to show that the call empties its output even when it throws.
    std::u16string controller = u"old";
    EXPECT_THROW(NTNetwork::GetDomainController(u"corp", controller, true), WindowsInvalidDomainException);
    EXPECT_TRUE(controller.empty());
    SecurityIDList list;
    EXPECT_THROW(NTNetwork::GetGlobalUsers(u"corp", list), WindowsInvalidDomainException);
    EXPECT_THROW(NTNetwork::GetGlobalGroupsForUser(u"corp", u"bob", list), WindowsInvalidDomainException);

    // The empty name, "LocalHost" in any case and the computer's own name all mean this machine;
    // another name gives a type, not an exception.
    EXPECT_EQ(NTNetwork::GetDomainType(u""), NTNetwork::DOMAIN_TYPE_MACHINE);
    EXPECT_EQ(NTNetwork::GetDomainType(u"LocalHost"), NTNetwork::DOMAIN_TYPE_MACHINE);
    EXPECT_EQ(NTNetwork::GetDomainType(NTNetwork::GetLocalComputerName()), NTNetwork::DOMAIN_TYPE_MACHINE);
    EXPECT_EQ(NTNetwork::GetDomainType(u"corp"), NTNetwork::DOMAIN_TYPE_NONE);
    EXPECT_EQ(NTNetwork::GetLocalAdministratorGroupName(), u"Administrators");

    std::u16string domain;
    NTNetwork::GetDomainForMachine(u"", domain);
    EXPECT_FALSE(domain.empty());
    EXPECT_THROW(NTNetwork::GetDomainForMachine(u"faraway", domain), WindowsInvalidDomainServerException);
}

} // namespace

} // namespace VorskWindows
