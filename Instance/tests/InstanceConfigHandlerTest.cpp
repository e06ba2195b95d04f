// The configuration requests over real sockets through the connector:
// reading a section and the defaults of a section type, applying lists of
// changes (their checks, change kinds, failures and what reaches
// "config.trn"), and the records of "config.trn" byte by byte.

#include "InstanceConfigTransactionSupport.h"
#include "InstanceDiskSpaceSupport.h"

#include "../src/InstanceConfigHandler/ConfigTransactionFile.h"

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskThread/VorskEventSemaphore.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Tolvan::ConfigHelpers;
using Tolvan::ConfigTransactionFile;
using Tolvan::Instance;
using Tolvan::InstanceTesting;
using Tolvan::RequestChangeConfig;
using Tolvan::ResultChangeConfig;
using Tolvan::ResultRetrieveConfigSection;
using Tolvan::Testing::Change;
using Tolvan::Testing::ConfigClient;
using Tolvan::Testing::ConfigFolder;
using Tolvan::Testing::SavedGlobalValue;
using Severity = Tolvan::Testing::RecordingLog::Severity;
using Changes = std::vector<RequestChangeConfig::ChangeConfig>;

const std::u16string& GLOBAL = ConfigHelpers::SECTION_GLOBAL;
constexpr std::int32_t FAILED = static_cast<std::int32_t>(0x80004005);
constexpr std::int32_t INVALID_CONFIGURATION = static_cast<std::int32_t>(0x80040219);
// An account of this machine that is neither root nor the service.
constexpr std::uint32_t OTHER_UID = 61234;

RequestChangeConfig::ChangeConfig SetGlobal(const std::u16string& name, const std::u16string& value)
{
    return Change(RequestChangeConfig::SetValue, GLOBAL, name, value);
}

class InstanceConfigHandlerTest : public Tolvan::Testing::InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        m_Folder = {m_Files.Current(), m_Files.Last()};
    }

    // The instance on its pipe over a valid configuration.
    Instance& Run(const std::string& globalExtra = std::string())
    {
        ::mkdir(m_Files.File("config").c_str(), 0700);
        const std::string values = Tolvan::Testing::ValidValues(m_Files.File("work"), globalExtra);
        Vorsk::Testing::WriteFile(m_Folder.Current, values);
        Vorsk::Testing::WriteFile(m_Folder.Last, values);
        Make().Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
        return *m_Instance;
    }

    std::unique_ptr<ConfigClient> Client() { return std::make_unique<ConfigClient>(PipeName()); }
    std::u16string Global(const std::u16string& name) const { return InstanceTesting::GlobalValue(*m_Instance, name); }
    // The records in "config.trn", as the start-up replay reads them.
    std::vector<RequestChangeConfig::ChangeConfig> Recorded() const
    {
        return ConfigTransactionFile(m_Folder.Current).Read().Changes;
    }
    static void ExpectAnswered(const ResultChangeConfig& result, ResultChangeConfig::ChangeTypes type)
    {
        EXPECT_FALSE(result.GetResultError().Error()) << Vorsk::Testing::Utf8(result.GetResultError().ErrorMessage());
        EXPECT_EQ(result.GetChangeType(), type);
    }
    static void ExpectFailure(const Tolvan::ResultDefaultCommand& result, const std::u16string& text,
                              std::int32_t code)
    {
        EXPECT_TRUE(result.GetResultError().Error());
        EXPECT_EQ(result.GetResultError().ErrorMessage(), text);
        EXPECT_EQ(result.GetCode(), code);
    }

    ConfigFolder m_Folder;
};

bool SameChanges(const Changes& left, const Changes& right)
{
    return ConfigTransactionFile::Encode(left) == ConfigTransactionFile::Encode(right);
}

