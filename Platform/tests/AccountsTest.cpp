// The account database and the resolution between identifiers and names.
// Each case runs twice: over accounts described in files (the
// KYTO_ACCOUNT_FILES seam, no privilege needed) and, as root, over real
// accounts made with useradd and groupadd, whose ids come from getent.

#include <Platform/Accounts.h>
#include <Platform/ComputerName.h>
#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Where the test accounts come from: files for the seam, or the system.
class AccountSource {
public:
    // The fixture deletes the source through a pointer to this base, so the destructor has to be
    // virtual for a derived source's directory or accounts to be released.
    virtual ~AccountSource() = default;
    virtual bool Available() const = 0;
    // Makes the accounts of every case: users "kyt-ann" (its own group
    // "kyt-ann") and "kyt-ben" (primary group "kyt-team"), both members of
    // "kyt-extra", and "kyt-same", both a user and a group.
    virtual void Create() = 0;
    // Undoes Create. The fixture calls it only when Available says yes, so that a source whose
    // Create was skipped is not asked to remove anything.
    virtual void Remove() = 0;
    // The ids the source gave to a user or group.
    virtual std::uint32_t Uid(const std::string& name) const = 0;
    // Takes a group's name, not a user's: "kyt-ann" here means the group of that name, and the
    // primary group of "kyt-ben" has to be asked for as "kyt-team".
    virtual std::uint32_t Gid(const std::string& name) const = 0;
};

// Writes passwd and group files into a scratch directory and points the environment variable at
// it. The ids are fixed numbers, repeated in Uid and Gid; a change to the files has to be made
// there as well.
class FileAccounts : public AccountSource {
public:
    bool Available() const override { return true; }
    void Create() override
    {
        m_Directory = std::make_unique<Vorsk::Testing::ScratchDirectory>();
        // The fourth field is the primary group: 41010 makes "kyt-ben" a member of "kyt-team", and
        // no group bears his own name. "kyt-same" has 41003 as user and as group, so the number
        // alone cannot tell the two apart.
        m_Directory->Create("passwd",
                            "kyt-ann:x:41001:41001::/home/ann:/bin/sh\n"
                            "kyt-ben:x:41002:41010:Ben:/home/ben:/bin/sh\n"
                            "kyt-same:x:41003:41003::/:/bin/sh\n");
        // "kyt-team" lists no members, because "kyt-ben" belongs to it through his passwd line
        // alone. Only "kyt-extra" has a member list, in the order the lookup test expects.
        m_Directory->Create("group",
                            "kyt-ann:x:41001:\n"
                            "kyt-team:x:41010:\n"
                            "kyt-extra:x:41011:kyt-ann,kyt-ben\n"
                            "kyt-same:x:41003:\n");
        ::setenv("KYTO_ACCOUNT_FILES", m_Directory->Path().c_str(), 1);
    }
    void Remove() override
    {
        ::unsetenv("KYTO_ACCOUNT_FILES");
        // Released after the variable is unset, so the variable does not name a directory that has
        // already been given up.
        m_Directory.reset();
    }
    std::uint32_t Uid(const std::string& name) const override
    {
        // Any name but the first two gets the id of "kyt-same"; a misspelt name is not noticed
        // here.
        return name == "kyt-ann" ? 41001 : name == "kyt-ben" ? 41002 : 41003;
    }
    std::uint32_t Gid(const std::string& name) const override
    {
        if (name == "kyt-ann")
            return 41001;
        if (name == "kyt-team")
            return 41010;
        // As in Uid, the last number stands for every name not handled above, which is meant for
        // "kyt-same".
        return name == "kyt-extra" ? 41011 : 41003;
    }

private:
    std::unique_ptr<Vorsk::Testing::ScratchDirectory> m_Directory;
};

// Holds the real accounts for as long as m_Accounts lives. Ids are asked for by name, since the
// system picks the numbers when the accounts are made.
class SystemAccountSource : public AccountSource {
public:
    bool Available() const override { return Vorsk::Testing::SystemAccounts::Available(); }
    void Create() override
    {
        m_Accounts = std::make_unique<Vorsk::Testing::SystemAccounts>();
        // Both groups come before the users, whose creation below names them as primary or further
        // group.
        m_Accounts->AddGroup("kyt-team");
        m_Accounts->AddGroup("kyt-extra");
        m_Accounts->AddUser("kyt-ann", "", {"kyt-extra"});
        // The second argument is the primary group; the empty one given for "kyt-ann" leaves her
        // with a group of her own name.
        m_Accounts->AddUser("kyt-ben", "kyt-team", {"kyt-extra"});
        m_Accounts->AddUser("kyt-same");
    }
    void Remove() override { m_Accounts.reset(); }
    std::uint32_t Uid(const std::string& name) const override { return Vorsk::Testing::SystemAccounts::Uid(name); }
    std::uint32_t Gid(const std::string& name) const override { return Vorsk::Testing::SystemAccounts::Gid(name); }

private:
    std::unique_ptr<Vorsk::Testing::SystemAccounts> m_Accounts;
};

