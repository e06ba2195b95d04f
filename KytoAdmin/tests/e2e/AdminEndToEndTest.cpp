// The administration server against a real stand-alone instance: the
// service program run over a test hive, set up by first-time setup.

#include "AdminScriptSupport.h"
#include "AdminTemplatesTestSupport.h"
#include "AdminTestSupport.h"
#include "StandaloneInstance.h"

#include "COMAdmin.h"

#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminModule.h>
#include <KytoAdmin/AdminValueHelpers.h>
#include <KytoAdmin/InstanceConnection.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/InstanceInformationRecords.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;

using Tolvan::Testing::StandaloneInstance;

// The fixture itself: a run set up with its folders, which takes a
// physical index.
TEST(StandaloneFixture, RunsASetUpInstance)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    // The pipe is waited for in a step of its own, so a service that does not open it is told
    // apart from a setup that fails.
    ASSERT_TRUE(instance.WaitForSetupPipe()) << instance.Errors();
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    {
        auto client = instance.Client();
        Tolvan::RequestRetrieveConfigSection request;
        request.SetSection(u"/Kyto/Global");
        const auto result =
            client->Ask<Tolvan::ResultRetrieveConfigSection>(Tolvan::InstanceMessages::RetrieveConfigSection, request);
        ASSERT_EQ(KytoServiceNS::Testing::AnswerError(result), "no error");
        // The section keeps the path without a slash at its end while the fixture's path has one,
        // so the slash is added before comparing.
        EXPECT_EQ(result.Section()->GetConstValue(u"LogFilesPath")->WSValue() + u"/",
                  Platform::WidenUtf8(instance.LogFilesPath()));
        client->End();
    }
    EXPECT_EQ(instance.AddPhysicalIndex(3, u"Documentation"), "no error") << instance.Errors();
    instance.Kill();
}

// A connection of the server to the real instance: its sections, their
// defaults, and the instance killed under it.
TEST(InstanceConnectionEndToEnd, FetchesSectionsAndBreaksWithTheInstance)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    // This is the server's own connection class, not the fixture's client, so the test covers the
    // way the administration objects reach an instance.
    const InstanceConnectionPtr connection(new InstanceConnection(".", instance.Instance(), false, u"e2e"));
    RootCaller caller;
    std::u16string defaultPath;
    {
        Tolvan::RequestRetrieveConfigSection request;
        request.SetSection(u"/Kyto/Global");
        Tolvan::ResultRetrieveConfigSection global;
        // This helper is given the connection itself and is called without a lock. The one in the
        // next block takes a bare pipe, so there the caller has to lock the connection first.
        SendInstanceRequest(Tolvan::InstanceMessages::RetrieveConfigSection, request, global, &caller, connection);
        std::u16string error;
        ASSERT_FALSE(global.GetError(error)) << Utf8(error);
        EXPECT_EQ(global.Section()->GetConstValue(u"LogFilesPath")->WSValue() + u"/",
                  Platform::WidenUtf8(instance.LogFilesPath()));
        // The section tells where its defaults are found. The path is copied out because the
        // answer goes away with this block and the next request needs it.
        defaultPath = global.Section()->DefaultPath();
    }
    {
        InstanceConnectionLock lock(*connection);
        const auto pipe = connection->GetPipe();
        Tolvan::ResultRetrieveConfigSection defaults;
        SendRequestRetrieveDefaultsAndInstances(defaultPath, *pipe, defaults);
        std::u16string error;
        ASSERT_FALSE(defaults.GetError(error)) << Utf8(error) << " " << Utf8(defaultPath);
        // The definitions' defaults.
        EXPECT_EQ(defaults.Section()->GetConstValue(u"MaximumResults")->WSValue(), u"1000");
        EXPECT_EQ(defaults.Section()->GetConstValue(u"LogFilesPath")->WSValue(), u"/var/log/kyto");
    }
    instance.Kill();
    // The first try meets the loss of the instance, the second a connection that has already
    // failed once. Both have to end in the same error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // The record is cleared in each round; otherwise the check for a description at the end of
        // the second round could pass on the text left by the first.
        ClearErrorInfo();
        Tolvan::RequestRetrieveConfigSection request;
        request.SetSection(u"/Kyto/Global");
        Tolvan::ResultRetrieveConfigSection global;
        try {
            SendInstanceRequest(Tolvan::InstanceMessages::RetrieveConfigSection, request, global, &caller,
                                connection);
            // Reached only when the request did not throw, which would mean that an answer came
            // from an instance that is gone.
            ADD_FAILURE();
        } catch (const VorskCOM::Exception& error) {
            EXPECT_EQ(error.Error(), KYTOADMIN_E_PIPE_FAILED);
        }
        // Beside the exception, the failure must leave a description in the error record, the
        // place where COM callers look for the text.
        EXPECT_NE(TakeErrorInfo().description, u"");
    }
}