// A request without changes passes the checks, changes nothing, still
// makes an empty "config.trn" and answers "nothing further".
TEST_F(InstanceConfigHandlerTest, AnEmptyListMakesAnEmptyTransactionFile)
{
    Run();
    const auto before = ConfigFolder::Bytes(m_Folder.Current);
    ExpectAnswered(Client()->ChangeConfig({}), ResultChangeConfig::None);
    EXPECT_EQ(ConfigFolder::Bytes(m_Folder.Transaction()), std::string());
    EXPECT_EQ(ConfigFolder::Mode(m_Folder.Transaction()), 0600u);
    EXPECT_EQ(ConfigFolder::Bytes(m_Folder.Current), before);
}

// The changes reach memory and "config.trn" at once, the current file only
// with the container's next commit.
TEST_F(InstanceConfigHandlerTest, AppliedChangesAreRecordedAndTheFilesWaitForTheCommit)
{
    Run();
    const auto current = ConfigFolder::Bytes(m_Folder.Current);
    const Changes first = {SetGlobal(ConfigHelpers::MAXIMUM_RESULTS_NAME, u"77")};
    const Changes second = {SetGlobal(u"SummarySize", u"5"), SetGlobal(u"WebUserAgent", u"probe")};
    auto client = Client();
    ExpectAnswered(client->ChangeConfig(first), ResultChangeConfig::None);
    ExpectAnswered(client->ChangeConfig(second), ResultChangeConfig::Restart);
    EXPECT_EQ(Global(ConfigHelpers::MAXIMUM_RESULTS_NAME), u"77");
    EXPECT_EQ(Global(u"WebUserAgent"), u"probe");
    Changes both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_TRUE(SameChanges(Recorded(), both));
    EXPECT_EQ(ConfigFolder::Bytes(m_Folder.Current), current);
    EXPECT_EQ(ConfigFolder::Bytes(m_Folder.Last), current);
}

// The answer is the largest "changetype" of what the changes touched.
TEST_F(InstanceConfigHandlerTest, TheAnswerIsTheLargestChangeKind)
{
    Run();
    const std::string script = m_Files.File("convert.js");
    Vorsk::Testing::WriteFile(script, "// converts\n");
    const std::u16string converters = GLOBAL + u"/CustomConverters";
    struct Case {
        const char* what;
        Changes changes;
        ResultChangeConfig::ChangeTypes expected;
    };
    const std::vector<Case> cases = {
        {"no attribute", {SetGlobal(ConfigHelpers::MAXIMUM_RESULTS_NAME, u"12")}, ResultChangeConfig::None},
        {"recrawl", {SetGlobal(u"LangToleranceSize", u"90")}, ResultChangeConfig::Recrawl},
        {"recrawl and restart",
         {SetGlobal(u"LangToleranceSize", u"80"), SetGlobal(u"NumberOfQueryThreads", u"3")},
         ResultChangeConfig::Restart},
        {"mail stores", {SetGlobal(u"MAPIProfileName", u"Outlook")}, ResultChangeConfig::RecrawlMAPI},
        {"a created section",
         {Change(RequestChangeConfig::CreateSection, converters, u"7", u"", u"CustomConverter"),
          Change(RequestChangeConfig::CreateValue, converters + u"/7", u"ScriptPath", Platform::WidenUtf8(script))},
         ResultChangeConfig::Recrawl},
        {"a removed section", {Change(RequestChangeConfig::RemoveSection, converters, u"7")},
         ResultChangeConfig::Recrawl},
        {"an action that does nothing", {Change(static_cast<RequestChangeConfig::ChangeConfigAction>(9), GLOBAL, u"x")},
         ResultChangeConfig::None},
    };
    auto client = Client();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ExpectAnswered(client->ChangeConfig(test.changes), test.expected);
    }
    EXPECT_FALSE(InstanceTesting::Config(*m_Instance).SectionExists(converters + u"/7"));
}

