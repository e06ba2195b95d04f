// The root administration object against the fake instance serving the
// instance pipe and the first-time-setup pipe: connecting, first-time
// setup, applying and discarding the pending changes, and two threads on
// one root and its children.

#include "AdminTemplatesTestSupport.h"
#include "FakeInstance.h"

#include "COMAdmin.h"

#include <KytoAdmin/KytoAdminModule.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestChangeConfig.h>
#include <InstanceHelper/RequestFirstTimeSetup.h>

#include <VorskSoak.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;
using Tolvan::Testing::FakePipe;
using Tolvan::Testing::FakeReply;

// A root made as clients make it, through the module's class object.
Vorsk::SmartPtr<IAdmin> NewRoot()
{
    IClassFactory* factory = nullptr;
    // EXPECT is used because ASSERT returns without a value and so does not compile in a function
    // that returns one.
    EXPECT_EQ(DllGetClassObject(Admin::uuid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IAdmin* admin = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IAdmin::uuid, reinterpret_cast<void**>(&admin)), S_OK);
    factory->Release();
    // The reference from CreateInstance goes to the smart pointer, which must not add one of its
    // own: the tests count on the last release to end the root's session.
    return Vorsk::SmartPtr<IAdmin>(admin, false);
}

// The result borrows from the smart pointer and is good as long as that holds the root. It reaches
// what the interface does not offer, such as the pending entries, the kept collections and the
// Global section.
COMAdmin& Root(const Vorsk::SmartPtr<IAdmin>& admin)
{
    return *static_cast<COMAdmin*>(admin.Get());
}

HRESULT ConnectTo(IAdmin& admin, const std::string& instance, const char16_t* host = u"localhost")
{
    return admin.Connect(Text(host), Text(Platform::WidenUtf8(instance)), VARIANT_FALSE, Text(u""));
}

std::vector<std::uint32_t> Codes(const FakeInstance& fake)
{
    std::vector<std::uint32_t> codes;
    for (const auto& request : fake.Requests())
        codes.push_back(request.code);
    return codes;
}

// The codes one session sent, in its order (the fake serves each session on
// its own thread, so two sessions' requests interleave as they come).
std::vector<std::uint32_t> SessionCodes(const FakeInstance& fake, std::uint32_t session)
{
    std::vector<std::uint32_t> codes;
    for (const auto& request : fake.Requests())
        if (request.session == session)
            codes.push_back(request.code);
    return codes;
}

// Action, path and name are the same for the tests, so the value alone tells one entry from
// another.
Tolvan::RequestChangeConfig::ChangeConfig Entry(const std::u16string& value)
{
    Tolvan::RequestChangeConfig::ChangeConfig change;
    change.Action(Tolvan::RequestChangeConfig::SetValue);
    change.Path(u"/Kyto/Global/");
    change.Name(u"SupportSiteUser");
    change.Value(value);
    return change;
}

// A loaded collection the root keeps, over the fake's physical indexes.
Vorsk::SmartPtr<TestElements> KeepCollection(COMAdmin& root, COMAdmin::Child child, bool told)
{
    // Whichever slot is named, the collection is made over the physical indexes, as the tests look
    // at how the root treats a slot and not at its content. The root keeps the collection and the
    // caller gets a reference too, so a test can still ask it after the root has let it go.
    TestElements* created = nullptr;
    EXPECT_EQ(TestElements::CreateInstance(&created), S_OK);
    Vorsk::SmartPtr<TestElements> collection(created, false);
    EXPECT_EQ(CodeOf([&] {
                  collection->Load(root.RootSection()->GetSection(u"PhysicalIndexes"), false, u"PhysicalIndex", &root,
                                   root.Connection(), root.PendingChanges());
              }),
              S_OK);
    root.KeepChild(child, RootCollection::Of<ITestElements>(collection.Get(), told));
    return collection;
}