// The value helpers over the real instance's Global section: a default
// from its definitions, and a write its rule refuses.
TEST(ValueHelpersEndToEnd, DefaultsAndRulesAreTheInstances)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    const InstanceConnectionPtr connection(new InstanceConnection(".", instance.Instance(), false, u"e2e"));
    RootCaller caller;
    SectionPtr global;
    {
        // The lock is needed because the request uses the pipe directly. The block ends it before
        // the helpers below are handed the same connection.
        InstanceConnectionLock lock(*connection);
        Tolvan::ResultRetrieveConfigSection result;
        SendRequestRetrieveConfigSection(u"/Kyto/Global", *connection->GetPipe(), result);
        global = result.Section();
    }
    ASSERT_FALSE(global.IsNull());
    VARIANT value;
    VariantInit(&value);
    // The helper reports by exception, and CodeOf turns the outcome into a code that can be
    // compared. The default comes back as a number of type VT_I4 and not as the text the section
    // holds.
    ASSERT_EQ(CodeOf([&] { GetDefaultConfigValue(global, connection, Text(u"MaximumResults"), &caller, &value); }),
              S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 1000);

    // This request starts empty and is given only to the write that is refused, so the check at
    // the end can ask that it is still empty.
    const ChangeRequestPtr changes(new Tolvan::RequestChangeConfig);
    VARIANT zero;
    VariantInit(&zero);
    // The value is passed as the text "0", as a caller without types might do. The variant owns
    // the string, and VariantClear frees it once the call is over.
    zero.vt = VT_BSTR;
    zero.bstrVal = SysAllocString(u"0");
    ClearErrorInfo();
    EXPECT_EQ(CodeOf([&] { PutConfigProperty(global, changes, Text(u"MaximumResults"), &caller, zero); }),
              E_INVALIDARG);
    VariantClear(&zero);
    const ErrorRecord record = TakeErrorInfo();
    // The rule's own text of that refusal.
    std::u16string expected;
    // The same write is made directly on the section to obtain the rule's message, so the test
    // does not repeat its wording. If the rule let the value through, `expected` would stay empty
    // and the next check would fail.
    try {
        *global->GetValue(u"MaximumResults") = std::u16string(u"0");
    } catch (const VorskConfig::XMLConfig::InvalidValueException& error) {
        expected = error.What();
    }
    EXPECT_NE(expected, u"");
    EXPECT_EQ(record.description, expected);
    // Two writes of "0" were refused by now, one through the helper and one directly, and the
    // value must be what it was before them.
    EXPECT_EQ(global->GetConstValue(u"MaximumResults")->WSValue(), u"1000");
    EXPECT_TRUE(changes->GetChanges().empty());
    instance.Kill();
}