// Read-only mode and disabled queries can be switched back while the
// instance is read-only; nothing else can be changed then.
TEST_F(InstanceConfigHandlerTest, OnlyTheModesChangeInReadOnlyMode)
{
    Run("<ReadOnly value=\"true\"/>");
    auto client = Client();
    ExpectFailure(client->ChangeConfig({SetGlobal(ConfigHelpers::MAXIMUM_RESULTS_NAME, u"5")}),
                  u"The requested operation cannot be performed in read-only mode.",
                  Instance::RESULT_NOT_STARTED_OR_READ_ONLY);
    ExpectFailure(client->ChangeConfig({Change(RequestChangeConfig::CreateValue, GLOBAL, ConfigHelpers::READONLY_NAME,
                                               u"false")}),
                  u"The requested operation cannot be performed in read-only mode.",
                  Instance::RESULT_NOT_STARTED_OR_READ_ONLY);
    EXPECT_FALSE(ConfigFolder::Exists(m_Folder.Transaction()));
    ExpectAnswered(client->ChangeConfig({SetGlobal(ConfigHelpers::QUERIES_DISABLED_NAME, u"true")}),
                   ResultChangeConfig::None);
    ExpectAnswered(client->ChangeConfig({SetGlobal(ConfigHelpers::READONLY_NAME, u"false")}), ResultChangeConfig::None);
    EXPECT_EQ(Global(ConfigHelpers::READONLY_NAME), u"false");
    EXPECT_EQ(Recorded().size(), 2u);
}

// A change that cannot be applied undoes the ones before it: memory and
// "config.trn" are as they were, and the log says why.
TEST_F(InstanceConfigHandlerTest, AChangeThatCannotBeAppliedUndoesTheOthers)
{
    Run();
    auto client = Client();
    const Changes accepted = {SetGlobal(u"WebUserAgent", u"kept")};
    ExpectAnswered(client->ChangeConfig(accepted), ResultChangeConfig::Restart);
    m_Log->Clear();
    const std::u16string missing = u"/Kyto/Global/Nowhere";
    const ResultChangeConfig result = client->ChangeConfig(
        {SetGlobal(ConfigHelpers::MAXIMUM_RESULTS_NAME, u"33"), SetGlobal(u"WebUserAgent", u"lost"),
         Change(RequestChangeConfig::SetValue, missing, u"Anything", u"1")});
    ExpectFailure(result, missing, FAILED);
    EXPECT_EQ(result.GetChangeType(), ResultChangeConfig::None);
    EXPECT_EQ(Global(ConfigHelpers::MAXIMUM_RESULTS_NAME), u"1000");
    EXPECT_EQ(Global(u"WebUserAgent"), u"kept");
    EXPECT_TRUE(SameChanges(Recorded(), accepted));
    EXPECT_EQ(m_Log->Count(u"The configuration cannot be updated."), 1u);
    EXPECT_EQ(m_Log->Count(missing), 1u);
    for (const auto& line : m_Log->Lines())
        EXPECT_EQ(line.Level, Severity::ERROR) << Vorsk::Testing::Utf8(line.Text);

    // A text that the value's rule refuses, and a section created twice.
    ExpectFailure(client->ChangeConfig({SetGlobal(ConfigHelpers::MAXIMUM_RESULTS_NAME, u"many")}),
                  Tolvan::Testing::ErrorText([&] {
                      *InstanceTesting::Config(*m_Instance).GetValue(GLOBAL + u"/MaximumResults") = u"many";
                  }),
                  FAILED);
    ExpectFailure(client->ChangeConfig({Change(RequestChangeConfig::CreateSection, GLOBAL, u"Twice"),
                                        Change(RequestChangeConfig::CreateSection, GLOBAL, u"Twice")}),
                  GLOBAL + u"/Twice", FAILED);
    EXPECT_FALSE(InstanceTesting::Config(*m_Instance).SectionExists(GLOBAL + u"/Twice"));
    EXPECT_TRUE(SameChanges(Recorded(), accepted));
}