void AddIndexes(FakeInstance& fake)
{
    fake.WithConfig([](VorskConfig::XMLConfig& config) {
        // Leaves one index, id 1, named Main. If 1 is missing, making 2 brings it along; 2 is then
        // removed with whatever else was there. The tests call this before connecting, so that the
        // root reads this state.
        const SectionPtr container = config.GetSection(u"/Kyto/PhysicalIndexes");
        // The first one made brings the definitions' default instance "1".
        if (!container->SectionExists(u"1"))
            container->CreateSection(u"2", u"PhysicalIndex");
        // The ids are collected first because the sections are removed while the loop runs.
        std::vector<std::u16string> ids;
        container->EnumSections(ids, u"PhysicalIndex");
        for (const std::u16string& id : ids)
            if (id != u"1")
                container->RemoveSection(id);
        *container->GetSection(u"1")->GetValue(u"Name") = std::u16string(u"Main");
    });
}

// Clears what an earlier test may have left in the hook log and the error record. The tests make
// their own fake and root, the fake first, so that the root is released before the fake goes.
class RootObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        TakeHooks();
        ClearErrorInfo();
    }
};

TEST_F(RootObject, ConnectChecksItsArgumentsInOrder)
{
    FakeInstance fake;
    const auto admin = NewRoot();
    struct ConnectCase {
        const char* name;
        const char16_t* host;
        const char16_t* instance;
        VARIANT_BOOL impersonate;
        const char16_t* client;
        HRESULT code;
    };
    const std::u16string instance = Platform::WidenUtf8(fake.Name());
    // The cases pin down the order. The fourth has a bad host and an empty instance too, yet gives
    // E_INVALIDARG, so the missing client text is found first. The last has nothing wrong but
    // impersonation on the local machine, which is refused although the other arguments are good.
    const std::vector<ConnectCase> cases{
        {"null host", nullptr, instance.c_str(), VARIANT_FALSE, u"", E_POINTER},
        {"null instance", u"localhost", nullptr, VARIANT_FALSE, u"", E_POINTER},
        {"null client", u"localhost", instance.c_str(), VARIANT_FALSE, nullptr, E_POINTER},
        {"impersonation without a client text", u"bad host!", u"", VARIANT_TRUE, u"", E_INVALIDARG},
        {"bad host", u"bad host!", instance.c_str(), VARIANT_FALSE, u"", KYTOADMIN_E_INVALID_VALUE},
        {"empty instance", u"localhost", u"", VARIANT_FALSE, u"", KYTOADMIN_E_EMPTY_INSTANCE},
        {"impersonation on here", u"localhost", instance.c_str(), VARIANT_TRUE, u"me", KYTOADMIN_E_IMPERSONATION_UNSUITED},
    };
    for (const ConnectCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(admin->Connect(Text(c.host), Text(c.instance), c.impersonate, Text(c.client)), c.code);
        EXPECT_FALSE(TakeErrorInfo().present);
    }
    // No pipe was opened by any of them.
    EXPECT_TRUE(fake.Sessions().empty());
    ASSERT_EQ(ConnectTo(*admin, fake.Name()), S_OK);
    ASSERT_TRUE(fake.WaitForRequests(2));
    const auto requests = fake.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Record<Tolvan::RequestRetrieveConfigSection>().GetSection(), u"/");
    EXPECT_EQ(requests[1].Record<Tolvan::RequestRetrieveConfigSection>().GetSection(), u"/Kyto/Global");
    EXPECT_EQ(Root(admin).GlobalSection()->UniqueID(), u"Global");
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(admin->get_Configured(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(admin->get_Connected(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(admin->get_Connected(nullptr), E_POINTER);
    EXPECT_EQ(admin->get_Configured(nullptr), E_POINTER);
}

// Only the first-time-setup pipe: the root is connected but not
// configured until the setup gives the service its folders.
TEST_F(RootObject, FirstTimeSetupThroughTheSetupPipe)
{
    FakeInstance service(FakeInstance::Options::Serving("Waiting", false, true));
    // Filled from inside the answer below. It is declared before the root, so the root lets go of
    // the new instance before that is destroyed.
    std::unique_ptr<FakeInstance> instance;
    service.AnswerOnce(InstanceMessages::FirstTimeSetup,
                       FakeInstance::Error(u"The folder cannot be made.", static_cast<std::int32_t>(0x80040201)),
                       FakePipe::SETUP);
    // One-time answers are used up in the order given: the first setup gets the error with a code,
    // the second the one without, and later ones the lasting answer that succeeds.
    service.AnswerOnce(InstanceMessages::FirstTimeSetup, FakeInstance::Error(u"No code."), FakePipe::SETUP);
    service.Answer(
        InstanceMessages::FirstTimeSetup,
        [&](FakeReply& reply) {
            // The service starts the instance, then answers.
            instance = std::make_unique<FakeInstance>(FakeInstance::Options::Serving("Waiting"));
            // The instance must be up before this is sent, because the root turns to the
            // instance's pipe once the answer arrives.
            reply.Send(Tolvan::ResultDefaultCommand());
        },
        FakePipe::SETUP);
    const auto admin = NewRoot();
    ASSERT_EQ(ConnectTo(*admin, service.Name()), S_OK);
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(admin->get_Configured(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(admin->get_Connected(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    BSTR word = nullptr;
    // Connected is true here and these calls still say not connected: applying and discarding need
    // the instance, and the setup pipe does not serve them.
    EXPECT_EQ(admin->ApplyChanges(&word), KYTOADMIN_E_NOT_CONNECTED);
    EXPECT_EQ(admin->DiscardChanges(), KYTOADMIN_E_NOT_CONNECTED);

    const auto setup = [&](const char16_t* index, const char16_t* config) {
        return admin->FirstTimeSetup(Text(index), Text(u"/logs"), Text(u"/converter"), Text(u"/crawler"),
                                     Text(u"/cache"), Text(config));
    };
    // An empty folder and a null one are told apart, and both are caught before a request goes
    // out.
    EXPECT_EQ(setup(u"/index", u""), KYTOADMIN_E_INVALID_PATH);
    EXPECT_EQ(setup(nullptr, u"/config"), E_POINTER);
    EXPECT_EQ(service.RequestCount(), 0u);

    // Refused: the code (E_UNEXPECTED for none), the text; the pipe stays.
    EXPECT_EQ(setup(u"/index", u"/config"), static_cast<HRESULT>(0x80040201));
    EXPECT_EQ(TakeErrorInfo().description, u"The folder cannot be made.");
    EXPECT_EQ(setup(u"/index", u"/config"), E_UNEXPECTED);
    EXPECT_EQ(TakeErrorInfo().description, u"No code.");
    EXPECT_EQ(admin->get_Configured(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);

    ASSERT_EQ(setup(u"/index", u"/config"), S_OK);
    const auto sent = service.Requests(InstanceMessages::FirstTimeSetup);
    ASSERT_EQ(sent.size(), 3u);
    const auto& request = sent[2].Record<Tolvan::RequestFirstTimeSetup>();
    EXPECT_EQ(request.GetIndexFilesPath(), u"/index");
    EXPECT_EQ(request.GetLogFilesPath(), u"/logs");
    EXPECT_EQ(request.GetConverterFilesPath(), u"/converter");
    EXPECT_EQ(request.GetCrawlerFilesPath(), u"/crawler");
    EXPECT_EQ(request.GetCacheFilesPath(), u"/cache");
    EXPECT_EQ(request.GetConfigFilesPath(), u"/config");
    Tolvan::RequestFirstTimeSetup expected;
    expected.SetIndexFilesPath(u"/index");
    expected.SetLogFilesPath(u"/logs");
    expected.SetConverterFilesPath(u"/converter");
    expected.SetCrawlerFilesPath(u"/crawler");
    expected.SetCacheFilesPath(u"/cache");
    expected.SetConfigFilesPath(u"/config");
    // Comparing the bytes catches what the getters cannot, such as two fields written in the wrong
    // order.
    EXPECT_EQ(sent[2].bytes, Vorsk::Testing::Encode(expected));
    // Then the instance: connected, both sections fetched.
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance->WaitForRequests(2));
    // The root moved to the instance on its own: the two fetches are those of an ordinary connect,
    // and the client did not call Connect again.
    EXPECT_EQ(Codes(*instance), (std::vector<std::uint32_t>{3, 3}));
    EXPECT_EQ(admin->get_Configured(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // Connected to an instance, setup is refused.
    EXPECT_EQ(setup(u"/index", u"/config"), KYTOADMIN_E_ALREADY_CONFIGURED);
    ASSERT_EQ(admin->ApplyChanges(&word), S_OK);
    EXPECT_EQ(Take(word), u"none");
}

TEST_F(RootObject, WithoutEitherPipe)
{
    FakeInstance fake;
    std::u16string expected;
    // Opening the connection directly supplies the text to expect, so the transport's wording is
    // not fixed here. The dot is the usual pipe notation for the local machine, which the root is
    // given as localhost.
    try {
        InstanceConnection(".", "Absent", false, u"");
    } catch (const VorskWindows::NamedPipe::NamedPipeException& error) {
        expected = error.What();
    }
    const auto admin = NewRoot();
    EXPECT_EQ(ConnectTo(*admin, "Absent"), KYTOADMIN_E_CANNOT_OPEN_PIPE);
    const ErrorRecord record = TakeErrorInfo();
    EXPECT_EQ(record.description, expected);
    EXPECT_EQ(record.source, u"KytoAdmin.Admin.3.0");
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(admin->get_Connected(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    // A root without a connection can say whether it is connected but not whether the service is
    // configured, as that depends on which pipe answers.
    EXPECT_EQ(admin->get_Configured(&flag), KYTOADMIN_E_NOT_CONNECTED);
    // A host the transport does not reach, with impersonation on.
    EXPECT_EQ(admin->Connect(Text(u"192.0.2.1"), Text(u"Remote"), VARIANT_TRUE, Text(u"me")),
              KYTOADMIN_E_CANNOT_OPEN_PIPE);
    // The remote host passes the check that refuses impersonation on the local machine and fails
    // later, at the pipe. The text is merely required to exist because it depends on the
    // transport.
    EXPECT_NE(TakeErrorInfo().description, u"");
}

TEST_F(RootObject, ConnectAgainEndsTheSessionAndKeepsTheEntries)
{
    FakeInstance fake;
    const auto admin = NewRoot();
    ASSERT_EQ(ConnectTo(*admin, fake.Name()), S_OK);
    ASSERT_EQ(ConnectTo(*admin, fake.Name()), S_OK);
    // Two fetches, the end of the first session and two more fetches make five.
    ASSERT_TRUE(fake.WaitForRequests(5));
    // The first session ends with code 2002; the second loads the root
    // again.
    EXPECT_EQ(SessionCodes(fake, 1), (std::vector<std::uint32_t>{3, 3, 2002}));
    EXPECT_EQ(SessionCodes(fake, 2), (std::vector<std::uint32_t>{3, 3}));

    // Pending entries belong to the root and not to the connection, which is what lets them
    // outlive the disconnect.
    Root(admin).PendingChanges()->AddChange(Entry(u"kept"));
    EXPECT_EQ(admin->Disconnect(), S_OK);
    ASSERT_TRUE(fake.WaitForRequests(6));
    EXPECT_EQ(fake.Requests()[5].code, 2002u);
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(admin->get_Connected(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(admin->get_Configured(&flag), KYTOADMIN_E_NOT_CONNECTED);
    EXPECT_EQ(admin->Disconnect(), S_OK);
    // The next connection sends what was pending.
    ASSERT_EQ(ConnectTo(*admin, fake.Name()), S_OK);
    BSTR word = nullptr;
    ASSERT_EQ(admin->ApplyChanges(&word), S_OK);
    SysFreeString(word);
    const auto applied = fake.Requests(InstanceMessages::ChangeConfig);
    ASSERT_EQ(applied.size(), 1u);
    const auto& changes = applied[0].Record<Tolvan::RequestChangeConfig>().GetChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].Value(), u"kept");
    // Releasing a connected root ends its session.
    const std::size_t before = fake.RequestCount(2002);
    const_cast<Vorsk::SmartPtr<IAdmin>&>(admin).Reset();
    ASSERT_TRUE(fake.WaitForRequests(2002, before + 1));
}

TEST_F(RootObject, ApplyChangesAnswersTheInstancesWord)
{
    FakeInstance fake;
    AddIndexes(fake);
    const auto admin = NewRoot();
    ASSERT_EQ(ConnectTo(*admin, fake.Name()), S_OK);
    BSTR word = nullptr;
    EXPECT_EQ(admin->ApplyChanges(nullptr), E_POINTER);
    // No entry: one request all the same.
    ASSERT_EQ(admin->ApplyChanges(&word), S_OK);
    EXPECT_EQ(Take(word), u"none");
    // Finding one request also shows that the call with the null pointer sent none.
    ASSERT_EQ(fake.Requests(InstanceMessages::ChangeConfig).size(), 1u);
    EXPECT_TRUE(fake.Requests(InstanceMessages::ChangeConfig)[0].Record<Tolvan::RequestChangeConfig>().GetChanges().empty());

    // Types 1 to 5 have a word. 7 stands for a type the root has no word for: the call succeeds
    // and the caller's string is left alone.
    const std::vector<std::pair<std::uint32_t, const char16_t*>> words{
        {1, u"none"}, {2, u"recrawl"}, {3, u"recrawlcollection"}, {4, u"recrawlmapi"}, {5, u"restart"}, {7, nullptr}};
    for (const auto& [type, expected] : words) {
        SCOPED_TRACE(type);
        Tolvan::ResultChangeConfig answer;
        answer.SetChangeType(static_cast<Tolvan::ResultChangeConfig::ChangeTypes>(type));
        fake.AnswerOnce(InstanceMessages::ChangeConfig, FakeInstance::Result(answer));
        Root(admin).PendingChanges()->AddChange(Entry(u"x"));
        BSTR result = SysAllocString(u"untouched");
        // ApplyChanges overwrites the pointer without freeing what it held, so the old string is
        // remembered and freed here when a word came back. Without a word, result and given are
        // the same string, and Take uses it up once.
        BSTR given = result;
        ASSERT_EQ(admin->ApplyChanges(&result), S_OK);
        if (expected != nullptr) {
            EXPECT_EQ(Take(result), expected);
            SysFreeString(given);
        } else {
            EXPECT_EQ(result, given);
            EXPECT_EQ(Take(result), u"untouched");
        }
        // The entries go once the instance has accepted them, whether or not its answer had a
        // word.
        EXPECT_TRUE(Root(admin).PendingChanges()->GetChanges().empty());
    }
}

TEST_F(RootObject, AFailedApplyKeepsEverything)
{
    FakeInstance fake;
    const auto admin = NewRoot();
    ASSERT_EQ(ConnectTo(*admin, fake.Name()), S_OK);
    Root(admin).PendingChanges()->AddChange(Entry(u"first"));
    Root(admin).PendingChanges()->AddChange(Entry(u"second"));
    // The first two attempts fail and the third meets the fake's usual success. A code in the
    // answer is passed on; without one the result is E_FAIL, where the first-time setup gives
    // E_UNEXPECTED.
    fake.AnswerOnce(InstanceMessages::ChangeConfig,
                    FakeInstance::Error(u"The configuration is invalid.", static_cast<std::int32_t>(0x80040219)));
    fake.AnswerOnce(InstanceMessages::ChangeConfig, FakeInstance::Error(u"Without a code."));
    BSTR word = nullptr;
    EXPECT_EQ(admin->ApplyChanges(&word), static_cast<HRESULT>(0x80040219));
    EXPECT_EQ(TakeErrorInfo().description, u"The configuration is invalid.");
    EXPECT_EQ(admin->ApplyChanges(&word), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Without a code.");
    EXPECT_EQ(Root(admin).PendingChanges()->GetChanges().size(), 2u);
    ASSERT_EQ(admin->ApplyChanges(&word), S_OK);
    SysFreeString(word);
    const auto sent = fake.Requests(InstanceMessages::ChangeConfig);
    ASSERT_EQ(sent.size(), 3u);
    // Equal bytes prove that a failure neither drops, repeats nor reorders entries, so the caller
    // can simply apply again.
    EXPECT_EQ(sent[0].bytes, sent[1].bytes);
    EXPECT_EQ(sent[0].bytes, sent[2].bytes);
    EXPECT_EQ(sent[0].Record<Tolvan::RequestChangeConfig>().GetChanges().size(), 2u);
    EXPECT_TRUE(Root(admin).PendingChanges()->GetChanges().empty());
    // A pipe that fails: 0x80040205 with its text.
    fake.Stop();
    EXPECT_EQ(admin->ApplyChanges(&word), KYTOADMIN_E_PIPE_FAILED);
    EXPECT_NE(TakeErrorInfo().description, u"");
}

// Applied changes reach the physical indexes and the converters only.
TEST_F(RootObject, AppliedChangesReachTwoOfTheCollections)
{
    FakeInstance fake;
    AddIndexes(fake);
    const auto admin = NewRoot();
    ASSERT_EQ(ConnectTo(*admin, fake.Name()), S_OK);
    COMAdmin& root = Root(admin);
    // The last argument says whether the collection is told of applied changes, and the two told
    // here match the two lines expected at the end.
    const auto indexes = KeepCollection(root, COMAdmin::Child::PHYSICAL_INDEXES, true);
    const auto converters = KeepCollection(root, COMAdmin::Child::CONVERTERS, true);
    const auto schedules = KeepCollection(root, COMAdmin::Child::SCHEDULES, false);
    const auto custom = KeepCollection(root, COMAdmin::Child::CUSTOM_CONVERTERS, false);
    TakeHooks();
    BSTR word = nullptr;
    ASSERT_EQ(admin->ApplyChanges(&word), S_OK);
    SysFreeString(word);
    EXPECT_EQ(TakeHooks(), (std::vector<std::string>{"ChangesApplied 1", "ChangesApplied 1"}));
}

TEST_F(RootObject, DiscardChangesDropsEntriesAndInvalidatesTheCollections)
{
    FakeInstance fake;
    AddIndexes(fake);
    const auto admin = NewRoot();
    ASSERT_EQ(ConnectTo(*admin, fake.Name()), S_OK);
    COMAdmin& root = Root(admin);
    const auto indexes = KeepCollection(root, COMAdmin::Child::PHYSICAL_INDEXES, true);
    const auto custom = KeepCollection(root, COMAdmin::Child::CUSTOM_CONVERTERS, false);
    const auto schedules = KeepCollection(root, COMAdmin::Child::SCHEDULES, false);
    VARIANT item;
    VariantInit(&item);
    // Item 1 is the index Main. It is fetched before the discard to show that elements already
    // handed out become invalid, not just the collection.
    ASSERT_EQ(indexes->get_Item(1, &item), S_OK);
    // Takes over the reference in the variant, which is therefore not cleared.
    Vorsk::SmartPtr<ITestElement> old(static_cast<ITestElement*>(item.pdispVal), false);
    root.PendingChanges()->AddChange(Entry(u"dropped"));
    // Holding the old section keeps its memory in use, so the comparison at the end cannot be
    // fooled by a new section at the same address.
    const SectionPtr global = root.GlobalSection();
    fake.ClearRequests();

    ASSERT_EQ(admin->DiscardChanges(), S_OK);
    EXPECT_TRUE(root.PendingChanges()->GetChanges().empty());
    std::int32_t id = 0;
    EXPECT_EQ(old->get_ID(&id), KYTOADMIN_E_OBJECT_INVALID);
    EXPECT_EQ(TakeErrorInfo().description, u"The object is invalid.");
    EXPECT_EQ(indexes->get_Item(1, &item), KYTOADMIN_E_OBJECT_INVALID);
    EXPECT_FALSE(custom->IsValid());
    EXPECT_FALSE(schedules->IsValid());
    for (const auto child : {COMAdmin::Child::PHYSICAL_INDEXES, COMAdmin::Child::CONVERTERS,
                             COMAdmin::Child::SCHEDULES, COMAdmin::Child::CUSTOM_CONVERTERS})
        EXPECT_FALSE(root.KeptChild(child).Loaded());
    // Both sections fetched again.
    ASSERT_TRUE(fake.WaitForRequests(2));
    EXPECT_EQ(Codes(fake), (std::vector<std::uint32_t>{3, 3}));
    EXPECT_FALSE(global.Get() == root.GlobalSection().Get());
}

// A root and one of its collections used from two threads at once.
TEST_F(RootObject, TwoThreadsOnOneRootNeverDeadlock)
{
    FakeInstance fake;
    AddIndexes(fake);
    const auto admin = NewRoot();
    ASSERT_EQ(ConnectTo(*admin, fake.Name()), S_OK);
    COMAdmin& root = Root(admin);
    const auto indexes = KeepCollection(root, COMAdmin::Child::PHYSICAL_INDEXES, true);
    // A deadlock depends on timing: 40 rounds keep the normal run short, and a soak run tries
    // 2000.
    const int rounds = Vorsk::Testing::SoakRequested() ? 2000 : 40;
    std::atomic<int> failures{0};
    // One thread works from the collection, adding and removing an element, while the other works
    // from the root, whose applied changes are passed down to that collection. If the two paths
    // took their locks in opposite orders, both threads could wait for each other for ever and the
    // test would hang.
    std::thread children([&] {
        for (int i = 0; i < rounds; ++i) {
            IDispatch* added = nullptr;
            const HRESULT result = indexes->Add(Text(u"Temporary"), &added);
            if (result == S_OK) {
                std::int32_t id = -1;
                static_cast<ITestElement*>(added)->get_ID(&id);
                BSTR name = nullptr;
                if (static_cast<ITestElement*>(added)->get_Name(&name) == S_OK)
                    SysFreeString(name);
                added->Release();
                if (indexes->Remove(id) != S_OK)
                    ++failures;
            } else if (result != KYTOADMIN_E_OBJECT_INVALID) {
                // An invalid object is accepted as an outcome of Add; any other error counts.
                ++failures;
            }
        }
    });
    for (int i = 0; i < rounds; ++i) {
        BSTR word = nullptr;
        if (admin->ApplyChanges(&word) != S_OK)
            ++failures;
        SysFreeString(word);
        VARIANT_BOOL connected = VARIANT_FALSE;
        admin->get_Connected(&connected);
        if (connected != VARIANT_TRUE)
            ++failures;
    }
    children.join();
    EXPECT_EQ(failures.load(), 0);
    // Both threads send over the root's one connection; a torn or mixed message would show up
    // here.
    EXPECT_EQ(fake.MalformedCount(), 0u);
}

} // namespace
} // namespace KytoAdmin::Testing
