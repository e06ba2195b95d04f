// The root's forwarded commands and queries against the fake instance:
// the code and record each sends, how each reports an error answer, the
// fixed numbers, the URI's initial rank, mail profiles, the service
// account's cache and a compaction that runs without the root's lock.

#include "AdminTestSupport.h"
#include "FakeInstance.h"

#include "COMAdmin.h"

#include <KytoAdmin/KytoAdminModule.h>

#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <VorskNetworkHelper/VorskURI.h>

#include <VorskCore/VorskUtilities.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;

// Gives a test a new fake instance and a new, still unconnected root, so that it can prepare
// answers first and connect when it wants to. The fake is declared before the root on purpose:
// members are destroyed in reverse order, so the root is released while the fake can still serve
// its pipe.
class RootRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        IClassFactory* factory = nullptr;
        ASSERT_EQ(DllGetClassObject(Admin::uuid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        IAdmin* admin = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, IAdmin::uuid, reinterpret_cast<void**>(&admin)), S_OK);
        factory->Release();
        m_Admin = Vorsk::SmartPtr<IAdmin>(admin, false);
        ClearErrorInfo();
    }
    void Connect()
    {
        ASSERT_EQ(m_Admin->Connect(Text(u"localhost"), Text(Platform::WidenUtf8(m_Fake.Name())), VARIANT_FALSE,
                                   Text(u"")),
                  S_OK);
        // Connecting itself sends requests, so they are dropped here and a test counts from zero.
        // Prepared answers stay, which lets a test set them before it connects.
        m_Fake.ClearRequests();
    }
    COMAdmin& Root() const { return *static_cast<COMAdmin*>(m_Admin.Get()); }

    FakeInstance m_Fake;
    Vorsk::SmartPtr<IAdmin> m_Admin;
};

struct CommandCase {
    const char* name;
    std::function<HRESULT(IAdmin&)> call;
    std::uint32_t code;
    // What an error answer with a text and code 0, and one without a text,
    // give.
    HRESULT withTextNoCode;
    HRESULT withoutText;
};

// The two result columns separate the families. Codes 28, 30 and 31 turn an error with a text but
// no code into E_UNEXPECTED and let one without a text pass as S_OK; the other commands give
// E_FAIL for both.
std::vector<CommandCase> Commands()
{
    return {
        {"RefreshLinksRanking", [](IAdmin& a) { return a.RefreshLinksRanking(); }, 18, E_FAIL, E_FAIL},
        {"CommitCurrentTransaction", [](IAdmin& a) { return a.CommitCurrentTransaction(); }, 16, E_FAIL, E_FAIL},
        {"ShrinkIndexes", [](IAdmin& a) { return a.ShrinkIndexes(); }, 19, E_FAIL, E_FAIL},
        {"CancelShrinkIndexes", [](IAdmin& a) { return a.CancelShrinkIndexes(); }, 20, E_FAIL, E_FAIL},
        {"FlushAllDocuments", [](IAdmin& a) { return a.FlushAllDocuments(); }, 21, E_FAIL, E_FAIL},
        {"Shutdown", [](IAdmin& a) { return a.Shutdown(); }, 22, E_FAIL, E_FAIL},
        {"UpdateFileSecurityCache", [](IAdmin& a) { return a.UpdateFileSecurityCache(); }, 23, E_FAIL, E_FAIL},
        {"TestMailAlert", [](IAdmin& a) { return a.TestMailAlert(); }, 28, E_UNEXPECTED, S_OK},
        {"RefreshCustomConverter", [](IAdmin& a) { return a.RefreshCustomConverter(Text(u"Pdf")); }, 30, E_UNEXPECTED,
         S_OK},
        {"RefreshPostConversion", [](IAdmin& a) { return a.RefreshPostConversion(); }, 31, E_UNEXPECTED, S_OK},
        {"UpdateURIInitialValue", [](IAdmin& a) { return a.UpdateURIInitialValue(Text(u"http://h/a"), 0.75f); }, 17,
         E_FAIL, E_FAIL},
    };
}