// A collection over the real instance's physical indexes: the one the test
// gave it, by ID and by name; its removal, sent with code 5, is taken.
TEST(TemplatesEndToEnd, ACollectionOverTheRealPhysicalIndexes)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Documentation"), "no error") << instance.Errors();
    const InstanceConnectionPtr connection(new InstanceConnection(".", instance.Instance(), false, u"e2e"));
    // The instance's own count of physical indexes: the test's, and the
    // setup's ("Main", the definitions' default instance).
    std::size_t indexes = 0;
    {
        Tolvan::RequestRetrieveConfigSection request;
        request.SetSection(u"/Kyto/PhysicalIndexes/");
        Tolvan::ResultRetrieveConfigSection container;
        RootCaller caller;
        // The IDs are counted from the instance's plain section, without the collection class, so
        // the collection's count below is compared with an independent number.
        SendInstanceRequest(Tolvan::InstanceMessages::RetrieveConfigSection, request, container, &caller, connection);
        std::vector<std::u16string> ids;
        container.Section()->EnumSections(ids, u"PhysicalIndex");
        indexes = ids.size();
        EXPECT_NE(std::find(ids.begin(), ids.end(), u"3"), ids.end());
    }
    // Fetches the whole tree anew at each call and builds a collection over its "PhysicalIndexes"
    // section. The second call therefore shows what the instance holds after the removal and not
    // what the first collection remembers. Each call gets the list of changes that edits of that
    // collection go to.
    const auto load = [&](const ChangeRequestPtr& changes) {
        SectionPtr root;
        {
            InstanceConnectionLock lock(*connection);
            Tolvan::ResultRetrieveConfigSection result;
            SendRequestRetrieveConfigSection(u"/", *connection->GetPipe(), result);
            root = result.Section();
        }
        TestElements* created = nullptr;
        EXPECT_EQ(TestElements::CreateInstance(&created), S_OK);
        Vorsk::SmartPtr<TestElements> collection(created, false);
        // The lock has ended with the block above, so Load gets the connection unlocked.
        EXPECT_EQ(CodeOf([&] {
                      collection->Load(root->GetSection(u"PhysicalIndexes"), false, u"PhysicalIndex", nullptr,
                                       connection, changes);
                  }),
                  S_OK);
        return collection;
    };
    const ChangeRequestPtr changes(new Tolvan::RequestChangeConfig);
    const auto collection = load(changes);
    std::int32_t count = 0;
    ASSERT_EQ(collection->get_Count(&count), S_OK);
    EXPECT_EQ(static_cast<std::size_t>(count), indexes);
    VARIANT byId;
    VariantInit(&byId);
    ASSERT_EQ(collection->get_Item(3, &byId), S_OK);
    VARIANT byName;
    VariantInit(&byName);
    // The index was added as "Documentation" and is looked up in small letters, so the search by
    // name must ignore case.
    ASSERT_EQ(collection->get_ItemByName(Text(u"documentation"), &byName), S_OK);
    // Both ways must lead to the same object and not to two objects for one element; otherwise an
    // edit made through one would not be seen through the other.
    EXPECT_EQ(byId.pdispVal, byName.pdispVal);
    // Each variant holds a reference of its own even though both point to the same object, so both
    // are cleared.
    VariantClear(&byId);
    VariantClear(&byName);

    ASSERT_EQ(collection->Remove(3), S_OK);
    // Remove works on the collection and only notes one change; the instance learns of it when
    // that request is sent on the next line.
    ASSERT_EQ(changes->GetChanges().size(), 1u);
    EXPECT_EQ(instance.Change(*changes), "no error") << instance.Errors();
    const auto emptied = load(ChangeRequestPtr(new Tolvan::RequestChangeConfig));
    ASSERT_EQ(emptied->get_Count(&count), S_OK);
    EXPECT_EQ(static_cast<std::size_t>(count), indexes - 1);
    // After the removal neither the ID nor the name may find anything, and both lookups report a
    // bad argument instead of an empty result.
    EXPECT_EQ(emptied->get_Item(3, &byId), E_INVALIDARG);
    EXPECT_EQ(emptied->get_ItemByName(Text(u"Documentation"), &byName), E_INVALIDARG);
    instance.Kill();
}

// Creates the root through the module's exported class factory inside the test's own process, so
// the module need not be registered. The factory is released once it has made the object, and
// `false` lets the smart pointer take over the reference that CreateInstance returned.
Vorsk::SmartPtr<IAdmin> NewRoot()
{
    IClassFactory* factory = nullptr;
    EXPECT_EQ(DllGetClassObject(Admin::uuid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IAdmin* admin = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IAdmin::uuid, reinterpret_cast<void**>(&admin)), S_OK);
    factory->Release();
    return Vorsk::SmartPtr<IAdmin>(admin, false);
}

