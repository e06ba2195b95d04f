// The account descriptors: what an account list allows, what it logs for
// an account it cannot resolve, and, as root, clients under other accounts:
// administrators by group, and declarations that count only from the
// accounts the "Impersonators" list names.
//
// The account lists are resolved against the test account files, so that
// no test needs root.

#include "InstanceTestAccounts.h"
#include "InstanceTestSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <VorskWindows/VorskNTNetwork.h>

#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/SecurityIdentifier.h>
#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

using Tolvan::InstanceTesting;
using Tolvan::Testing::InstanceTest;
using Tolvan::Testing::RecordingLog;
using VorskSecurity::NetworkID;
using Severity = RecordingLog::Severity;

void ForgetAccounts()
{
    Tolvan::Testing::TestAccountFiles::Forget();
}

NetworkID IdentityOf(const Platform::SidBytes& sid)
{
    return NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size()),
                     VorskWindows::NTNetwork::GetLocalComputerName());
}

// What every descriptor allows: the service account and the local
// Administrators group.
std::set<NetworkID> AlwaysAllowed()
{
    using VorskSecurity::SecurityID;
    return {IdentityOf(Platform::UserSid(::geteuid())),
            NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityID(SecurityID::BuiltinAdministrators),
                      VorskWindows::NTNetwork::GetLocalComputerName())};
}

class InstanceAccountListTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        m_Accounts = std::make_unique<Tolvan::Testing::TestAccountFiles>();
        WriteConfig();
        InstanceTesting::InitializeLogging(Make(), Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
    }
    void TearDown() override
    {
        m_Instance.Reset();
        m_Accounts.reset();
        InstanceTest::TearDown();
    }

    std::set<NetworkID> Allowed(const std::u16string& accounts) const
    {
        const auto allowed = InstanceTesting::Allowed(*m_Instance, accounts);
        return std::set<NetworkID>(allowed.begin(), allowed.end());
    }

    std::unique_ptr<Tolvan::Testing::TestAccountFiles> m_Accounts;
};

// Empty pieces are nothing; every list also allows the service account and
// the local Administrators.
TEST_F(InstanceAccountListTest, AListAllowsItsAccountsTheServiceAndAdministrators)
{
    std::set<NetworkID> expected = AlwaysAllowed();
    EXPECT_EQ(Allowed(u""), expected);
    EXPECT_EQ(Allowed(u";;"), expected);
    expected.insert(IdentityOf(Platform::UserSid(1000)));
    expected.insert(IdentityOf(Platform::GroupSid(1500)));
    const std::u16string computer = VorskWindows::NTNetwork::GetLocalComputerName();
    for (const std::u16string& list : std::vector<std::u16string>{u"jdoe;;staff;", u";jdoe;staff", u" jdoe ; staff ;",
                                      computer + u"\\jdoe;localhost\\staff",
                                      u"S-1-22-1-1000;" + computer + u"\\S-1-22-2-1500"}) {
        SCOPED_TRACE(Platform::NarrowToUtf8(list));
        EXPECT_EQ(Allowed(list), expected);
    }
    EXPECT_TRUE(m_Log->Lines().empty());
    // Accounts that the list names again are allowed once.
    EXPECT_EQ(Allowed(u"root;Administrators;jdoe;staff"), expected);
}

// An account the list cannot resolve is logged and left out; the rest of
// the list still applies.
TEST_F(InstanceAccountListTest, AnAccountThatNamesNobodyIsLoggedAndLeftOut)
{
    std::set<NetworkID> expected = AlwaysAllowed();
    expected.insert(IdentityOf(Platform::UserSid(1000)));
    EXPECT_EQ(Allowed(u"nobody-here;elsewhere\\jdoe;a\\b\\c;jdoe"), expected);
    EXPECT_EQ(m_Log->Lines(),
              (std::vector<RecordingLog::Line>{{u"The domain or user nobody-here is invalid.", Severity::ERROR},
                                               {u"The domain or user elsewhere\\jdoe is invalid.", Severity::ERROR},
                                               {u"The domain or user a\\b\\c is invalid.", Severity::ERROR}}));
}