// The parameter picks the source: false for the files, true for the system's accounts. The cases
// ask m_Source for ids instead of writing numbers, which lets the same body run over both.
class AccountsTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam())
            m_Source = std::make_unique<SystemAccountSource>();
        else
            m_Source = std::make_unique<FileAccounts>();
        // A skip in SetUp keeps the test body from running, but googletest still calls TearDown.
        if (!m_Source->Available())
            GTEST_SKIP() << "making system accounts needs root and useradd";
        m_Source->Create();
    }
    void TearDown() override
    {
        // Asked again because after a skipped SetUp the source exists but Create was not called on
        // it.
        if (m_Source && m_Source->Available())
            m_Source->Remove();
    }

    std::unique_ptr<AccountSource> m_Source;
};

TEST_P(AccountsTest, FindsUsersAndGroupsByIdAndName)
{
    Platform::UserAccount user;
    ASSERT_EQ(Platform::FindUser("kyt-ben", user), 0);
    EXPECT_EQ(user.uid, m_Source->Uid("kyt-ben"));
    // The user's gid leads to "kyt-team", which shows that the primary group comes from the
    // account itself and not from a group of the user's name.
    EXPECT_EQ(user.gid, m_Source->Gid("kyt-team"));
    Platform::UserAccount byId;
    ASSERT_EQ(Platform::FindUser(user.uid, byId), 0);
    EXPECT_EQ(byId.name, "kyt-ben");

    Platform::GroupAccount group;
    ASSERT_EQ(Platform::FindGroup("kyt-extra", group), 0);
    EXPECT_EQ(group.gid, m_Source->Gid("kyt-extra"));
    EXPECT_EQ(group.members, (std::vector<std::string>{"kyt-ann", "kyt-ben"}));
    Platform::GroupAccount groupById;
    ASSERT_EQ(Platform::FindGroup(group.gid, groupById), 0);
    EXPECT_EQ(groupById.name, "kyt-extra");

    // A missing name is told by ENOENT, and so is the empty name below.
    EXPECT_EQ(Platform::FindUser("kyt-nobody", user), ENOENT);
    EXPECT_EQ(Platform::FindGroup("kyt-nobody", group), ENOENT);
    EXPECT_EQ(Platform::FindUser("", user), ENOENT);

    std::vector<std::uint32_t> gids;
    // user.gid must still be that of "kyt-team", though two failed lookups were given the same
    // object since; a lookup that cleared it on failure would break this step.
    ASSERT_EQ(Platform::UserGroupIds("kyt-ben", user.gid, gids), 0);
    // The primary group comes first, then the groups that list the user: 41010, 41011 with the
    // files.
    EXPECT_EQ(gids, (std::vector<std::uint32_t>{m_Source->Gid("kyt-team"), m_Source->Gid("kyt-extra")}));
}

TEST_P(AccountsTest, ListsEveryUserAndGroup)
{
    std::vector<Platform::UserAccount> users;
    ASSERT_EQ(Platform::ListUsers(users), 0);
    int found = 0;
    // Adds one for each match, so a user listed twice would give 4 and fail. Other accounts of the
    // machine are not counted.
    for (const auto& user : users)
        found += user.name == "kyt-ann" || user.name == "kyt-ben" || user.name == "kyt-same";
    EXPECT_EQ(found, 3);
    std::vector<Platform::GroupAccount> groups;
    ASSERT_EQ(Platform::ListGroups(groups), 0);
    found = 0;
    for (const auto& group : groups)
        found += group.name == "kyt-ann" || group.name == "kyt-team" || group.name == "kyt-extra" ||
                 group.name == "kyt-same";
    // Four and not five: "kyt-ben" has no group of his own.
    EXPECT_EQ(found, 4);
}