// A C++ client of the root sets up a fresh instance through the service's
// first-time-setup pipe, then works with the new instance.
TEST(RootEndToEnd, FirstTimeSetupOfAFreshInstance)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    // The test waits for the setup pipe and does not call the fixture's SetUp, so the instance is
    // still unconfigured when the root connects to it.
    ASSERT_TRUE(instance.WaitForSetupPipe()) << instance.Errors();
    const auto admin = NewRoot();
    ASSERT_EQ(admin->Connect(Text(u"localhost"), Text(Platform::WidenUtf8(instance.Instance())), VARIANT_FALSE,
                             Text(u"")),
              S_OK);
    VARIANT_BOOL flag = VARIANT_TRUE;
    ASSERT_EQ(admin->get_Configured(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    const Tolvan::RequestFirstTimeSetup folders = instance.SetupRequest();
    // The six paths are passed by position and have the same type, so the compiler would not
    // notice two of them exchanged. They come from the fixture's own request, which is why its
    // LogFilesPath can be compared below.
    ASSERT_EQ(admin->FirstTimeSetup(Text(folders.GetIndexFilesPath()), Text(folders.GetLogFilesPath()),
                                    Text(folders.GetConverterFilesPath()), Text(folders.GetCrawlerFilesPath()),
                                    Text(folders.GetCacheFilesPath()), Text(folders.GetConfigFilesPath())),
              S_OK)
        << Utf8(TakeErrorInfo().description) << instance.Errors();
    ASSERT_EQ(admin->get_Configured(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // The cast to the implementing class works because the object was made in this process and
    // `admin` is not a proxy.
    const COMAdmin& root = *static_cast<COMAdmin*>(admin.Get());
    // There was no second Connect: FirstTimeSetup itself must have moved the root on to the
    // configured instance and loaded its global section.
    ASSERT_FALSE(root.GlobalSection().IsNull());
    EXPECT_EQ(root.GlobalSection()->GetConstValue(u"LogFilesPath")->WSValue() + u"/",
              Platform::WidenUtf8(instance.LogFilesPath()));
    BSTR word = nullptr;
    ASSERT_EQ(admin->ApplyChanges(&word), S_OK) << Utf8(TakeErrorInfo().description);
    // Nothing was changed since the setup, so the apply has nothing to send and still succeeds.
    EXPECT_EQ(Take(word), u"none");
    EXPECT_EQ(admin->Disconnect(), S_OK);
    instance.Kill();
}

// KytoScript with `words`, to its end.
ScriptRun RunScript(const StandaloneInstance& instance, const std::vector<std::string>& words)
{
    return RunKytoScript(instance.Folder().Path(), words);
}

// An administrator's script, with the module registered in the test hive.
TEST(RootEndToEnd, AScriptConnectsAndAppliesThroughTheRunner)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ScriptRun run = RunScript(instance, {"-RegServer", KYTO_ADMIN_MODULE});
    ASSERT_EQ(run.status, 0) << run.errors;

    // Connect is the second line of this script and its statement starts in the first column; the
    // error text checked further down counts on "(2, 1)".
    const std::string script = instance.Folder().Create(
        "apply.js", "var admin = WScript.CreateObject(\"KytoAdmin.Admin.3.0\");\n"
                    "admin.Connect(\"localhost\", WScript.Arguments.toArray()[0], false, \"\");\n"
                    "WScript.Echo(admin.Configured);\n"
                    "WScript.Echo(admin.ApplyChanges());\n"
                    "WScript.Quit(0);\n");
    run = RunScript(instance, {script, instance.Instance()});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "true\nnone\n");
    EXPECT_EQ(run.errors, "");

    // An instance with neither pipe: the error of Connect ends the script.
    run = RunScript(instance, {script, "Nobody"});
    EXPECT_EQ(run.status, 1);
    // Connect fails before the first Echo, so the output is empty. The script does not catch the
    // error, which gives status 1 in place of the 0 of its last line.
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("apply.js(2, 1) JavaScript runtime error: "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("(0x80040204)"), std::string::npos) << run.errors;
    std::u16string expected;
    // The same connection is tried from C++ to get the system's message, so the test need not
    // spell out a text that belongs to the platform.
    try {
        InstanceConnection(".", "Nobody", false, u"");
    } catch (const VorskWindows::NamedPipe::NamedPipeException& error) {
        expected = error.What();
    }
    EXPECT_NE(run.errors.find(Utf8(expected)), std::string::npos) << run.errors;

    run = RunScript(instance, {"-UnregServer", KYTO_ADMIN_MODULE});
    EXPECT_EQ(run.status, 0) << run.errors;
    instance.Kill();
}

// The root's settings and commands through the runner: the fixed numbers,
// a setting applied and seen by the instance, the service account, a mail
// test and the shutdown.
TEST(RootEndToEnd, AScriptSetsAndCommands)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ASSERT_EQ(RunScript(instance, {"-RegServer", KYTO_ADMIN_MODULE}).status, 0);
    // These two lines start both scripts of this test, so each run makes and connects a root of
    // its own.
    const std::string connect = "var admin = WScript.CreateObject(\"KytoAdmin.Admin.3.0\");\n"
                                "admin.Connect(\"localhost\", WScript.Arguments.toArray()[0], false, \"\");\n";
    // Five lines come out: version, build number, the result of the apply, the service's account
    // and the outcome of the mail test. The last call is caught in the script, as its failure is
    // the expected case and would otherwise end the run with an error.
    const std::string settings = instance.Folder().Create(
        "settings.js", connect + "WScript.Echo(admin.Version);\n"
                                 "WScript.Echo(admin.BuildNumber);\n"
                                 "admin.SetAdvancedProperty(\"MaximumResults\", 5);\n"
                                 "WScript.Echo(admin.ApplyChanges());\n"
                                 "WScript.Echo(admin.ServiceUser);\n"
                                 "try { admin.TestMailAlert(); WScript.Echo(\"sent\"); }\n"
                                 "catch (e) { WScript.Echo(e.description + \" \" + e.number); }\n");
    const ScriptRun run = RunScript(instance, {settings, instance.Instance()});
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> lines;
    // Splits the output at line ends, so "a\nb\n" gives "a" and "b"; a last piece without a line
    // end would be left out.
    for (std::size_t start = 0, end; (end = run.output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(run.output.substr(start, end - start));
    ASSERT_EQ(lines.size(), 5u) << run.output;
    EXPECT_EQ(lines[0], "3.50");
    EXPECT_EQ(lines[1], "1016");
    EXPECT_EQ(lines[2], "none");
    {
        // The instance took the setting.
        auto client = instance.Client();
        client->Ask<Tolvan::ResultDefaultCommand>(Tolvan::InstanceMessages::GetStates);
        Vorsk::BinaryStream stream(client->Pipe());
        // The answer to this code is a bare 32-bit number and not a record, so the exchange is
        // written by hand: send the code, end the message, read the number, end the message.
        // Leaving out the first EndMessage would leave the request unfinished while the test waits
        // for its answer.
        stream << static_cast<std::uint32_t>(Tolvan::InstanceMessages::RetrieveMaximumResultsPerQuery);
        client->Pipe().EndMessage();
        std::uint32_t maximum = 0;
        stream >> maximum;
        client->Pipe().EndMessage();
        // The script ran in another process and set the value through the root. Reading 5 from the
        // instance over a separate client shows that the setting is in use there.
        EXPECT_EQ(maximum, 5u);
        // The service's account as the instance tells it.
        const auto account =
            client->Ask<Tolvan::ResultRetrieveDomainUser>(Tolvan::InstanceMessages::RetrieveServiceDomainUser);
        EXPECT_EQ(lines[3], Utf8(account.GetUser()));
        EXPECT_NE(lines[3], "");
        client->End();
    }
    // The mail test, once the instance serves it: no mail alert here.
    if (lines[4].find("not served") == std::string::npos) {
        // The number is 0x80004005, the general COM failure E_FAIL, as a signed 32-bit value.
        EXPECT_EQ(lines[4], "The mail alert system is not enable. -2147467259");
    }

    // The shutdown has a script of its own and comes last, since the checks above still need a
    // running instance to ask.
    const std::string shutdown = instance.Folder().Create("shutdown.js", connect + "admin.Shutdown();\n"
                                                                                   "WScript.Quit(0);\n");
    const ScriptRun stopped = RunScript(instance, {shutdown, instance.Instance()});
    EXPECT_EQ(stopped.status, 0) << stopped.errors;
    // The process is waited for and not killed: an exit status of 0 shows that the command made
    // the service end by itself.
    EXPECT_EQ(instance.Wait(), 0) << instance.Errors();
}

} // namespace
} // namespace KytoAdmin::Testing
