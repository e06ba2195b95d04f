// The root's instance-wide settings against the fake instance: dedicated
// properties and the by-name accessors, the running state, the support
// site's password and the two account lists.

#include "AdminTestSupport.h"
#include "FakeInstance.h"
#include "InstanceTestAccounts.h"

#include "COMAdmin.h"

#include <KytoAdmin/KytoAdminModule.h>

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/InstanceMessages.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;

// Starts a test with a fresh fake and an unconnected root, and adds views into the root: the
// entries waiting to be applied and the by-name getter. No test here applies them, so what a put
// did is read from the pending entries and the Global section.
class RootSettings : public ::testing::Test {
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
        m_Fake.ClearRequests();
    }
    COMAdmin& Root() const { return *static_cast<COMAdmin*>(m_Admin.Get()); }
    const std::vector<Tolvan::RequestChangeConfig::ChangeConfig>& Changes() const
    {
        // Read afresh with each call; an index into it follows the order in which the puts were
        // made.
        return Root().PendingChanges()->GetChanges();
    }
    // For tests that care about the code alone. The variant is initialised first, so clearing it
    // is right on failure as well.
    HRESULT GetAdvanced(const char16_t* name)
    {
        VARIANT value;
        VariantInit(&value);
        const HRESULT result = m_Admin->GetAdvancedProperty(Text(name), &value);
        VariantClear(&value);
        return result;
    }

    FakeInstance m_Fake;
    Vorsk::SmartPtr<IAdmin> m_Admin;
};