TEST_F(RootRequests, EachCommandSendsItsCodeAndReportsItsAnswer)
{
    Connect();
    for (const CommandCase& c : Commands()) {
        SCOPED_TRACE(c.name);
        // A round makes four calls: one with the fake's usual answer and three with a single
        // prepared error. AnswerOnce is used up by the next call, so no error leaks into the
        // following step.
        m_Fake.ClearRequests();
        ASSERT_EQ(c.call(*m_Admin), S_OK);
        ASSERT_TRUE(m_Fake.WaitForRequests(1));
        const auto request = m_Fake.Requests()[0];
        EXPECT_EQ(request.code, c.code);
        EXPECT_TRUE(request.decoded);
        // An error with a text and its own code.
        m_Fake.AnswerOnce(c.code, FakeInstance::Error(u"refused", static_cast<std::int32_t>(0x80040216)));
        const HRESULT own = c.call(*m_Admin);
        // These four pass the instance's own code on; the rest flatten it. With 0x80040216 in the
        // answer, code 17 returns 0x80040216 while code 18 returns E_FAIL, and both keep the text.
        const bool ownCode = c.code == 17 || c.code == 28 || c.code == 30 || c.code == 31;
        EXPECT_EQ(own, ownCode ? static_cast<HRESULT>(0x80040216) : E_FAIL);
        EXPECT_EQ(TakeErrorInfo().description, u"refused");
        m_Fake.AnswerOnce(c.code, FakeInstance::Error(u"refused"));
        EXPECT_EQ(c.call(*m_Admin), c.withTextNoCode);
        EXPECT_EQ(TakeErrorInfo().description, u"refused");
        m_Fake.AnswerOnce(c.code, FakeInstance::Error(u""));
        EXPECT_EQ(c.call(*m_Admin), c.withoutText);
        if (c.withoutText == E_FAIL) {
            EXPECT_EQ(TakeErrorInfo().description, Vorsk::GetLastErrorMessage(E_FAIL));
        }
    }
    // The records of the two commands that carry one.
    m_Fake.ClearRequests();
    ASSERT_EQ(m_Admin->RefreshCustomConverter(Text(u"Pdf")), S_OK);
    // A null name is accepted and travels as an empty one, whereas a null URI is refused with
    // E_POINTER.
    ASSERT_EQ(m_Admin->RefreshCustomConverter(nullptr), S_OK);
    ASSERT_EQ(m_Admin->UpdateURIInitialValue(Text(u"HTTP://Host/Path"), 0.75f), S_OK);
    ASSERT_TRUE(m_Fake.WaitForRequests(3));
    const auto requests = m_Fake.Requests();
    EXPECT_EQ(requests[0].Record<Tolvan::RequestRefreshCustomConverter>().Name(), u"Pdf");
    EXPECT_EQ(requests[1].Record<Tolvan::RequestRefreshCustomConverter>().Name(), u"");
    // The URI is parsed as a check but sent as it was typed: the capitals in scheme and host
    // arrive unchanged.
    const auto& update = requests[2].Record<Tolvan::RequestUpdateURIInitialValue>();
    EXPECT_EQ(update.URI(), u"HTTP://Host/Path");
    EXPECT_FLOAT_EQ(update.InitialValue(), 0.75f);
}

TEST_F(RootRequests, WithoutAConnectionOrWithABrokenOne)
{
    for (const CommandCase& c : Commands()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(*m_Admin), KYTOADMIN_E_NOT_CONNECTED);
    }
    BSTR text = nullptr;
    std::int32_t number = 0;
    EXPECT_EQ(m_Admin->get_Version(&text), KYTOADMIN_E_NOT_CONNECTED);
    EXPECT_EQ(m_Admin->get_BuildNumber(&number), KYTOADMIN_E_NOT_CONNECTED);
    EXPECT_EQ(m_Admin->get_ServiceUser(&text), KYTOADMIN_E_NOT_CONNECTED);
    EXPECT_FALSE(TakeErrorInfo().present);
    Connect();
    // The root is not told that its pipe is gone, so the failure shows when a command is sent. The
    // code stays KYTOADMIN_E_PIPE_FAILED from the first command to the last: a failed send does
    // not turn the root into an unconnected one.
    m_Fake.Stop();
    for (const CommandCase& c : Commands()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(*m_Admin), KYTOADMIN_E_PIPE_FAILED);
        EXPECT_NE(TakeErrorInfo().description, u"");
    }
}