// A configuration that the validation refuses: message 68 to the client and
// the log, its own code, memory and "config.trn" as before.
TEST_F(InstanceConfigHandlerTest, ARefusedConfigurationIsUndone)
{
    Run();
    auto client = Client();
    const std::u16string text =
        u"The configuration for the instance is invalid - The script path for the post conversion is invalid. "
        u"(/Kyto/Global).";
    // A folder where the script's file should be.
    const std::u16string folder = Platform::WidenUtf8(m_Files.File(""));
    const ResultChangeConfig result = client->ChangeConfig(
        {SetGlobal(u"WebUserAgent", u"refused"), SetGlobal(ConfigHelpers::POSTCONVERSION_SCRIPT_PATH, folder)});
    ExpectFailure(result, text, INVALID_CONFIGURATION);
    EXPECT_EQ(Global(u"WebUserAgent"), u"Kyto");
    EXPECT_EQ(Global(ConfigHelpers::POSTCONVERSION_SCRIPT_PATH), u"");
    EXPECT_FALSE(ConfigFolder::Exists(m_Folder.Transaction()));
    EXPECT_EQ(m_Log->Count(text), 1u);
    EXPECT_EQ(m_Log->Count(u"The configuration cannot be updated."), 1u);
}

// A pinned document must name a source of its index when it is applied:
// the next start would refuse it.
TEST_F(InstanceConfigHandlerTest, APinnedDocumentOfAnUnknownSourceIsRefused)
{
    Run();
    auto client = Client();
    const std::u16string pinned = u"/Kyto/PhysicalIndexes/3/FixedResults";
    const auto pin = [&](const std::u16string& source) {
        return Changes{Change(RequestChangeConfig::CreateSection, pinned, u"1", u"", u"FixedResult"),
                       Change(RequestChangeConfig::CreateSection, pinned + u"/1", u"Queries"),
                       Change(RequestChangeConfig::CreateSection, pinned + u"/1/Queries", u"1", u"", u"Query"),
                       Change(RequestChangeConfig::CreateValue, pinned + u"/1/Queries/1", u"Value", u"apple"),
                       Change(RequestChangeConfig::CreateSection, pinned + u"/1", u"Results"),
                       Change(RequestChangeConfig::CreateSection, pinned + u"/1/Results", u"1", u"", u"Result"),
                       Change(RequestChangeConfig::CreateValue, pinned + u"/1/Results/1", u"URI", u"file:///a.html"),
                       Change(RequestChangeConfig::CreateValue, pinned + u"/1/Results/1", u"CollectionID", u"1"),
                       Change(RequestChangeConfig::CreateValue, pinned + u"/1/Results/1", u"SourceID", source)};
    };
    const std::u16string text = u"The top result is bound to an invalid source (" + pinned + u"/1/Results/1).";
    ExpectFailure(client->ChangeConfig(pin(u"9")), text, INVALID_CONFIGURATION);
    EXPECT_FALSE(InstanceTesting::Config(*m_Instance).SectionExists(pinned + u"/1"));
    EXPECT_FALSE(ConfigFolder::Exists(m_Folder.Transaction()));
    EXPECT_EQ(m_Log->Count(text), 1u);
    // Source 1 of collection 1 is the index's.
    ExpectAnswered(client->ChangeConfig(pin(u"1")), ResultChangeConfig::None);
    EXPECT_TRUE(InstanceTesting::Config(*m_Instance).SectionExists(pinned + u"/1/Results/1"));
}

TEST_F(InstanceConfigHandlerTest, ASectionAndTheDefaultsOfASectionType)
{
    Run("<MaximumResults value=\"321\"/>");
    auto client = Client();
    ResultRetrieveConfigSection global = client->RetrieveSection(GLOBAL);
    EXPECT_FALSE(global.GetResultError().Error());
    EXPECT_FALSE(global.IsRecursive());
    EXPECT_EQ(global.Section()->UniqueID(), u"Global");
    EXPECT_EQ(global.Section()->GetConstValue(ConfigHelpers::MAXIMUM_RESULTS_NAME)->WSValue(), u"321");

    const ResultRetrieveConfigSection missing = client->RetrieveSection(u"/Kyto/Nowhere");
    ExpectFailure(missing, u"/Kyto/Nowhere", FAILED);
    EXPECT_TRUE(missing.Section()->Values().empty());

    const ResultRetrieveConfigSection defaults =
        client->RetrieveDefaults(GLOBAL + u"/CustomConverters/CustomConverter");
    EXPECT_FALSE(defaults.GetResultError().Error());
    EXPECT_TRUE(defaults.IsRecursive());
    EXPECT_EQ(defaults.Section()->GetConstValue(u"ScriptLanguage")->WSValue(), u"jscript");
    const ResultRetrieveConfigSection noDefaults = client->RetrieveDefaults(u"/Kyto/Nowhere");
    EXPECT_TRUE(noDefaults.GetResultError().Error());
    EXPECT_EQ(noDefaults.GetCode(), FAILED);
    EXPECT_TRUE(noDefaults.IsRecursive());
}