TEST_F(RootSettings, ReservedNamesAreRefusedOnceTheirPropertyRan)
{
    Connect();
    // The order matters: the by-name getter works until the dedicated property has run once on
    // this root, and is refused from then on, for reading and for writing.
    EXPECT_EQ(GetAdvanced(u"QueriesDisabled"), S_OK);
    VARIANT_BOOL flag = VARIANT_TRUE;
    ASSERT_EQ(m_Admin->get_QueriesDisabled(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(GetAdvanced(u"QueriesDisabled"), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Use the property QueriesDisabled on the object instead.");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = VARIANT_TRUE;
    EXPECT_EQ(m_Admin->SetAdvancedProperty(Text(u"QueriesDisabled"), value), E_FAIL);
    // Names compare exactly.
    EXPECT_EQ(GetAdvanced(u"queriesdisabled"), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    EXPECT_EQ(TakeErrorInfo().description, u"The property queriesdisabled does not exist.");

    // The state and the account lists never reserve their names.
    std::int32_t state = 0;
    // The two results are left unchecked because what counts is that the calls ran. put_State
    // works on the value ReadOnly, which is why that name is tried below.
    m_Admin->get_State(&state);
    m_Admin->put_State(1);
    BSTR accounts = nullptr;
    ASSERT_EQ(m_Admin->get_Administrators(&accounts), S_OK);
    SysFreeString(accounts);
    ASSERT_EQ(m_Admin->get_Impersonators(&accounts), S_OK);
    SysFreeString(accounts);
    BSTR password = nullptr;
    ASSERT_EQ(m_Admin->get_SupportSitePassword(&password), S_OK);
    SysFreeString(password);
    for (const char16_t* name : {u"ReadOnly", u"Administrators", u"Impersonators", u"SupportSitePassword"})
        EXPECT_EQ(GetAdvanced(name), S_OK) << Utf8(name);
    // Each dedicated property reserves its own name, the put as the get.
    ASSERT_EQ(m_Admin->put_LogFilesPath(Text(u"/srv/logs")), S_OK);
    EXPECT_EQ(GetAdvanced(u"LogFilesPath"), E_FAIL);
    // The password differs from the other dedicated properties tried here: its getter above left
    // the name open, and its put closes it.
    ASSERT_EQ(m_Admin->put_SupportSitePassword(Text(u"secret")), S_OK);
    EXPECT_EQ(GetAdvanced(u"SupportSitePassword"), E_FAIL);

    // A default is never refused: code 4 with Global's definitions path.
    m_Fake.ClearRequests();
    // The name is reserved by now, yet its default can still be asked for. It arrives as the text
    // false, not as a VT_BOOL, and replaces the boolean left in the variant.
    ASSERT_EQ(m_Admin->GetAdvancedPropertyDefault(Text(u"QueriesDisabled"), &value), S_OK);
    EXPECT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(Take(value.bstrVal), u"false");
    ASSERT_TRUE(m_Fake.WaitForRequests(1));
    EXPECT_EQ(m_Fake.Requests()[0].code, 4u);
    EXPECT_EQ(m_Fake.Requests()[0].Record<Tolvan::RequestRetrieveDefaultsAndInstances>().GetSection(),
              Root().GlobalSection()->DefaultPath());
}

TEST_F(RootSettings, DedicatedPropertiesReadAndRecord)
{
    Connect();
    ASSERT_EQ(m_Admin->put_CrawlingPaused(VARIANT_TRUE), S_OK);
    ASSERT_EQ(m_Admin->put_IndexFilesPath(Text(u"/srv/index")), S_OK);
    ASSERT_EQ(m_Admin->put_MAPIProfileName(Text(u"Outlook")), S_OK);
    ASSERT_EQ(m_Admin->put_SupportSiteUser(Text(u"helper")), S_OK);
    // Four puts give four entries in call order. The getters below already see the new values
    // although nothing has been applied.
    ASSERT_EQ(Changes().size(), 4u);
    EXPECT_EQ(Changes()[0].Name(), u"CrawlingPaused");
    EXPECT_EQ(Changes()[0].Value(), u"true");
    EXPECT_EQ(Changes()[3].Path(), u"/Kyto/Global/");
    VARIANT_BOOL flag = VARIANT_FALSE;
    ASSERT_EQ(m_Admin->get_CrawlingPaused(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    for (const auto& [get, expected] : std::vector<std::pair<HRESULT (IAdmin::*)(BSTR*), const char16_t*>>{
             {&IAdmin::get_IndexFilesPath, u"/srv/index"},
             {&IAdmin::get_MAPIProfileName, u"Outlook"},
             {&IAdmin::get_SupportSiteUser, u"helper"}}) {
        BSTR text = nullptr;
        ASSERT_EQ(((*m_Admin).*get)(&text), S_OK);
        EXPECT_EQ(Take(text), expected);
    }
    // Not connected: nothing but the code.
    m_Admin->Disconnect();
    BSTR text = nullptr;
    ClearErrorInfo();
    // Losing the connection closes the settings, although values were read and changed before.
    EXPECT_EQ(m_Admin->get_LogFilesPath(&text), KYTOADMIN_E_NOT_CONNECTED);
    EXPECT_EQ(m_Admin->put_QueriesDisabled(VARIANT_TRUE), KYTOADMIN_E_NOT_CONNECTED);
    EXPECT_EQ(GetAdvanced(u"MaximumResults"), KYTOADMIN_E_NOT_CONNECTED);
    EXPECT_FALSE(TakeErrorInfo().present);
}

TEST_F(RootSettings, TheStateIsAskedAndSet)
{
    Connect();
    // The instance's answer, preset 4.
    std::int32_t state = -1;
    ASSERT_EQ(m_Admin->get_State(&state), S_OK);
    EXPECT_EQ(state, 4);
    Tolvan::ResultGetState readOnly;
    readOnly.State(Tolvan::ResultGetState::ReadOnly);
    m_Fake.AnswerOnce(InstanceMessages::GetStates, FakeInstance::Result(readOnly));
    // The state is asked for at each read, not remembered: three reads give 4, then 2, then the
    // error.
    ASSERT_EQ(m_Admin->get_State(&state), S_OK);
    EXPECT_EQ(state, 2);
    m_Fake.AnswerOnce(InstanceMessages::GetStates, FakeInstance::Error(u"Not now.", 0x80040216));
    // The code in the answer is dropped for E_FAIL; its text is kept.
    EXPECT_EQ(m_Admin->get_State(&state), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Not now.");
    EXPECT_EQ(m_Admin->get_State(nullptr), E_POINTER);

    // Setting takes fewer values than reading gives: 2 writes true to ReadOnly and 1 writes false,
    // while 0 and 3 are refused before an entry is made.
    EXPECT_EQ(m_Admin->put_State(3), E_INVALIDARG);
    EXPECT_EQ(m_Admin->put_State(0), E_INVALIDARG);
    EXPECT_TRUE(Changes().empty());
    ASSERT_EQ(m_Admin->put_State(2), S_OK);
    // The same state set twice gives two entries, since put_State does not skip a value that is
    // already stored. The account lists do.
    ASSERT_EQ(m_Admin->put_State(2), S_OK);
    ASSERT_EQ(Changes().size(), 2u);
    for (const auto& entry : Changes()) {
        EXPECT_EQ(entry.Action(), Tolvan::RequestChangeConfig::SetValue);
        EXPECT_EQ(entry.Name(), u"ReadOnly");
        EXPECT_EQ(entry.Path(), u"/Kyto/Global/");
        EXPECT_EQ(entry.Value(), u"true");
    }
    ASSERT_EQ(m_Admin->put_State(1), S_OK);
    EXPECT_EQ(Changes().back().Value(), u"false");
    // Without the value: message 17.
    Root().GlobalSection()->RemoveValue(u"ReadOnly");
    EXPECT_EQ(m_Admin->put_State(1), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    EXPECT_EQ(TakeErrorInfo().description, u"The property ReadOnly does not exist.");
}

TEST(RootSettingsSetup, TheStateOfAServiceWaitingForSetupIsZero)
{
    // Serves the setup pipe alone, under its own name. The fixture would bring a second, running
    // instance, so this is a plain test and releases its root by hand.
    FakeInstance service(FakeInstance::Options::Serving("Waiting", false, true));
    IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(Admin::uuid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IAdmin* admin = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IAdmin::uuid, reinterpret_cast<void**>(&admin)), S_OK);
    factory->Release();
    ASSERT_EQ(admin->Connect(Text(u"localhost"), Text(u"Waiting"), VARIANT_FALSE, Text(u"")), S_OK);
    std::int32_t state = -1;
    EXPECT_EQ(admin->get_State(&state), S_OK);
    // Zero is the root's own answer while there is no instance to ask, as the empty request count
    // shows.
    EXPECT_EQ(state, 0);
    EXPECT_EQ(service.RequestCount(), 0u);
    admin->Release();
}

TEST_F(RootSettings, TheSupportSitePasswordComesBackInTheClear)
{
    // The stored value must be in place before connecting, because that is when the root fetches
    // the Global section.
    m_Fake.WithConfig([](VorskConfig::XMLConfig& config) {
        *config.GetSection(u"/Kyto/Global")->GetValue(u"SupportSitePassword") =
            Tolvan::ConfigHelpers::StringToEncryptedString(u"s3cret");
    });
    Connect();
    BSTR password = nullptr;
    // The getter recognises the encrypted form and undoes it; a text without that form comes back
    // untouched.
    ASSERT_EQ(m_Admin->get_SupportSitePassword(&password), S_OK);
    EXPECT_EQ(Take(password), u"s3cret");
    // Any other text as it is stored.
    *Root().GlobalSection()->GetValue(u"SupportSitePassword") = std::u16string(u"plain");
    ASSERT_EQ(m_Admin->get_SupportSitePassword(&password), S_OK);
    EXPECT_EQ(Take(password), u"plain");
    EXPECT_EQ(m_Admin->get_SupportSitePassword(nullptr), E_POINTER);
    // Written as given: the instance scrambles it.
    ASSERT_EQ(m_Admin->put_SupportSitePassword(Text(u"new one")), S_OK);
    ASSERT_EQ(Changes().size(), 1u);
    EXPECT_EQ(Changes()[0].Value(), u"new one");
}

TEST_F(RootSettings, AccountListsAreStoredAsIdentifiers)
{
    // Declared first so that the names below resolve to the test's accounts throughout.
    Tolvan::Testing::TestAccountFiles accounts;
    Connect();
    ASSERT_EQ(m_Admin->put_Administrators(Text(u"jdoe;staff")), S_OK) << Utf8(TakeErrorInfo().description);
    ASSERT_EQ(Changes().size(), 1u);
    EXPECT_EQ(Changes()[0].Name(), u"Administrators");
    const std::u16string stored = Changes()[0].Value();
    // The identifiers follow the well-known scheme for Unix accounts: S-1-22-1 plus the user
    // number, S-1-22-2 plus the group number. So jdoe is user 1000 and staff is group 1500.
    // Searching the text leaves order and separators open.
    EXPECT_NE(stored.find(u"S-1-22-1-1000"), std::u16string::npos) << Utf8(stored);
    EXPECT_NE(stored.find(u"S-1-22-2-1500"), std::u16string::npos) << Utf8(stored);
    EXPECT_EQ(Root().GlobalSection()->GetConstValue(u"Administrators")->WSValue(), stored);
    // What the getter shows, written back, records nothing.
    BSTR shown = nullptr;
    ASSERT_EQ(m_Admin->get_Administrators(&shown), S_OK);
    const std::u16string display = Take(shown);
    EXPECT_NE(display.find(u"jdoe"), std::u16string::npos) << Utf8(display);
    // The names shown stand for the identifiers already stored, so the put adds no entry and
    // leaves the section as it was; the count stays 1.
    ASSERT_EQ(m_Admin->put_Administrators(Text(display)), S_OK) << Utf8(TakeErrorInfo().description);
    EXPECT_EQ(Changes().size(), 1u);
    EXPECT_EQ(Root().GlobalSection()->GetConstValue(u"Administrators")->WSValue(), stored);
    // An unknown account: refused with its text, the identifiers kept.
    ClearErrorInfo();
    // One unknown name refuses the whole list: jdoe alone would resolve, but nothing of it is
    // stored.
    EXPECT_EQ(m_Admin->put_Administrators(Text(u"jdoe;nobody-here")), E_INVALIDARG);
    const ErrorRecord record = TakeErrorInfo();
    EXPECT_NE(record.description.find(u"nobody-here"), std::u16string::npos) << Utf8(record.description);
    EXPECT_EQ(Root().GlobalSection()->GetConstValue(u"Administrators")->WSValue(), stored);
    EXPECT_EQ(Changes().size(), 1u);
    // Two backslashes do not make a domain and a name, so this is refused as well, and the list
    // keeps its empty value.
    EXPECT_EQ(m_Admin->put_Impersonators(Text(u"a\\b\\c")), E_INVALIDARG);
    EXPECT_EQ(Root().GlobalSection()->GetConstValue(u"Impersonators")->WSValue(), u"");
    EXPECT_EQ(m_Admin->put_Impersonators(nullptr), E_POINTER);
    EXPECT_EQ(Changes().size(), 1u);
    // The two lists are separate values, so this adds a second entry.
    ASSERT_EQ(m_Admin->put_Impersonators(Text(u"admin")), S_OK);
    EXPECT_EQ(Changes().size(), 2u);
}

} // namespace
} // namespace KytoAdmin::Testing