TEST_F(RootRequests, VersionAndBuildNumberAskNothing)
{
    Connect();
    BSTR version = nullptr;
    // Both numbers are fixed in the root and cost no request, yet they need a connection: the test
    // above gets KYTOADMIN_E_NOT_CONNECTED for them.
    ASSERT_EQ(m_Admin->get_Version(&version), S_OK);
    EXPECT_EQ(Take(version), u"3.50");
    std::int32_t build = 0;
    ASSERT_EQ(m_Admin->get_BuildNumber(&build), S_OK);
    EXPECT_EQ(build, 1016);
    EXPECT_EQ(m_Admin->get_Version(nullptr), E_POINTER);
    EXPECT_EQ(m_Admin->get_BuildNumber(nullptr), E_POINTER);
    EXPECT_EQ(m_Fake.RequestCount(), 0u);
}

TEST_F(RootRequests, TheInitialValueOfAURIIsChecked)
{
    Connect();
    EXPECT_EQ(m_Admin->UpdateURIInitialValue(Text(u"http://h/a"), -0.5f), KYTOADMIN_E_INVALID_INITIAL_VALUE);
    // NaN needs care of its own, since a comparison such as value < 0 is false for it and would
    // let it through.
    EXPECT_EQ(m_Admin->UpdateURIInitialValue(Text(u"http://h/a"), std::nanf("")), KYTOADMIN_E_INVALID_INITIAL_VALUE);
    EXPECT_FALSE(TakeErrorInfo().present);
    EXPECT_EQ(m_Admin->UpdateURIInitialValue(nullptr, 1.0f), E_POINTER);
    EXPECT_EQ(m_Admin->UpdateURIInitialValue(Text(u"http://h:port/"), 1.0f), KYTOADMIN_E_INVALID_ADDRESS);
    std::u16string parser;
    // The expected text is taken from the parser itself, so the test does not depend on its
    // wording.
    try {
        VorskNetwork::URI(std::u16string(u"http://h:port/"), false, true);
    } catch (const Vorsk::BaseException& error) {
        parser = error.What();
    }
    EXPECT_NE(parser, u"");
    EXPECT_EQ(TakeErrorInfo().description, parser);
    EXPECT_EQ(m_Fake.RequestCount(), 0u);
    // Zero is still allowed. Its request is the first one to reach the instance, as the refusals
    // above sent nothing.
    ASSERT_EQ(m_Admin->UpdateURIInitialValue(Text(u"http://h/a"), 0.0f), S_OK);
    EXPECT_EQ(m_Fake.RequestCount(17), 1u);
}

