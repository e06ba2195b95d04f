// The mail session: initialisation, logon, stores and profiles.

#include "MailTestSupport.h"

#include <VorskMAPI/VorskMessageStore.h>
#include <VorskMAPI/VorskSession.h>

#include <cstdlib>
#include <functional>

namespace VorskMAPISessionTests {

using namespace VorskMAPITesting;
using VorskMAPI::Session;

// A fixture whose test makes its own sessions (the platform is not
// initialised by the fixture).
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        profile = &world->AddProfile(u"Test", true);
        store = &world->AddStore(u"Mailbox");
        profile->stores.push_back(store);
    }

    Platform::HRESULT CodeOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const VorskMAPI::MAPICOMException& error) {
            return error.Error();
        }
        return Platform::S_OK;
    }

    Mail::ScopedWorld world;
    Mail::Profile* profile = nullptr;
    Mail::Store* store = nullptr;
};

TEST_F(SessionTest, MissingLibraryInitialisesNothing)
{
    const char* old = std::getenv("KYTO_MAPI_LIBRARY");
    const std::string kept = old != nullptr ? old : "";
    setenv("KYTO_MAPI_LIBRARY", "/nonexistent/libPlatformMAPI.so", 1);
    const Platform::HRESULT code = CodeOf([] { Session session(false); });
    if (kept.empty())
        unsetenv("KYTO_MAPI_LIBRARY");
    else
        setenv("KYTO_MAPI_LIBRARY", kept.c_str(), 1);
    EXPECT_EQ(code, Platform::E_FAIL);
    EXPECT_EQ(world->CallCount("MAPIInitialize"), 0u);
    EXPECT_EQ(world->CallCount("MAPIUninitialize"), 0u);
}

TEST_F(SessionTest, UnknownFlagsInitialiseAgainWithoutNoCoinit)
{
    world->Fail({"MAPIInitialize", Platform::MAPI_E_UNKNOWN_FLAGS, Platform::MAPI_NO_COINIT});
    { Session session(false); }
    { Session service(true); }
    EXPECT_EQ(world->Calls("MAPIInitialize"), (std::vector<std::uint32_t>{9, 1, 0x10009, 0x10001}));
    EXPECT_EQ(world->CallCount("MAPIUninitialize"), 2u);
    EXPECT_EQ(Mail::InitializeCount(), 0);
    // Any other refusal raises its code.
    world->Fail({"MAPIInitialize", Platform::MAPI_E_NO_ACCESS, 0, 1});
    EXPECT_EQ(CodeOf([] { Session session(false); }), Platform::MAPI_E_NO_ACCESS);
}

TEST_F(SessionTest, FailedLogonUninitialisesOnceAndNeverLogsOff)
{
    world->Fail({"MAPILogonEx", Platform::MAPI_E_LOGON_FAILED, 0, 1});
    {
        const VorskMAPI::SessionPtr session(new Session(false));
        EXPECT_EQ(CodeOf([&] { session->Logon(u"Test"); }), Platform::MAPI_E_LOGON_FAILED);
        // Operations other than the profile administration need a logon.
        EXPECT_EQ(CodeOf([&] { session->OpenAddressBook(); }), Platform::MAPI_E_INVALID_OBJECT);
        EXPECT_NO_THROW(session->OpenProfileAdmin());
    }
    EXPECT_EQ(world->CallCount("MAPIUninitialize"), 1u);
    EXPECT_EQ(world->CallCount("Logoff"), 0u);
    EXPECT_EQ(CodeOf([] { Session(false).Logon(u"Nobody"); }), Platform::MAPI_E_LOGON_FAILED);
}

TEST_F(SessionTest, FlagsSeenByTheProvider)
{
    store->Set(Platform::PR_RESOURCE_FLAGS, std::int64_t{Platform::STATUS_DEFAULT_STORE});
    {
        const VorskMAPI::SessionPtr session(new Session(false));
        session->Logon(u"Test");
        const VorskMAPI::MessageStorePtr opened = session->OpenDefaultMsgStore();
        std::u16string name;
        opened->GetName(name);
        EXPECT_EQ(name, u"Mailbox");
    }
    {
        const VorskMAPI::SessionPtr service(new Session(true));
        service->Logon(u"Test");
    }
    EXPECT_EQ(world->Calls("MAPILogonEx"), (std::vector<std::uint32_t>{0x80008032, 0x80018032}));
    EXPECT_EQ(world->Calls("OpenMsgStore"), std::vector<std::uint32_t>{0x91});
    EXPECT_EQ(world->CallCount("Logoff"), 2u);
}

TEST_F(SessionTest, StoresByNameByDefaultAndEightBitTables)
{
    store->Set(Platform::PR_DISPLAY_NAME_W, u"Caf\u00e9");
    Mail::Store& second = world->AddStore(u"Archive");
    second.Set(Platform::PR_RESOURCE_FLAGS, std::int64_t{Platform::STATUS_DEFAULT_STORE});
    profile->stores.push_back(&second);
    const VorskMAPI::SessionPtr session(new Session(false));
    session->Logon(u"Test");

    world->Fail({"GetMsgStoresTable", Platform::MAPI_E_BAD_CHARWIDTH, Platform::MAPI_UNICODE});
    std::vector<std::u16string> names;
    session->GetMsgStores(names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Caf\u00e9", u"Archive"}));
    VorskMAPI::EntryIDAndStringVector pairs;
    session->GetMsgStores(pairs);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1]->second, u"Archive");

    std::u16string name;
    session->OpenDefaultMsgStore()->GetName(name);
    EXPECT_EQ(name, u"Archive");
    session->OpenMsgStore(std::u16string(u"caf\u00e9"))->GetName(name);
    EXPECT_EQ(name, u"Caf\u00e9");
    EXPECT_EQ(CodeOf([&] { session->OpenMsgStore(std::u16string(u"Nowhere")); }), Platform::MAPI_E_NOT_FOUND);

    // Two byte strings that name one store.
    const VorskMAPI::EntryID longTerm(IdSize(store->EntryID()), IdBytes(store->EntryID()));
    const VorskMAPI::EntryID shortTerm(IdSize(store->ShortTermEntryID()), IdBytes(store->ShortTermEntryID()));
    EXPECT_TRUE(session->CompareEntryIDs(longTerm, shortTerm));
    const VorskMAPI::EntryID other(IdSize(second.EntryID()), IdBytes(second.EntryID()));
    EXPECT_FALSE(session->CompareEntryIDs(longTerm, other));
}

TEST_F(SessionTest, NoDefaultStoreAndEightBitProfileAdministration)
{
    const VorskMAPI::SessionPtr session(new Session(false));
    session->Logon(u"Test");
    EXPECT_EQ(CodeOf([&] { session->OpenDefaultMsgStore(); }), Platform::MAPI_E_NOT_FOUND);
    EXPECT_TRUE(session->OpenProfileAdmin().IsUnicode());
    world->Fail({"MAPIAdminProfiles", Platform::MAPI_E_BAD_CHARWIDTH, Platform::MAPI_UNICODE});
    const VorskMAPI::ProfileAdmin admin = session->OpenProfileAdmin();
    EXPECT_FALSE(admin.IsUnicode());
    std::u16string chosen;
    admin.GetDefaultProfile(chosen);
    EXPECT_EQ(chosen, u"Test");
    std::u16string profileName;
    session->OpenProfileSection().GetProfile(profileName);
    EXPECT_EQ(profileName, u"Test");
}

} // namespace VorskMAPISessionTests