// A client that is no administrator reads and changes nothing; the answer
// to code 4 is recursive all the same.
TEST_F(InstanceConfigHandlerTest, OnlyAdministratorsReadAndChange)
{
    Run();
    auto client = Connect(true, Tolvan::Testing::DeclaredUser(OTHER_UID));
    const auto ask = [&](std::uint32_t code, const auto& request, auto& result) {
        Vorsk::ByteStreamBuf record;
        Vorsk::BinaryStream out(record);
        out << request;
        ASSERT_TRUE(client->SendRequest(code, record.Bytes()));
        std::string answer;
        ASSERT_TRUE(client->ReadMessage(answer));
        Vorsk::ByteStreamBuf bytes(answer);
        Vorsk::BinaryStream in(bytes);
        in >> result;
    };
    const std::u16string denied = u"The access is denied.";
    Tolvan::RequestRetrieveConfigSection section;
    section.SetSection(GLOBAL);
    ResultRetrieveConfigSection sectionResult;
    ask(Tolvan::InstanceMessages::RetrieveConfigSection, section, sectionResult);
    ExpectFailure(sectionResult, denied, Instance::RESULT_ACCESS_DENIED);
    EXPECT_TRUE(sectionResult.Section()->Values().empty());

    Tolvan::RequestRetrieveDefaultsAndInstances defaults;
    defaults.SetSection(GLOBAL);
    ResultRetrieveConfigSection defaultsResult;
    ask(Tolvan::InstanceMessages::RetrieveDefaultsAndInstances, defaults, defaultsResult);
    ExpectFailure(defaultsResult, denied, Instance::RESULT_ACCESS_DENIED);
    EXPECT_TRUE(defaultsResult.IsRecursive());

    RequestChangeConfig change;
    change.AddChange(SetGlobal(ConfigHelpers::MAXIMUM_RESULTS_NAME, u"2"));
    ResultChangeConfig changeResult;
    ask(Tolvan::InstanceMessages::ChangeConfig, change, changeResult);
    ExpectFailure(changeResult, denied, Instance::RESULT_ACCESS_DENIED);
    EXPECT_EQ(Global(ConfigHelpers::MAXIMUM_RESULTS_NAME), u"1000");
    EXPECT_FALSE(ConfigFolder::Exists(m_Folder.Transaction()));
}