// Clients under test accounts, run with setpriv.
class InstanceOtherAccountsTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        if (!Vorsk::Testing::SystemAccounts::Available() || std::system("command -v setpriv >/dev/null") != 0)
            GTEST_SKIP() << "clients under other accounts need root and setpriv";
        m_Accounts = std::make_unique<Vorsk::Testing::SystemAccounts>();
        m_Accounts->AddGroup("kyt-iadm");
        m_Accounts->AddUser("kyt-iadmin", "", {"kyt-iadm"});
        m_Accounts->AddUser("kyt-iuser");
        m_Accounts->AddUser("kyt-iimp");
        ::setenv("KYTO_ADMIN_GROUP", "kyt-iadm", 1);
        ForgetAccounts();
        Run({{Tolvan::ConfigHelpers::IMPERSONATORS_NAME, "kyt-iimp"}});
    }
    void TearDown() override
    {
        m_Instance.Reset();
        ::unsetenv("KYTO_ADMIN_GROUP");
        ForgetAccounts();
        m_Accounts.reset();
        InstanceTest::TearDown();
    }

    // The answer of `code` to a client run as `user`, declaring `declared`
    // when it is not empty: "<error> <code> <message>".
    std::string AskAs(const std::string& user, std::uint32_t code, const std::string& declared = "")
    {
        const std::string command = "setpriv --reuid=" + user + " --regid=" + user + " --init-groups '" +
                                    INSTANCE_TEST_CLIENT + "' '" + PipeName() + "' " + std::to_string(code) + " " +
                                    declared + " 2>&1";
        return Vorsk::Testing::CommandOutput(command);
    }

    static std::u16string AccountOf(const std::string& user)
    {
        return VorskWindows::NTNetwork::GetLocalComputerName() + u"\\" + Platform::WidenUtf8(user);
    }

    std::unique_ptr<Vorsk::Testing::SystemAccounts> m_Accounts;
};

const std::string DENIED = "1 80040201 The access is denied.\n";

TEST_F(InstanceOtherAccountsTest, MembersOfTheAdminGroupAreAdministrators)
{
    const std::uint32_t states = Tolvan::InstanceMessages::GetStates;
    const std::string admin = AskAs("kyt-iadmin", states);
    EXPECT_NE(admin, DENIED);
    EXPECT_NE(admin.find(' '), std::string::npos) << admin;
    EXPECT_EQ(AskAs("kyt-iuser", states), DENIED);
    EXPECT_EQ(m_Log->Count(AccountOf("kyt-iuser") +
                           u" does not have administration rights to log on to the administration tool."),
              1u);
    EXPECT_EQ(m_Log->Count(AccountOf("kyt-iadmin") +
                           u" does not have administration rights to log on to the administration tool."),
              0u);
}

// A caller outside "Impersonators" that declares root is served as itself;
// a listed caller's declaration is honoured.
TEST_F(InstanceOtherAccountsTest, DeclarationsCountOnlyFromImpersonators)
{
    const std::uint32_t states = Tolvan::InstanceMessages::GetStates;
    EXPECT_EQ(AskAs("kyt-iuser", states, "0"), DENIED);
    EXPECT_EQ(m_Log->Count(AccountOf("kyt-iuser") +
                           u" does not have administration rights to log on to the administration tool."),
              1u);
    m_Log->Clear();
    const std::string honoured = AskAs("kyt-iimp", states, "0");
    EXPECT_NE(honoured, DENIED);
    EXPECT_NE(honoured, "no answer\n");
    EXPECT_EQ(AskAs("kyt-iimp", states), DENIED);
    EXPECT_EQ(m_Log->Count(AccountOf("kyt-iimp") +
                           u" does not have administration rights to log on to the administration tool."),
              1u);
}

} // namespace
