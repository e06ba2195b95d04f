// The search server against a real stand-alone instance: the service
// program run over a test hive, set up by first-time setup. Callers other
// than this process's account are this test program run again under a test
// account (setpriv), which prints what its search objects answered.

#include "SearchTestSupport.h"

#include "StandaloneInstance.h"

#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace KytoSearch::Testing {
namespace EndToEnd {

using namespace Platform;
using Tolvan::Testing::StandaloneInstance;

constexpr const char* CHILD_VARIABLE = "KYTO_SEARCH_E2E_CHILD";
constexpr const char* INSTANCE_VARIABLE = "KYTO_SEARCH_E2E_INSTANCE";

std::string Hex(HRESULT code)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(code));
    return text;
}

// This test program, run as `user` with one child action; what it printed.
std::string RunAs(const std::string& user, const std::string& action, const std::string& instance)
{
    std::string self(PATH_MAX, '\0');
    self.resize(static_cast<std::size_t>(::readlink("/proc/self/exe", self.data(), self.size())));
    const std::string uid = std::to_string(Vorsk::Testing::SystemAccounts::Uid(user));
    const std::string gid = std::to_string(Vorsk::Testing::SystemAccounts::Gid(user));
    ::setenv(CHILD_VARIABLE, action.c_str(), 1);
    ::setenv(INSTANCE_VARIABLE, instance.c_str(), 1);
    const std::string output = Vorsk::Testing::CommandOutput(
        "setpriv --reuid=" + uid + " --regid=" + gid + " --clear-groups '" + self +
        "' --gtest_filter=SearchAsAccount.Child 2>&1 | grep '^child: '");
    ::unsetenv(CHILD_VARIABLE);
    ::unsetenv(INSTANCE_VARIABLE);
    return output;
}

// The child's side: a search object connected to the instance, one action,
// its answers printed as "child: ..." lines.
TEST(SearchAsAccount, Child)
{
    const char* action = std::getenv(CHILD_VARIABLE);
    if (action == nullptr)
        GTEST_SKIP() << "run by the end-to-end tests under a test account";
    const std::string instance = std::getenv(INSTANCE_VARIABLE);
    Ref<ISearch2> search = CreateSearch2();
    const HRESULT connected = search->Connect(Text(u"localhost"), Text(Platform::WidenUtf8(instance)), VARIANT_FALSE,
                                              Text(u""));
    std::printf("child: connect %s\n", Hex(connected).c_str());
    if (std::string(action) == "caniquery") {
        VARIANT_BOOL can = VARIANT_TRUE;
        const HRESULT asked = search->get_CanIQuery(&can);
        std::printf("child: caniquery %s %d\n", Hex(asked).c_str(), can);
    }
    std::fflush(stdout);
}

class SearchEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        m_Instance = std::make_unique<StandaloneInstance>();
        ASSERT_TRUE(m_Instance->Start());
        ASSERT_TRUE(m_Instance->WaitForSetupPipe()) << m_Instance->Errors();
        ASSERT_EQ(m_Instance->SetUp(), "no error") << m_Instance->Errors();
    }
    void TearDown() override
    {
        if (m_Instance)
            m_Instance->Kill();
    }

    // Sets a value of the instance's Global section (code 5).
    std::string SetGlobal(const std::u16string& name, const std::u16string& value)
    {
        Tolvan::RequestChangeConfig request;
        Tolvan::RequestChangeConfig::ChangeConfig change;
        change.Action(Tolvan::RequestChangeConfig::SetValue);
        change.Path(u"/Kyto/Global");
        change.Name(name);
        change.Value(value);
        request.AddChange(change);
        return m_Instance->Change(request);
    }

    Ref<ISearch2> Connected()
    {
        Ref<ISearch2> search = CreateSearch2();
        EXPECT_EQ(search->Connect(Text(u"localhost"), Text(Platform::WidenUtf8(m_Instance->Instance())), VARIANT_FALSE,
                                  Text(u"")),
                  S_OK);
        return search;
    }

    std::unique_ptr<StandaloneInstance> m_Instance;
};

TEST_F(SearchEndToEnd, ConnectsAndAsksWhetherItMayQuery)
{
    Ref<ISearch2> search = Connected();
    VARIANT_BOOL can = VARIANT_FALSE;
    EXPECT_EQ(search->get_CanIQuery(&can), S_OK);
    EXPECT_EQ(can, VARIANT_TRUE);
    VARIANT_BOOL alive = VARIANT_FALSE;
    EXPECT_EQ(search->Ping(&alive), S_OK);
    EXPECT_EQ(alive, VARIANT_TRUE);

    // An instance name that does not run.
    Ref<ISearch2> nowhere = CreateSearch2();
    ClearErrorInfo();
    EXPECT_EQ(nowhere->Connect(Text(u"localhost"), Text(u"nowhere"), VARIANT_FALSE, Text(u"")), E_FAIL);
    const ErrorRecord record = TakeErrorInfo();
    EXPECT_EQ(record.description.substr(0, 65), u"Cannot connect to the server localhost and instance nowhere.  Err");

    // Queries disabled: an administrator still may, any other account not
    // (a refused check is the answer false, not an error).
    ASSERT_EQ(SetGlobal(u"QueriesDisabled", u"true"), "no error");
    EXPECT_EQ(search->get_CanIQuery(&can), S_OK);
    EXPECT_EQ(can, VARIANT_TRUE);
    if (!Vorsk::Testing::SystemAccounts::Available() || std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "other accounts need root, useradd and setpriv";
    Vorsk::Testing::SystemAccounts accounts;
    accounts.AddUser("kyt-srch-b");
    EXPECT_EQ(RunAs("kyt-srch-b", "caniquery", m_Instance->Instance()),
              "child: connect 00000000\nchild: caniquery 00000000 0\n");
    ASSERT_EQ(SetGlobal(u"QueriesDisabled", u"false"), "no error");
    EXPECT_EQ(RunAs("kyt-srch-b", "caniquery", m_Instance->Instance()),
              "child: connect 00000000\nchild: caniquery 00000000 -1\n");
}

} // namespace EndToEnd
} // namespace KytoSearch::Testing