// A full disk while "config.trn" is written stops the service: the stop
// event is posted, the answer carries the file library's text, and memory
// and the file are as they were.
TEST_F(InstanceConfigHandlerTest, AFullDiskStopsTheService)
{
    const Vorsk::Testing::VolumeResult outcome =
        Vorsk::Testing::RunOnSmallVolume(512 * 1024, [&](const std::string& volume) {
            ::setenv("KYTO_RUNTIME_DIR", (volume + "/run").c_str(), 1);
            // Values whose folders lie on the small volume, and no free
            // space asked of them.
            const std::string current = volume + "/current.cfg";
            const std::string last = volume + "/last.cfg";
            // The index, the crawlers' database and the conversion spool lie
            // off the volume: their stores insert only with room to spare.
            std::string values = Tolvan::Testing::ValidValues(volume);
            for (const char* folder : {"/index\"", "/slice\"", "/crawler\"", "/converter\""})
                values.replace(values.find(volume + folder), volume.size(), m_Files.File("off-volume"));
            Vorsk::Testing::WriteFile(current, values);
            Vorsk::Testing::WriteFile(last, values);
            ::mkdir((volume + "/run").c_str(), 0700);
            VorskThread::EventSemaphore stop(true, false);
            Tolvan::InstancePtr instance(new Instance("fulldisk", current, last, m_Files.Definitions(), "", "",
                                                      u"d", u"u", false, &stop, m_ProcessLog));
            instance->Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
            // The disk filled up.
            Tolvan::Testing::FillVolume(volume + "/filler");
            // A raw client: the connector's pool has no threads in a
            // forked process.
            ResultChangeConfig result;
            {
                Tolvan::Testing::RawInstanceClient client(Tolvan::InstanceMessages::NAMED_PIPE_NAME +
                                                          std::string("fulldisk"));
                RequestChangeConfig request;
                request.AddChange(SetGlobal(u"WebUserAgent", std::u16string(20000, u'z')));
                Vorsk::ByteStreamBuf record;
                Vorsk::BinaryStream out(record);
                out << request;
                std::string answer;
                if (client.Open() && client.SendConnect(true) &&
                    client.SendRequest(Tolvan::InstanceMessages::ChangeConfig, record.Bytes()) &&
                    client.ReadMessage(answer)) {
                    Vorsk::ByteStreamBuf bytes(answer);
                    Vorsk::BinaryStream in(bytes);
                    in >> result;
                }
            }
            // The answer goes out before the stop is asked for: wait for
            // the stop (bounded, so that a run that never stops fails).
            const bool stopped = stop.Wait(60000) == VorskThread::WaitResults::SIGNALED;
            const bool same = InstanceTesting::GlobalValue(*instance, u"WebUserAgent") == u"Kyto";
            const bool noFile = !ConfigFolder::Exists(volume + "/config.trn");
            instance.Reset();
            const bool passed =
                result.GetResultError().Error() && result.GetCode() == FAILED && stopped && same && noFile;
            if (!passed)
                std::fprintf(stderr, "error %d code %x stopped %d same %d no file %d: %s\n",
                             result.GetResultError().Error(), static_cast<unsigned>(result.GetCode()), stopped, same,
                             noFile, Vorsk::Testing::Utf8(result.GetResultError().ErrorMessage()).c_str());
            return passed;
        });
    if (outcome == Vorsk::Testing::VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no small volume can be mounted here";
    EXPECT_EQ(outcome, Vorsk::Testing::VolumeResult::PASSED);
}

// A commit participant registered before the instance, so that its
// pre-commit runs just after the instance's: it reads what the instance
// saved and counts the saves that mix two requests. It is locked first,
// and takes its time: a request that comes meanwhile finds commits still
// enabled and no commit holding the container's commit lock yet.
class SavedConfigurationSpy : public Tolvan::CommitWrapper {
public:
    SavedConfigurationSpy(std::string current, std::string definitions)
        : m_Current(std::move(current)), m_Definitions(std::move(definitions))
    {
    }

    void Pause() override {}
    void Resume() override {}
    void Lock() override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
    void Unlock() override {}
    void PreCommit(const Tolvan::ProcessedDocumentSet&) override
    {
        const VorskConfig::XMLConfigFile saved(m_Current, m_Definitions);
        const auto text = [&](const std::u16string& name) {
            return saved.GetConstValue(GLOBAL + u"/" + name)->WSValue();
        };
        const std::u16string subject = text(ConfigHelpers::MA_MAIL_ALERT_SUBJECT_NAME);
        const std::u16string agent = text(u"WebUserAgent");
        const bool before = subject == u"Kyto alert" && agent == u"Kyto";
        const bool whole = subject.size() > 1 && agent == u"agent " + subject.substr(1);
        ++Saves;
        if (!before && !whole)
            ++Mixed;
    }
    void Commit() override {}
    void Rollback() override {}

    std::atomic<int> Saves{0};
    std::atomic<int> Mixed{0};

private:
    const std::string m_Current;
    const std::string m_Definitions;
};

// Requests race the container's commits: a commit runs before a request or
// after it, and never saves a configuration half changed.
TEST_F(InstanceConfigHandlerTest, RequestsRacingCommitsNeverSaveAHalfChange)
{
    Run();
    // The start's container gives its place, and its index, to this one.
    const Vorsk::SmartPtr<Tolvan::KeywordIndexEngineContainer> started = InstanceTesting::ContainerOf(*m_Instance);
    started->Stop(true);
    started->ClearCommitWrappers();
    const Vorsk::SmartPtr<SavedConfigurationSpy> spy(
        new SavedConfigurationSpy(m_Folder.Current, m_Files.Definitions()));
    Tolvan::KeywordIndexEngineContainerConfig config;
    config.SetConfigPath(Platform::WidenUtf8(m_Files.File("config")));
    config.SetIndexFilesPath(Platform::WidenUtf8(m_Files.File("index")));
    config.SetTransactionsUpdateFrequency(3600);
    config.SetEnableLinksRankingEngine(false);
    Vorsk::SmartPtr<Tolvan::KeywordIndexEngineContainer> container(
        new Tolvan::KeywordIndexEngineContainer(config, Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get())));
    container->AddCommitWrapper(Vorsk::SmartPtr<Tolvan::CommitWrapper>(spy.Get()));
    container->AddCommitWrapper(
        Vorsk::SmartPtr<Tolvan::CommitWrapper>(new Tolvan::CommitWrapperT<Instance>(m_Instance.Get())));
    container->Start(false);
    InstanceTesting::SetContainer(*m_Instance, container);

    constexpr int REQUESTS = 60;
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::thread requests([&] {
        ConfigClient client(PipeName());
        for (int request = 0; request < REQUESTS; ++request) {
            const std::u16string number = Platform::WidenUtf8(std::to_string(request));
            // The subject first and the agent last, many changes between:
            // a save in the middle would show them apart.
            Changes changes = {SetGlobal(ConfigHelpers::MA_MAIL_ALERT_SUBJECT_NAME, u"g" + number)};
            for (int filler = 0; filler < 200; ++filler)
                changes.push_back(SetGlobal(ConfigHelpers::MAXIMUM_RESULTS_NAME, u"1" + number));
            changes.push_back(SetGlobal(u"WebUserAgent", u"agent " + number));
            const ResultChangeConfig result = client.ChangeConfig(changes);
            answered += result.GetResultError().Error() ? 0 : 1;
        }
        done = true;
    });
    // The configuration lock lets new readers in ahead of a waiting writer:
    // the commits leave it free a moment between them, as the container's
    // own rhythm does.
    while (!done) {
        container->Flush();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    requests.join();
    container->Flush();
    EXPECT_EQ(answered, REQUESTS);
    EXPECT_GT(spy->Saves, 1);
    RecordProperty("saves", spy->Saves.load());
    EXPECT_EQ(spy->Mixed, 0);
    EXPECT_EQ(SavedGlobalValue(m_Folder.Current, m_Files.Definitions(), u"WebUserAgent"),
              u"agent " + Platform::WidenUtf8(std::to_string(REQUESTS - 1)));
    EXPECT_FALSE(ConfigFolder::Exists(m_Folder.Transaction()));
    container->Stop(false);
    InstanceTesting::SetContainer(*m_Instance, Vorsk::SmartPtr<Tolvan::KeywordIndexEngineContainer>());
}

// ---- The records of "config.trn" ----

class ConfigTransactionFileTest : public ::testing::Test {
protected:
    std::string Current() const { return m_Scratch.File("current.cfg"); }
    std::string Path() const { return m_Scratch.File("config.trn"); }

    Vorsk::Testing::ScratchDirectory m_Scratch;
};

// One record as the table gives it: 4 + 18 + 26 + 2 + 1 + 10 + 4 bytes.
TEST_F(ConfigTransactionFileTest, ARecordByteByByte)
{
    RequestChangeConfig::ChangeConfig change = SetGlobal(ConfigHelpers::READONLY_NAME, u"true");
    change.ID(7);
    const std::string expected = Vorsk::Testing::LittleEndianBytes()
                                     .U32(4)
                                     .U16(8).Raw(std::string("R\0e\0a\0d\0O\0n\0l\0y\0", 16))
                                     .U16(12).Raw(std::string("/\0K\0y\0t\0o\0/\0G\0l\0o\0b\0a\0l\0", 24))
                                     .U16(0)
                                     .U8(0)
                                     .U16(4).Raw(std::string("t\0r\0u\0e\0", 8))
                                     .U32(7)
                                     .Get();
    ASSERT_EQ(expected.size(), 65u);
    EXPECT_EQ(Vorsk::Testing::Hex(ConfigTransactionFile::Encode({change})), Vorsk::Testing::Hex(expected));

    // A value of 70,000 units takes the long count: 0xFFFF, then 32 bits.
    change.Value(std::u16string(70000, u'v'));
    const std::string encoded = ConfigTransactionFile::Encode({change});
    const std::size_t at = 4 + 18 + 26 + 2 + 1;
    EXPECT_EQ(Vorsk::Testing::Hex(encoded.substr(at, 6)), "FF FF 70 11 01 00");
    EXPECT_EQ(encoded.size(), 65u - 8 + 4 + 140000);
    Vorsk::ByteStreamBuf buffer(encoded);
    const ConfigTransactionFile::Contents read = ConfigTransactionFile::Parse(buffer);
    ASSERT_EQ(read.Changes.size(), 1u);
    EXPECT_EQ(read.Changes[0].Value().size(), 70000u);
    EXPECT_EQ(read.TornLength, 0u);
}

// A record cut short ends the file: the whole records before it are read,
// the torn tail is reported and cut off, by a read and by the next append.
TEST_F(ConfigTransactionFileTest, ATornTailIsCutOff)
{
    const ConfigTransactionFile file(Current());
    const Changes first = {SetGlobal(u"A", u"1"), SetGlobal(u"B", u"2")};
    const Changes next = {SetGlobal(u"C", u"3")};
    const std::string whole = ConfigTransactionFile::Encode(first);
    const std::string torn = ConfigTransactionFile::Encode(next).substr(0, 11);
    for (const bool byAppend : {false, true}) {
        SCOPED_TRACE(byAppend);
        Vorsk::Testing::WriteFile(Path(), whole + torn);
        if (byAppend) {
            const ConfigTransactionFile::Mark mark = file.Append(ConfigTransactionFile::Encode(next));
            EXPECT_EQ(mark.Length, whole.size());
            EXPECT_FALSE(mark.Created);
            Changes both = first;
            both.insert(both.end(), next.begin(), next.end());
            EXPECT_TRUE(SameChanges(file.Read().Changes, both));
            file.CutBack(mark);
            EXPECT_EQ(ConfigFolder::Bytes(Path()), whole);
        } else {
            const ConfigTransactionFile::Contents read = file.Read();
            EXPECT_TRUE(SameChanges(read.Changes, first));
            EXPECT_EQ(read.WholeLength, whole.size());
            EXPECT_EQ(read.TornLength, torn.size());
            EXPECT_EQ(ConfigFolder::Bytes(Path()), whole);
        }
    }
}

// An append that created the file is undone by removing it; a missing file
// reads as empty.
TEST_F(ConfigTransactionFileTest, AnAppendThatCreatedTheFileIsUndoneByRemovingIt)
{
    const ConfigTransactionFile file(Current());
    EXPECT_TRUE(file.Read().Changes.empty());
    const ConfigTransactionFile::Mark mark = file.Append(ConfigTransactionFile::Encode({SetGlobal(u"A", u"1")}));
    EXPECT_TRUE(mark.Created);
    EXPECT_EQ(ConfigFolder::Mode(Path()), 0600u);
    file.CutBack(mark);
    EXPECT_FALSE(file.Exists());
}

} // namespace