TEST_F(RootRequests, MailProfiles)
{
    Connect();
    SAFEARRAY* profiles = nullptr;
    ASSERT_EQ(m_Admin->get_MAPIProfiles(&profiles), S_OK);
    ASSERT_NE(profiles, nullptr);
    // An empty list is a real array with bounds 0 and -1, not a null pointer: -1 - 0 + 1 gives no
    // elements. Both variables start with other values, so the bounds must have been written.
    std::int32_t lower = -1;
    std::int32_t upper = 0;
    EXPECT_EQ(SafeArrayGetLBound(profiles, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(profiles, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, -1);
    SafeArrayDestroy(profiles);

    Tolvan::ResultMAPIInfo answer;
    answer.SetProfiles({u"Work", u"Archive"});
    answer.SetDefaultProfile(u"Work");
    m_Fake.Answer(InstanceMessages::RequestMAPIInfo, FakeInstance::Result(answer));
    ASSERT_EQ(m_Admin->get_MAPIProfiles(&profiles), S_OK);
    std::vector<std::u16string> names;
    for (std::int32_t i = 0; i < 2; ++i) {
        VARIANT name;
        VariantInit(&name);
        ASSERT_EQ(SafeArrayGetElement(profiles, &i, &name), S_OK);
        EXPECT_EQ(name.vt, VT_BSTR);
        names.push_back(Take(name.bstrVal));
    }
    SafeArrayDestroy(profiles);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Work", u"Archive"}));
    BSTR profile = nullptr;
    ASSERT_EQ(m_Admin->get_DefaultMAPIProfile(&profile), S_OK);
    EXPECT_EQ(Take(profile), u"Work");
    const auto requests = m_Fake.Requests(InstanceMessages::RequestMAPIInfo);
    // Two reads of the list and one of the default make three requests: nothing is cached, unlike
    // the service account. The list asks with 4 and the default with 8, although the prepared
    // answer holds both.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Record<Tolvan::RequestMAPIInfo>().GetRequestedInformation(), 4u);
    EXPECT_EQ(requests[1].Record<Tolvan::RequestMAPIInfo>().GetRequestedInformation(), 4u);
    EXPECT_EQ(requests[2].Record<Tolvan::RequestMAPIInfo>().GetRequestedInformation(), 8u);
    m_Fake.AnswerOnce(InstanceMessages::RequestMAPIInfo, FakeInstance::Error(u"no mail"));
    EXPECT_EQ(m_Admin->get_MAPIProfiles(&profiles), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"no mail");
}

TEST_F(RootRequests, TheServiceAccountIsAskedOnce)
{
    Tolvan::ResultRetrieveDomainUser account;
    account.SetDomain(u"host");
    account.SetUser(u"kyto");
    account.SetRunningUnderLSA(true);
    m_Fake.Answer(InstanceMessages::RetrieveServiceDomainUser, FakeInstance::Result(account));
    Connect();
    BSTR text = nullptr;
    ASSERT_EQ(m_Admin->get_ServiceUser(&text), S_OK);
    EXPECT_EQ(Take(text), u"kyto");
    ASSERT_EQ(m_Admin->get_ServiceDomain(&text), S_OK);
    EXPECT_EQ(Take(text), u"host");
    VARIANT_BOOL system = VARIANT_FALSE;
    ASSERT_EQ(m_Admin->get_ServiceRunningUnderLSA(&system), S_OK);
    EXPECT_EQ(system, VARIANT_TRUE);
    // Three properties, one request: the first read stores user, domain and the flag together.
    EXPECT_EQ(m_Fake.RequestCount(27), 1u);
    // From the cache even without a connection.
    m_Admin->Disconnect();
    ASSERT_EQ(m_Admin->get_ServiceUser(&text), S_OK);
    EXPECT_EQ(Take(text), u"kyto");
    EXPECT_EQ(m_Admin->get_ServiceUser(nullptr), E_POINTER);
    // A discard empties it.
    Connect();
    // A discard needs a connection, so the root is connected again first. That clears the recorded
    // requests, and the single request counted below is the one the emptied cache caused.
    ASSERT_EQ(m_Admin->DiscardChanges(), S_OK);
    ASSERT_EQ(m_Admin->get_ServiceRunningUnderLSA(&system), S_OK);
    EXPECT_EQ(m_Fake.RequestCount(27), 1u);
    m_Fake.ClearRequests();
    ASSERT_EQ(m_Admin->DiscardChanges(), S_OK);
    m_Fake.AnswerOnce(InstanceMessages::RetrieveServiceDomainUser, FakeInstance::Error(u""));
    // A failed query leaves the cache empty: the next read asks again and succeeds, which makes
    // the count 2.
    EXPECT_EQ(m_Admin->get_ServiceDomain(&text), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, Vorsk::GetLastErrorMessage(E_FAIL));
    ASSERT_EQ(m_Admin->get_ServiceDomain(&text), S_OK);
    EXPECT_EQ(Take(text), u"host");
    EXPECT_EQ(m_Fake.RequestCount(27), 2u);
}

// A compaction does not wait for the root's lock.
TEST_F(RootRequests, ACompactionRunsWithoutTheRootsLock)
{
    Connect();
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        // The lock must be held by another thread, because a recursive mutex would let the calling
        // thread in again and prove nothing.
        std::lock_guard<std::recursive_mutex> lock(Root().ObjectLock());
        held = true;
        while (!release)
            std::this_thread::yield();
    });
    // Without this wait ShrinkIndexes could finish before the lock is taken.
    while (!held)
        std::this_thread::yield();
    // If the call did take the lock, it would block here and the test would hang, since release is
    // set after it returns. EXPECT rather than ASSERT matters: an early return would destroy a
    // thread that is still joinable, which ends the process.
    EXPECT_EQ(m_Admin->ShrinkIndexes(), S_OK);
    release = true;
    holder.join();
    EXPECT_EQ(m_Fake.RequestCount(19), 1u);
}

} // namespace
} // namespace KytoAdmin::Testing