TEST_P(AccountsTest, ResolvesNamesAndIdentifiersBothWays)
{
    const std::u16string computer = Platform::ComputerName();
    struct Case {
        std::u16string name;
        bool user;
        // The name as the database spells it, used both to fetch the expected id and to check the
        // way back.
        std::string account;
    };
    // A name that is both a user and a group is the user; case is folded
    // when the name as given is not found.
    const Case cases[] = {
        {u"kyt-ann", true, "kyt-ann"},      {u"KYT-Ben", true, "kyt-ben"},
        {u"kyt-team", false, "kyt-team"},   {u"kyt-same", true, "kyt-same"},
        {u".\\kyt-extra", false, "kyt-extra"}, {computer + u"\\kyt-ann", true, "kyt-ann"},
    };
    // Each name is resolved to an identifier, and that identifier back to a name. With the files,
    // "KYT-Ben" gives the user identifier of 41002, which must come back as "kyt-ben".
    for (const Case& c : cases) {
        SCOPED_TRACE(Platform::NarrowToUtf8(c.name));
        Platform::SidBytes sid;
        Platform::AccountInfo account;
        ASSERT_EQ(Platform::LookupAccountByName(u"", c.name, sid, account), 0);
        const Platform::SidBytes expected =
            c.user ? Platform::UserSid(m_Source->Uid(c.account)) : Platform::GroupSid(m_Source->Gid(c.account));
        // The numbers 1 for users and 2 for groups ahead of the id keep equal ids apart: 41011 for
        // "kyt-extra" becomes authority 22 with 2 and 41011.
        EXPECT_EQ(sid, expected);
        EXPECT_EQ(account.type, c.user ? Platform::ACCOUNT_USER : Platform::ACCOUNT_ALIAS);

        Platform::AccountInfo reverse;
        ASSERT_EQ(Platform::LookupAccountBySid(u"localhost", sid.data(), sid.size(), reverse), 0);
        EXPECT_EQ(Platform::NarrowToUtf8(reverse.name), c.account);
        // The domain is filled in with the computer's name even where the name looked up had none
        // or had ".".
        EXPECT_EQ(reverse.domain, computer);
        EXPECT_EQ(reverse.type, account.type);
    }
    // The group of the same name is still reached by its identifier.
    const Platform::SidBytes group = Platform::GroupSid(m_Source->Gid("kyt-same"));
    Platform::AccountInfo account;
    ASSERT_EQ(Platform::LookupAccountBySid(u"", group.data(), group.size(), account), 0);
    EXPECT_EQ(account.name, u"kyt-same");
    // With the files, user and group "kyt-same" share 41003, so only the kind held in the
    // identifier can lead to the group here.
    EXPECT_EQ(account.type, Platform::ACCOUNT_ALIAS);
}

// The generator replaces the parameter's index in the test names, which then end in "/Files" or
// "/System".
INSTANTIATE_TEST_SUITE_P(Sources, AccountsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "System" : "Files"; });

// Needs no test accounts: these names and identifiers are fixed or come from the machine itself.
TEST(AccountLookupTest, WellKnownIdentifiersAndTheMachine)
{
    const std::u16string computer = Platform::ComputerName();
    struct Case {
        const char16_t* name;
        Platform::SidBytes sid;
        const char16_t* domain;
        Platform::AccountType type;
    };
    const Case cases[] = {
        {u"Everyone", Platform::MakeSid(1, {0}), u"", Platform::ACCOUNT_WELL_KNOWN_GROUP},
        {u"SYSTEM", Platform::MakeSid(5, {18}), u"NT AUTHORITY", Platform::ACCOUNT_WELL_KNOWN_GROUP},
        {u"Administrators", Platform::MakeSid(5, {32, 544}), u"BUILTIN", Platform::ACCOUNT_ALIAS},
        {u"Authenticated Users", Platform::MakeSid(5, {11}), u"NT AUTHORITY", Platform::ACCOUNT_WELL_KNOWN_GROUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Platform::NarrowToUtf8(c.name));
        Platform::AccountInfo account;
        ASSERT_EQ(Platform::LookupAccountBySid(u"", c.sid.data(), c.sid.size(), account), 0);
        EXPECT_EQ(account.name, c.name);
        EXPECT_EQ(account.domain, c.domain);
        EXPECT_EQ(account.type, c.type);
        Platform::SidBytes sid;
        // The backslash is added only where there is a domain: "NT AUTHORITY\SYSTEM", but plain
        // "Everyone".
        ASSERT_EQ(Platform::LookupAccountByName(u"", std::u16string(c.domain) + (*c.domain ? u"\\" : u"") + c.name,
                                                sid, account),
                  0);
        EXPECT_EQ(sid, c.sid);
    }
    Platform::SidBytes sid;
    Platform::AccountInfo account;
    // Case is ignored in the domain part as well as in the name.
    ASSERT_EQ(Platform::LookupAccountByName(u"", u"builtin\\administrators", sid, account), 0);
    EXPECT_EQ(sid, Platform::MakeSid(5, {32, 544}));

    // The computer name is the machine's account domain; "<name>$" is nobody.
    ASSERT_EQ(Platform::LookupAccountByName(u"", computer, sid, account), 0);
    EXPECT_EQ(sid, Platform::MachineSid());
    EXPECT_EQ(account.type, Platform::ACCOUNT_DOMAIN);
    // 24 bytes are the 8 of the header and four sub-authorities of 4 bytes.
    ASSERT_EQ(Platform::MachineSid().size(), 24u);
    ASSERT_EQ(Platform::LookupAccountBySid(u"", sid.data(), sid.size(), account), 0);
    EXPECT_EQ(account.name, computer);
    EXPECT_EQ(Platform::LookupAccountByName(u"", computer + u"$", sid, account), ENOENT);
}

TEST(AccountLookupTest, OtherMachinesAndUnknownIdentifiers)
{
    const Platform::SidBytes system = Platform::MakeSid(5, {18});
    Platform::AccountInfo account;
    Platform::SidBytes sid;
    // Another machine given as the system to ask is EHOSTUNREACH; an unknown domain inside the
    // name, two lines down, is merely a name not found, ENOENT.
    EXPECT_EQ(Platform::LookupAccountBySid(u"faraway", system.data(), system.size(), account), EHOSTUNREACH);
    EXPECT_EQ(Platform::LookupAccountByName(u"\\\\faraway", u"SYSTEM", sid, account), EHOSTUNREACH);
    EXPECT_EQ(Platform::LookupAccountByName(u"", u"otherdomain\\SYSTEM", sid, account), ENOENT);
    EXPECT_TRUE(Platform::IsLocalMachine(u"."));
    EXPECT_TRUE(Platform::IsLocalMachine(u"LocalHost"));
    EXPECT_TRUE(Platform::IsLocalMachine(u"\\\\" + Platform::ComputerName()));

    // Well formed but belonging to no account, hence ENOENT and not the EINVAL of the damaged
    // identifiers below.
    const Platform::SidBytes unknown = Platform::MakeSid(5, {21, 1, 2, 3, 500});
    EXPECT_EQ(Platform::LookupAccountBySid(u"", unknown.data(), unknown.size(), account), ENOENT);
    // A size that disagrees with the count of sub-authorities is refused.
    EXPECT_EQ(Platform::LookupAccountBySid(u"", system.data(), system.size() - 1, account), EINVAL);
    // One sub-authority makes 12 bytes, so both 11 above and 13 here have to be refused.
    Platform::SidBytes longer = system;
    longer.push_back(0);
    EXPECT_EQ(Platform::LookupAccountBySid(u"", longer.data(), longer.size(), account), EINVAL);
}

TEST(SecurityIdentifierTest, BinaryLayout)
{
    // Revision, count of sub-authorities, then the authority in six bytes with the highest first,
    // while the sub-authorities have the lowest first: 544 is 0x220 and is stored as 0x20, 2, 0,
    // 0.
    EXPECT_EQ(Platform::MakeSid(5, {32, 544}),
              (Platform::SidBytes{1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 2, 0, 0}));
    EXPECT_EQ(Platform::UserSid(1000),
              (Platform::SidBytes{1, 2, 0, 0, 0, 0, 0, 0x16, 1, 0, 0, 0, 0xE8, 3, 0, 0}));
    EXPECT_EQ(Platform::GroupSid(100), Platform::MakeSid(22, {2, 100}));
    const std::uint32_t nine[9] = {};
    // Eight sub-authorities are the limit; a ninth gives an empty result instead of a shortened
    // identifier.
    EXPECT_TRUE(Platform::MakeSid(5, nine, 9).empty());
    // An authority that fills all six bytes shows that none is cut off on the way in or out. Eight
    // sub-authorities make 8 + 8 * 4 = 40 bytes, the largest size.
    const Platform::SidBytes eight = Platform::MakeSid(0x123456789ABCull, nine, 8);
    ASSERT_TRUE(Platform::IsValidSid(eight));
    EXPECT_EQ(eight.size(), Platform::SID_MAX_SIZE);
    EXPECT_EQ(Platform::SidAuthority(eight.data()), 0x123456789ABCull);
    Platform::SidBytes badRevision = eight;
    badRevision[0] = 2;
    EXPECT_FALSE(Platform::IsValidSid(badRevision));
    EXPECT_FALSE(Platform::IsValidSid(nullptr, 0));
}

} // namespace
