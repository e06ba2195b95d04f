// The visitor of the instance-wide settings, applied to an instance whose
// container runs over a scratch folder, with a crawlers engine over
// recording crawlers where crawling is concerned, a mail alert talking to
// the SMTP recorder (python3-aiosmtpd), and clients under other accounts
// (root and setpriv) for the account lists. Each test changes Global values
// in the configuration in memory and hands the recorded modifications to
// the visitors as a change request does, or hands one record to the global
// settings' visitor alone to see which later records it leaves.

#include "InstanceMailAlertTestSupport.h"
#include "InstanceTestAccounts.h"
#include "InstanceVisitorsTestSupport.h"

#include "CrawlersEngineFakes.h"

#include <Converter/ConvertersConfig.h>
#include <CrawlersEngine/CrawlersEngine.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>
#include <VorskThread/VorskThisThread.h>
#include <VorskWindows/VorskNTNetwork.h>

#include <Platform/SecurityIdentifier.h>

#include <CommandDispatcher/CommandDispatcher.h>
#include <CommandDispatcher/CommandDispatcherCore.h>
#include <CommandDispatcher/ConverterManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace InstanceGlobalVisitorTests {

using namespace Tolvan::Testing::Visitors;
using Priority = VorskThread::ThreadPriority::Priority;
using Record = Config::XMLConfigModification;
using Tolvan::CrawlersFactoryCallInterface;

// A value record of the section at `path`, as the configuration records
// one: the section's path followed by "/".
Record ValueAt(const std::u16string& path, const std::u16string& name)
{
    return Record{Config::VALUE_UPDATED, name, path + u"/", {}, {}};
}

Record GlobalValue(const std::u16string& name)
{
    return ValueAt(ConfigHelpers::SECTION_GLOBAL, name);
}

// The names and paths of records, in order.
std::vector<std::u16string> Names(const InstanceTesting::Modifications& modifications)
{
    std::vector<std::u16string> names;
    for (const Record& record : modifications)
        names.push_back(record.Path + u":" + record.Name);
    return names;
}

std::u16string Named(const Record& record)
{
    return record.Path + u":" + record.Name;
}

VorskSecurity::NetworkID IdentityOf(const Platform::SidBytes& sid)
{
    return VorskSecurity::NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size()),
                                    VorskWindows::NTNetwork::GetLocalComputerName());
}

class GlobalVisitorTest : public VisitorsTest {
protected:
    void TearDown() override
    {
        VisitorsTest::TearDown();
        m_Engine.Reset();
        // Every thread of the test program at its own priority again.
        if (VorskThread::ThisThread::ProcessPriority() != m_Priority)
            VorskThread::ThisThread::ProcessPriority(m_Priority);
    }

    template <class Text>
    void SetGlobal(const std::u16string& name, const Text& text)
    {
        *Edit(ConfigHelpers::SECTION_GLOBAL)->GetValue(name) = text;
    }
    std::u16string Global(const std::u16string& name) { return Text(ConfigHelpers::SECTION_GLOBAL, name); }

    // A crawlers engine over recording crawlers of the three kinds, with
    // the instance's crawling settings, for an instance opened without one.
    void AttachCrawlersEngine()
    {
        const std::vector<std::string> kinds = {CrawlersFactoryCallInterface::WEB_CRAWLER,
                                                CrawlersFactoryCallInterface::FILE_CRAWLER,
                                                CrawlersFactoryCallInterface::MAPI_CRAWLER};
        m_Engine = new Tolvan::CrawlersEngine(
            Vorsk::RefCount<CrawlersFactoryCallInterface>(new Tolvan::Testing::FakeFactory(kinds, kinds, m_Journal)),
            InstanceTesting::GetCrawlersEngineConfig(*m_Instance),
            Vorsk::RefCount<Tolvan::CommandDispatcherCallInterface>(new Tolvan::Testing::FakeDispatcher(m_Journal)),
            m_NoLog, m_NoLog);
        InstanceTesting::SetCrawlersEngine(*m_Instance, m_Engine);
        m_Journal.Take();
    }
    // The crawlers' calls since the last look, each cut to "who:Operation".
    std::vector<std::string> Calls()
    {
        std::vector<std::string> calls = m_Journal.Take();
        for (std::string& call : calls)
            call = call.substr(0, call.find(' '));
        return calls;
    }
    static std::vector<std::string> EachCrawler(const std::string& operation)
    {
        return {std::string("FILECRAWLER2.0:") + operation, std::string("MAPICRAWLER2.0:") + operation,
                std::string("WebCrawler:") + operation};
    }

    // The container's settings as it holds them.
    KeywordIndexEngineContainerConfig ContainerSettings()
    {
        KeywordIndexEngineContainerConfig settings;
        Container().GetKeywordIndexEngineContainerConfig(settings);
        return settings;
    }

    // Hands the record named `name` of `modifications` to the global
    // settings' visitor alone.
    void VisitGlobal(InstanceTesting::Modifications& modifications, const std::u16string& name)
    {
        const auto at = std::find_if(modifications.begin(), modifications.end(),
                                     [&](const Record& record) { return record.Name == name; });
        ASSERT_NE(at, modifications.end());
        InstanceTesting::VisitGlobal(*m_Instance, modifications, at);
    }

    Vorsk::SmartPtr<Tolvan::CrawlersEngine> m_Engine;
    const Priority m_Priority = VorskThread::ThisThread::ProcessPriority();
};

std::string OneIndex(const std::string& folder)
{
    return Indexes(Index("3", Mirror("1", Slice("1", folder)), Collection("1", "Docs")));
}

// ---- The read-only mode ----

TEST_F(GlobalVisitorTest, ReadOnlyInTheCurrentModeDoesNothing)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        Run({{ConfigHelpers::READONLY_NAME, readOnly ? "true" : "false"}});
        const std::uint32_t state = m_Instance->GetState();
        const auto scheduler = InstanceTesting::Scheduler(*m_Instance);
        m_Log->Clear();
        InstanceTesting::Modifications modifications = {GlobalValue(ConfigHelpers::READONLY_NAME)};
        InstanceTesting::VisitGlobal(*m_Instance, modifications, modifications.begin());
        EXPECT_EQ(m_Instance->GetState(), state);
        // No restart: the same scheduler, nothing logged.
        EXPECT_EQ(InstanceTesting::Scheduler(*m_Instance).Get(), scheduler.Get());
        EXPECT_TRUE(Logged().empty());
        Close();
    }
}

// The restart applies the converters, sources and field aliases of the
// configuration: their later records go, up to a later "ReadOnly"; other
// later records stay.
TEST_F(GlobalVisitorTest, ReadOnlyTrueRestartsReadOnlyAndDropsWhatTheStartApplied)
{
    Run();
    ASSERT_EQ(m_Instance->GetState() & STARTED_WRITABLE, STARTED_WRITABLE);
    SetGlobal(ConfigHelpers::READONLY_NAME, std::u16string(u"true"));
    m_Log->Clear();
    const std::u16string source = IndexPath("3") + u"/Collections/1/Sources/2";
    InstanceTesting::Modifications modifications = {
        GlobalValue(ConfigHelpers::READONLY_NAME),
        ValueAt(u"/Kyto/Converters/1", u"NumberOfThreads"),
        ValueAt(source, u"Reputation"),
        ValueAt(IndexPath("3") + u"/FieldAliases/1", u"MapTo"),
        GlobalValue(ConfigHelpers::QUERIES_DISABLED_NAME),
        ValueAt(IndexPath("3") + u"/Mirrors/1/Slices/1", u"QueryCacheSize"),
        GlobalValue(ConfigHelpers::READONLY_NAME),
        ValueAt(u"/Kyto/Converters/2", u"NumberOfThreads"),
    };
    InstanceTesting::VisitGlobal(*m_Instance, modifications, modifications.begin());

    EXPECT_EQ(Lines(Severity::IMPORTANT), (std::vector<std::u16string>{u"Enabling the read-only mode.",
                                                                       u"Read-only mode is enabled."}));
    EXPECT_EQ(m_Instance->GetState() & (Instance::STATE_STARTED | Instance::STATE_READ_WRITE),
              Instance::STATE_STARTED);
    EXPECT_EQ(Names(modifications),
              (std::vector<std::u16string>{Named(GlobalValue(ConfigHelpers::READONLY_NAME)),
                                           Named(GlobalValue(ConfigHelpers::QUERIES_DISABLED_NAME)),
                                           IndexPath("3") + u"/Mirrors/1/Slices/1/:QueryCacheSize",
                                           Named(GlobalValue(ConfigHelpers::READONLY_NAME)),
                                           u"/Kyto/Converters/2/:NumberOfThreads"}));
}

TEST_F(GlobalVisitorTest, ReadOnlyFalseStartsAStoppedInstanceReadWrite)
{
    Run({{ConfigHelpers::READONLY_NAME, "true"}});
    InstanceTesting::Stop(*m_Instance);
    ASSERT_EQ(m_Instance->GetState(), STOPPED);

    // "true" while stopped is no change of mode.
    m_Log->Clear();
    InstanceTesting::Modifications unchanged = {GlobalValue(ConfigHelpers::READONLY_NAME)};
    InstanceTesting::VisitGlobal(*m_Instance, unchanged, unchanged.begin());
    EXPECT_EQ(m_Instance->GetState(), STOPPED);
    EXPECT_TRUE(Logged().empty());

    SetGlobal(ConfigHelpers::READONLY_NAME, std::u16string(u"false"));
    Apply();
    EXPECT_EQ(Lines(Severity::IMPORTANT), (std::vector<std::u16string>{u"Disabling the read-only mode.",
                                                                       u"Read-only mode is disabled."}));
    EXPECT_EQ(m_Instance->GetState() & STARTED_WRITABLE, STARTED_WRITABLE);
}

// ---- Queries disabled, crawling paused ----

TEST_F(GlobalVisitorTest, QueriesDisabledSwitchesTheStateAndSaysSo)
{
    Open(OneIndex(File("slice")));
    const struct {
        const char16_t* Value;
        bool Disabled;
        const char16_t* Logged;
    } steps[] = {
        // Already enabled: it stays so, and says it.
        {u"false", false, u"NORMAL: Queries are enabled."},
        {u"true", true, u"NORMAL: Queries are disabled."},
        {u"true", true, u"NORMAL: Queries are disabled."},
        {u"false", false, u"NORMAL: Queries are enabled."},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(Platform::NarrowToUtf8(step.Value));
        m_Log->Clear();
        InstanceTesting::Modifications modifications = {GlobalValue(ConfigHelpers::QUERIES_DISABLED_NAME)};
        SetGlobal(ConfigHelpers::QUERIES_DISABLED_NAME, std::u16string(step.Value));
        InstanceTesting::VisitGlobal(*m_Instance, modifications, modifications.begin());
        EXPECT_EQ((m_Instance->GetState() & Instance::STATE_QUERIES_DISABLED) != 0, step.Disabled);
        EXPECT_EQ(m_Instance->GetState() & STARTED_WRITABLE, STARTED_WRITABLE);
        EXPECT_EQ(Logged(), std::vector<std::u16string>{step.Logged});
    }
}

TEST_F(GlobalVisitorTest, CrawlingPausedTellsTheCrawlersOfAReadWriteInstance)
{
    Open(OneIndex(File("slice")));

    SetGlobal(ConfigHelpers::CRAWLING_PAUSED_NAME, true);
    Apply();
    EXPECT_NE(m_Instance->GetState() & Instance::STATE_CRAWLING_PAUSED, 0u);
    std::vector<std::string> expected = EachCrawler("ConfigChanged");
    for (const std::string& call : EachCrawler("Pause"))
        expected.push_back(call);
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(Logged(), std::vector<std::u16string>{u"NORMAL: Indexing is disabled."});
    // The engine's settings say indexing is off.
    EXPECT_TRUE(InstanceTesting::GetCrawlersEngineConfig(*m_Instance).GetIndexingDisabled());

    // Already paused: nothing.
    m_Log->Clear();
    InstanceTesting::Modifications again = {GlobalValue(ConfigHelpers::CRAWLING_PAUSED_NAME)};
    InstanceTesting::VisitGlobal(*m_Instance, again, again.begin());
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Logged().empty());

    // Resumed once the engine knows indexing is on again (it resumes
    // nothing while indexing is off).
    SetGlobal(ConfigHelpers::CRAWLING_PAUSED_NAME, false);
    Apply();
    EXPECT_EQ(m_Instance->GetState() & Instance::STATE_CRAWLING_PAUSED, 0u);
    expected = EachCrawler("ConfigChanged");
    for (const std::string& call : EachCrawler("Resume"))
        expected.push_back(call);
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(Logged(), std::vector<std::u16string>{u"NORMAL: Indexing is enabled."});
}

// Read-only: nothing at once; the next start reads the value.
TEST_F(GlobalVisitorTest, CrawlingPausedOnAReadOnlyInstanceChangesNothing)
{
    Open(OneIndex(File("slice")), STARTED_READ_ONLY);
    AttachCrawlersEngine();
    SetGlobal(ConfigHelpers::CRAWLING_PAUSED_NAME, true);
    SetGlobal(ConfigHelpers::ADMINISTRATORS_NAME, std::u16string(u"nobody-at-all"));
    InstanceTesting::Modifications modifications = Recorded();
    VisitGlobal(modifications, ConfigHelpers::CRAWLING_PAUSED_NAME);
    EXPECT_EQ(m_Instance->GetState(), STARTED_READ_ONLY);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Logged().empty());
    // Not a refresh either: the account list waits for its own turn.
    EXPECT_EQ(modifications.size(), 2u);
    EXPECT_EQ(Global(ConfigHelpers::CRAWLING_PAUSED_NAME), u"true");
}

// ---- Values that cannot change ----

TEST_F(GlobalVisitorTest, FoldersAndCacheSizesThatCannotChangeAreRefused)
{
    const struct {
        const std::u16string* Name;
        std::uint32_t State;
        bool Refused;
    } cases[] = {
        {&ConfigHelpers::INDEX_FILES_PATH_NAME, STARTED_WRITABLE, true},
        {&ConfigHelpers::LOG_FILES_PATH_NAME, STOPPED, true},
        {&ConfigHelpers::CONVERTER_FILES_PATH, STARTED_READ_ONLY, true},
        {&ConfigHelpers::CRAWLER_FILES_PATH, Instance::STATE_START_FAILED, true},
        // Never started: the folders are what the first start will use.
        {&ConfigHelpers::INDEX_FILES_PATH_NAME, 0, false},
        // The caches, whatever the state.
        {&ConfigHelpers::WEB_DB_CACHE_SIZE_NAME, 0, true},
        {&ConfigHelpers::URI_CACHE_SIZE_NAME, STARTED_WRITABLE, true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(Platform::NarrowToUtf8(*entry.Name) + " " + std::to_string(entry.State));
        Open(OneIndex(File("slice")), entry.State);
        const std::u16string before = Global(*entry.Name);
        const std::u16string after = entry.Name == &ConfigHelpers::WEB_DB_CACHE_SIZE_NAME ||
                                             entry.Name == &ConfigHelpers::URI_CACHE_SIZE_NAME
                                         ? u"4096"
                                         : Platform::WidenUtf8(File("moved"));
        SetGlobal(*entry.Name, after);
        Apply();
        // What is committed.
        EXPECT_EQ(Global(*entry.Name), entry.Refused ? before : after);
        EXPECT_TRUE(Recorded().empty());
        EXPECT_EQ(Lines(Severity::ERROR),
                  entry.Refused ? std::vector<std::u16string>{Refused(*entry.Name)} : std::vector<std::u16string>{});
    }
}

// ---- The container's and slices' settings ----

TEST_F(GlobalVisitorTest, MaximumTermsPerQueryReachesEverySliceHostedHere)
{
    Open(Indexes(Index("3", Mirror("1", Slice("1", File("a1")) + Slice("2", File("far"), "searchbox")) +
                                Mirror("2", Slice("1", File("b1"))),
                       "") +
                 "<PhysicalIndex ID=\"4\">" + Value("Name", "Side") + "<Mirrors>" + Mirror("1", Slice("7", File("c7"))) +
                 "</Mirrors><Collections/></PhysicalIndex>"));
    SetGlobal(ConfigHelpers::MAXIMUM_TERMS_PER_QUERY_NAME, 5u);
    Apply();
    for (const auto& [slice, engine] : m_Engines) {
        SCOPED_TRACE(std::get<0>(slice) * 100 + std::get<1>(slice) * 10 + std::get<2>(slice));
        EXPECT_EQ(engine->GetConfig()->GetMaximumTermsPerQuery(), 5u);
    }
    EXPECT_EQ(m_Engines.size(), 3u);
    EXPECT_TRUE(Logged().empty()) << Platform::NarrowToUtf8(Logged().front());

    // A read-only slice takes no settings: they wait for the next start.
    Open(OneIndex(File("slice")), STARTED_READ_ONLY);
    const std::uint32_t before = Engine(3, 1, 1).GetConfig()->GetMaximumTermsPerQuery();
    SetGlobal(ConfigHelpers::MAXIMUM_TERMS_PER_QUERY_NAME, before + 3);
    Apply();
    EXPECT_EQ(Engine(3, 1, 1).GetConfig()->GetMaximumTermsPerQuery(), before);
    EXPECT_EQ(Global(ConfigHelpers::MAXIMUM_TERMS_PER_QUERY_NAME), Platform::WidenUtf8(std::to_string(before + 3)));
    EXPECT_TRUE(Logged().empty()) << Platform::NarrowToUtf8(Logged().front());
}

TEST_F(GlobalVisitorTest, IndexingSettingsReachTheContainerAndTheSlices)
{
    Open(OneIndex(File("slice")));
    SetGlobal(ConfigHelpers::TRANS_MAX_DOC_SIZE_NAME, 10u);
    SetGlobal(ConfigHelpers::TRANS_UPDATE_FREQ_NAME, 45u);
    SetGlobal(ConfigHelpers::INDEXING_PRIORITY_NAME, std::u16string(u"lowest"));
    Apply();
    const KeywordIndexEngineContainerConfig settings = ContainerSettings();
    EXPECT_EQ(settings.GetTransactionsMaxDocumentsSize(), 10240u);
    EXPECT_EQ(settings.GetTransactionsUpdateFrequency(), 45u);
    EXPECT_EQ(settings.GetIndexingPriority(), VorskThread::ThreadPriority::LOWEST);
    EXPECT_EQ(Engine(3, 1, 1).GetConfig()->GetIndexingPriority(), VorskThread::ThreadPriority::LOWEST);

    // Read-only: the container takes them, the slices wait.
    Open(OneIndex(File("slice")), STARTED_READ_ONLY);
    const Priority slicePriority = Engine(3, 1, 1).GetConfig()->GetIndexingPriority();
    SetGlobal(ConfigHelpers::TRANS_MAX_DOC_SIZE_NAME, 20u);
    SetGlobal(ConfigHelpers::INDEXING_PRIORITY_NAME, std::u16string(u"highest"));
    Apply();
    EXPECT_EQ(ContainerSettings().GetTransactionsMaxDocumentsSize(), 20480u);
    EXPECT_EQ(Engine(3, 1, 1).GetConfig()->GetIndexingPriority(), slicePriority);

    // Stopped: nothing runs to be told.
    Open(OneIndex(File("slice")), STOPPED);
    SetGlobal(ConfigHelpers::TRANS_MAX_DOC_SIZE_NAME, 30u);
    Apply();
    EXPECT_EQ(Global(ConfigHelpers::TRANS_MAX_DOC_SIZE_NAME), u"30");
}

// The pinned results live in the container's settings beside the Global
// values: new settings keep them.
TEST_F(GlobalVisitorTest, TheMailProfileReachesTheContainerAndTheMailCrawlerPinnedResultsStay)
{
    Open(OneIndex(File("slice")));
    KeywordIndexEngineContainerConfig settings = ContainerSettings();
    settings.GetFixedResults()[3].push_back({{u"kyto"}, {}});
    Container().SetKeywordIndexEngineContainerConfig(settings);

    SetGlobal(ConfigHelpers::MAPI_PROFILE_NAME, std::u16string(u"Outlook"));
    Apply();
    settings = ContainerSettings();
    EXPECT_EQ(settings.GetMapiProfile(), u"Outlook");
    ASSERT_EQ(settings.GetFixedResults().count(3), 1u);
    EXPECT_EQ(settings.GetFixedResults().at(3).front().first, std::vector<std::u16string>{u"kyto"});
    // Every crawler has its settings again; the mail crawler's name the profile.
    const std::vector<std::string> calls = m_Journal.Take();
    ASSERT_EQ(calls.size(), 3u);
    const std::string profile("O\0u\0t\0l\0o\0o\0k\0", 14);
    EXPECT_NE(calls[1].find("MAPICRAWLER2.0:ConfigChanged"), std::string::npos);
    EXPECT_NE(calls[1].find(profile), std::string::npos);
    EXPECT_TRUE(Logged().empty()) << Platform::NarrowToUtf8(Logged().front());
}

// A refused folder later in the change does not keep the container from
// taking the settings that may change.
TEST_F(GlobalVisitorTest, ARefusedFolderLaterInTheChangeLeavesTheContainerItsOwn)
{
    Open(OneIndex(File("slice")));
    const std::u16string folder = ContainerSettings().GetIndexFilesPath();
    SetGlobal(ConfigHelpers::TRANS_MAX_DOC_SIZE_NAME, 12u);
    SetGlobal(ConfigHelpers::INDEX_FILES_PATH_NAME, Platform::WidenUtf8(File("moved")));
    Apply();
    EXPECT_EQ(ContainerSettings().GetTransactionsMaxDocumentsSize(), 12u * 1024u);
    EXPECT_EQ(ContainerSettings().GetIndexFilesPath(), folder);
    EXPECT_EQ(Global(ConfigHelpers::INDEX_FILES_PATH_NAME), folder);
    EXPECT_EQ(Lines(Severity::ERROR), std::vector<std::u16string>{Refused(ConfigHelpers::INDEX_FILES_PATH_NAME)});
}

// ---- The conversion settings ----

// All ten, whichever changed; the word corrector and the post-conversion
// script are not among them.
TEST_F(GlobalVisitorTest, TheConversionSettingsAreTheTenValuesAlone)
{
    Open(OneIndex(File("slice")));
    const std::string script = File("post.js");
    Vorsk::Testing::WriteFile(script, "var a;");
    const Tolvan::ConvertersConfig& converters = InstanceTesting::Converters(*m_Instance);
    const bool corrector = converters.GetGenerateWordCorrectorLexicon();
    SetGlobal(ConfigHelpers::LANG_TOLERANCE_SIZE_NAME, 7u);
    SetGlobal(ConfigHelpers::MAXIMUM_NUMBER_OF_POSITIONS_NAME, 99u);
    SetGlobal(ConfigHelpers::SUMMARY_SIZE_NAME, 12u);
    SetGlobal(ConfigHelpers::MAXIMUM_WORD_LENGTH_NAME, 33u);
    SetGlobal(ConfigHelpers::STEMMING_IGNORED_FIELDS_NAME, std::u16string(u"@Title;;@body"));
    SetGlobal(ConfigHelpers::REJECT_WORD_WITH_TOO_MANY_DIGITS_NAME, false);
    SetGlobal(ConfigHelpers::REJECT_WORD_WITH_CONSONANTS_STRETCH_NAME, false);
    SetGlobal(ConfigHelpers::REJECT_WORD_WITH_VOYELS_STRETCH_NAME, false);
    SetGlobal(ConfigHelpers::USE_LANGUAGE_SPECIFIC_RULES_NAME, false);
    SetGlobal(ConfigHelpers::CONVERSION_MODULE_MAXIMUM_IDLE_TIME, 45u);
    SetGlobal(ConfigHelpers::CONVERSION_DEADLINE_NAME, 75u);
    SetGlobal(ConfigHelpers::ENABLE_WORD_CORRECTOR_LEXICON_NAME, !corrector);
    SetGlobal(ConfigHelpers::POSTCONVERSION_SCRIPT_PATH, Platform::WidenUtf8(script));
    InstanceTesting::RefreshConversionSettings(*m_Instance);
    EXPECT_EQ(converters.GetLangToleranceSize(), 7u);
    EXPECT_EQ(converters.GetMaximumNumberOfPositions(), 99u);
    EXPECT_EQ(converters.GetSummarySize(), 12u);
    EXPECT_EQ(converters.GetMaximumWordLength(), 33u);
    EXPECT_EQ(converters.GetStemmingIgnoredField(), (std::set<std::string>{"@body", "@title"}));
    EXPECT_FALSE(converters.GetRejectWordWithTooManyDigits());
    EXPECT_FALSE(converters.GetRejectWordWithConsonantsStretch());
    EXPECT_FALSE(converters.GetRejectWordWithVoyelsStretch());
    EXPECT_FALSE(converters.GetUseLanguageSpecificRules());
    EXPECT_EQ(converters.GetMaximumIdleTime(), 45u);
    EXPECT_EQ(converters.GetConversionDeadline(), 75u);
    EXPECT_EQ(converters.GetGenerateWordCorrectorLexicon(), corrector);
    EXPECT_EQ(converters.GetPostConversionScript().GetCode(), u"");
}

// Without a command dispatcher (a read-only instance, or this build's
// start) the conversion values are a general refresh, and the converters
// read them at the next start.
TEST_F(GlobalVisitorTest, WithoutADispatcherConversionValuesRefresh)
{
    Open(OneIndex(File("slice")));
    const std::uint32_t summary = InstanceTesting::Converters(*m_Instance).GetSummarySize();
    SetGlobal(ConfigHelpers::SUMMARY_SIZE_NAME, summary + 4);
    SetGlobal(ConfigHelpers::MAX_QUEUED_DOC_TO_CONVERT, 17u);
    SetGlobal(ConfigHelpers::POSTCONVERSION_SCRIPT_LANGUAGE, std::u16string(u"javascript"));
    SetGlobal(ConfigHelpers::VERBOSE_LOGGING_NAME, true);
    InstanceTesting::Modifications modifications = Recorded();
    VisitGlobal(modifications, ConfigHelpers::SUMMARY_SIZE_NAME);
    EXPECT_EQ(InstanceTesting::Converters(*m_Instance).GetSummarySize(), summary);
    // The refresh covered the others.
    EXPECT_EQ(Names(modifications), std::vector<std::u16string>{Named(GlobalValue(ConfigHelpers::SUMMARY_SIZE_NAME))});
}

// A started read-write instance hands the ten values to its dispatcher,
// whose converters convert with them from the next document on.
TEST_F(GlobalVisitorTest, TheConversionSettingsReachTheRunningDispatcher)
{
    // As a start reads it: with its pinned results' section.
    Run({}, Indexes(Index("3", Mirror("1", Slice("1", File("slice"))), Collection("1", "Docs"), "<FixedResults/>")));
    ASSERT_TRUE(InstanceTesting::HasCommandDispatcher(*m_Instance));
    const auto dispatched = [&] {
        return InstanceTesting::RunningDispatcher(*m_Instance).GetCore().GetConverterManager().GetConvertersConfig();
    };
    const std::uint32_t summary = dispatched().GetSummarySize();
    SetGlobal(ConfigHelpers::SUMMARY_SIZE_NAME, summary + 4);
    SetGlobal(ConfigHelpers::MAXIMUM_WORD_LENGTH_NAME, 41u);
    InstanceTesting::Modifications modifications = Recorded();
    VisitGlobal(modifications, ConfigHelpers::SUMMARY_SIZE_NAME);
    EXPECT_EQ(dispatched().GetSummarySize(), summary + 4);
    EXPECT_EQ(dispatched().GetMaximumWordLength(), 41u);
}

// ---- The general refresh ----

class GlobalRefreshTest : public GlobalVisitorTest {
protected:
    void SetUp() override
    {
        GlobalVisitorTest::SetUp();
        m_Accounts = std::make_unique<Tolvan::Testing::TestAccountFiles>();
    }
    void TearDown() override
    {
        GlobalVisitorTest::TearDown();
        m_Accounts.reset();
    }
    std::unique_ptr<Tolvan::Testing::TestAccountFiles> m_Accounts;
};

TEST_F(GlobalRefreshTest, OneRefreshAppliesTheProcessPriorityAndTheAccountLists)
{
    Open(OneIndex(File("slice")));
    const Priority other = m_Priority == VorskThread::ThreadPriority::BELOW_NORMAL
                               ? VorskThread::ThreadPriority::NORMAL
                               : VorskThread::ThreadPriority::BELOW_NORMAL;
    SetGlobal(ConfigHelpers::PROCESS_PRIORITY_NAME,
              std::u16string(other == VorskThread::ThreadPriority::NORMAL ? u"normal" : u"belownormal"));
    SetGlobal(ConfigHelpers::ADMINISTRATORS_NAME, std::u16string(u"jdoe"));
    SetGlobal(ConfigHelpers::IMPERSONATORS_NAME, std::u16string(u"staff"));
    InstanceTesting::Modifications modifications = Recorded();
    VisitGlobal(modifications, ConfigHelpers::PROCESS_PRIORITY_NAME);
    // One refresh: the account lists' records are covered.
    EXPECT_EQ(modifications.size(), 1u);
    EXPECT_EQ(VorskThread::ThisThread::ProcessPriority(), other);
    EXPECT_EQ(InstanceTesting::AdministratorsAllowed(*m_Instance).count(IdentityOf(Platform::UserSid(1000))), 1u);
    EXPECT_EQ(InstanceTesting::ImpersonatorsAllowed(*m_Instance).count(IdentityOf(Platform::GroupSid(1500))), 1u);
    EXPECT_EQ(InstanceTesting::AdministratorsAllowed(*m_Instance).count(IdentityOf(Platform::GroupSid(1500))), 0u);
    // The crawlers have their settings again.
    EXPECT_EQ(Calls(), EachCrawler("ConfigChanged"));

    // Through the visitors, as a change request hands them: both applied.
    Open(OneIndex(File("slice")));
    SetGlobal(ConfigHelpers::ADMINISTRATORS_NAME, std::u16string(u"staff"));
    SetGlobal(ConfigHelpers::PROCESS_PRIORITY_NAME, std::u16string(u"normal"));
    Apply();
    EXPECT_EQ(VorskThread::ThisThread::ProcessPriority(), VorskThread::ThreadPriority::NORMAL);
    EXPECT_EQ(InstanceTesting::AdministratorsAllowed(*m_Instance).count(IdentityOf(Platform::GroupSid(1500))), 1u);
    EXPECT_TRUE(Recorded().empty());
}

// A refresh covers only what it applies: a value with a setting of its own
// is applied in its turn; a later "ReadOnly" ends what it covers; records
// of the sections below Global stay.
TEST_F(GlobalRefreshTest, ARefreshCoversOnlyTheValuesItApplies)
{
    Open(OneIndex(File("slice")));
    InstanceTesting::Modifications modifications = {
        GlobalValue(ConfigHelpers::ADMINISTRATORS_NAME),
        GlobalValue(ConfigHelpers::SYSTEM_LOG_LEVEL_NAME),
        GlobalValue(ConfigHelpers::QUERIES_DISABLED_NAME),
        GlobalValue(ConfigHelpers::MA_SMTP_SERVER_NAME),
        GlobalValue(ConfigHelpers::TRANS_MAX_DOC_SIZE_NAME),
        ValueAt(ConfigHelpers::SECTION_GLOBAL + u"/Schedules/4", u"Enable"),
        GlobalValue(ConfigHelpers::PROCESS_PRIORITY_NAME),
        GlobalValue(ConfigHelpers::READONLY_NAME),
        GlobalValue(ConfigHelpers::VERBOSE_LOGGING_NAME),
    };
    VisitGlobal(modifications, ConfigHelpers::ADMINISTRATORS_NAME);
    EXPECT_EQ(Names(modifications), (std::vector<std::u16string>{
                                        Named(GlobalValue(ConfigHelpers::ADMINISTRATORS_NAME)),
                                        Named(GlobalValue(ConfigHelpers::QUERIES_DISABLED_NAME)),
                                        Named(GlobalValue(ConfigHelpers::MA_SMTP_SERVER_NAME)),
                                        Named(GlobalValue(ConfigHelpers::TRANS_MAX_DOC_SIZE_NAME)),
                                        ConfigHelpers::SECTION_GLOBAL + u"/Schedules/4/:Enable",
                                        Named(GlobalValue(ConfigHelpers::READONLY_NAME)),
                                        Named(GlobalValue(ConfigHelpers::VERBOSE_LOGGING_NAME)),
                                    }));

    // "QueriesDisabled" and "Administrators" in one change: both applied.
    SetGlobal(ConfigHelpers::ADMINISTRATORS_NAME, std::u16string(u"jdoe"));
    SetGlobal(ConfigHelpers::QUERIES_DISABLED_NAME, true);
    Apply();
    EXPECT_NE(m_Instance->GetState() & Instance::STATE_QUERIES_DISABLED, 0u);
    EXPECT_EQ(InstanceTesting::AdministratorsAllowed(*m_Instance).count(IdentityOf(Platform::UserSid(1000))), 1u);
    EXPECT_EQ(Logged(), std::vector<std::u16string>{u"NORMAL: Queries are disabled."});
}

// Declarations honoured, and administration allowed, as soon as the lists
// change: the pipe transport has the new impersonators' uids.
class GlobalAccountsTest : public GlobalVisitorTest {
protected:
    void SetUp() override
    {
        GlobalVisitorTest::SetUp();
        if (!Vorsk::Testing::SystemAccounts::Available() || std::system("command -v setpriv >/dev/null") != 0)
            GTEST_SKIP() << "clients under other accounts need root and setpriv";
        m_Accounts = std::make_unique<Vorsk::Testing::SystemAccounts>();
        m_Accounts->AddUser("kyt-gadmin");
        m_Accounts->AddUser("kyt-gimp");
        Tolvan::Testing::TestAccountFiles::Forget();
        Run();
    }
    void TearDown() override
    {
        GlobalVisitorTest::TearDown();
        Tolvan::Testing::TestAccountFiles::Forget();
        m_Accounts.reset();
    }

    // The answer of `code` to a client run as `user`, declaring the
    // identities of `declared` (a uid) when it is not empty.
    std::string AskAs(const std::string& user, std::uint32_t code, const std::string& declared = "")
    {
        return Vorsk::Testing::CommandOutput("setpriv --reuid=" + user + " --regid=" + user + " --init-groups '" +
                                             INSTANCE_TEST_CLIENT + "' '" + PipeName() + "' " +
                                             std::to_string(code) + " " + declared + " 2>&1");
    }

    std::unique_ptr<Vorsk::Testing::SystemAccounts> m_Accounts;
};

TEST_F(GlobalAccountsTest, NewAccountListsTakeEffectAtOnce)
{
    const std::string denied = "1 80040201 The access is denied.\n";
    const std::uint32_t states = Tolvan::InstanceMessages::GetStates;
    ASSERT_EQ(AskAs("kyt-gadmin", states), denied);
    ASSERT_EQ(AskAs("kyt-gimp", states, "0"), denied);

    SetGlobal(ConfigHelpers::ADMINISTRATORS_NAME, std::u16string(u"kyt-gadmin"));
    SetGlobal(ConfigHelpers::IMPERSONATORS_NAME, std::u16string(u"kyt-gimp"));
    Apply();
    EXPECT_NE(AskAs("kyt-gadmin", states), denied);
    // Root's identities, declared by an impersonator, count now.
    const std::string honoured = AskAs("kyt-gimp", states, "0");
    EXPECT_NE(honoured, denied);
    EXPECT_NE(honoured, "no answer\n");
    // Undeclared, the impersonator is no administrator.
    EXPECT_EQ(AskAs("kyt-gimp", states), denied);
}

// ---- The mail alert ----

using Tolvan::Testing::MailAlert::MailedComments;
using Tolvan::Testing::MailAlert::Server;

class GlobalMailAlertTest : public GlobalVisitorTest {
protected:
    static constexpr std::chrono::seconds IDLE_WAIT{20};

    void SetUp() override
    {
        GlobalVisitorTest::SetUp();
        Tolvan::Testing::MailAlert::StartRecorder();
    }

    // An initialised instance whose complete mail settings name the
    // recorder, with `changes` over them.
    Instance& RunWithMail(const std::map<std::u16string, std::string>& changes = {})
    {
        Instance& instance = Run(Tolvan::Testing::MailAlert::Settings(changes));
        // What the start added to the configuration is not the test's
        // change.
        InstanceTesting::Config(instance).CommitModifications();
        m_Log->Clear();
        return instance;
    }
    Vorsk::SmartPtr<VorskNetwork::LogToMail> Alert() { return InstanceTesting::MailAlert(*m_Instance); }
    // An entry of `severity` on each of the three logs.
    void LogOnEveryLog(Severity severity, const std::u16string& text)
    {
        InstanceTesting::SystemLog(*m_Instance)->AddEntry(u"system " + text, severity);
        InstanceTesting::CrawlersLog(*m_Instance)->AddEntry(u"crawlers " + text, severity);
        InstanceTesting::QueriesLog(*m_Instance)->AddEntry(u"queries " + text, severity);
    }
};

TEST_F(GlobalMailAlertTest, RecipientAndServerInOneChangeRebuildTheAlertOnce)
{
    // Nothing listens there: only the new server can take the mail.
    RunWithMail({{ConfigHelpers::MA_SMTP_SERVER_NAME, "192.0.2.1"}});
    const auto before = Alert();
    ASSERT_TRUE(before);
    SetGlobal(ConfigHelpers::MA_MAIL_ALERT_TO_NAME, std::u16string(u"new@kyto.test"));
    SetGlobal(ConfigHelpers::MA_SMTP_SERVER_NAME, std::u16string(u"127.0.0.1"));
    SetGlobal(ConfigHelpers::SYSTEM_LOG_LEVEL_NAME, std::u16string(u"errors"));
    InstanceTesting::Modifications modifications = Recorded();
    VisitGlobal(modifications, ConfigHelpers::MA_MAIL_ALERT_TO_NAME);
    // The server's record went with the rebuild; the log level waits.
    EXPECT_EQ(Names(modifications),
              (std::vector<std::u16string>{Named(GlobalValue(ConfigHelpers::MA_MAIL_ALERT_TO_NAME)),
                                           Named(GlobalValue(ConfigHelpers::SYSTEM_LOG_LEVEL_NAME))}));
    const auto alert = Alert();
    ASSERT_TRUE(alert);
    EXPECT_NE(alert.Get(), before.Get());
    EXPECT_EQ(alert->GetVersion(), u"3.50");
    EXPECT_EQ(alert->GetServer(), VorskWindows::NTNetwork::GetLocalComputerName().substr(0, 15));

    InstanceTesting::CrawlersLog(*m_Instance)->AddEntry(u"a crawler failed", Severity::ERROR);
    InstanceTesting::QueriesLog(*m_Instance)->AddEntry(u"a query warned", Severity::WARNING);
    ASSERT_TRUE(alert->WaitIdle(IDLE_WAIT));
    const auto mails = Server().Transactions();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"new@kyto.test"});
    EXPECT_EQ(mails[0].sender, "kyto@alerts.test");
    EXPECT_EQ(MailedComments(), std::vector<std::string>{"a crawler failed"});
}

// An address or identification the change sets is checked before anything
// of the alert changes; the password is never part of what is said.
TEST_F(GlobalMailAlertTest, AnInvalidSettingFailsTheChangeAndKeepsTheAlert)
{
    const std::string password = "pa55-w0rd-never-told";
    const struct {
        const std::u16string* Name;
        const char16_t* Value;
        const char16_t* Error;
    } cases[] = {
        {&ConfigHelpers::MA_MAIL_ALERT_TO_NAME, u"admin@kyto.test;nobody", u"Invalid email address : nobody."},
        {&ConfigHelpers::MA_MAIL_ALERT_FROM_NAME, u"kyto at alerts", u"Invalid email address : kyto at alerts."},
        {&ConfigHelpers::MA_SMTP_IDENTIFICATION_NAME, u"not a domain!",
         u"The not a domain! SMTP identification is an invalid domain name"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(Platform::NarrowToUtf8(entry.Value));
        RunWithMail();
        const auto before = Alert();
        ASSERT_TRUE(before);
        SetGlobal(ConfigHelpers::MA_SMTP_PASSWORD_NAME, Platform::WidenUtf8(password));
        SetGlobal(*entry.Name, std::u16string(entry.Value));
        SetGlobal(ConfigHelpers::MA_SMTP_SERVER_NAME, std::u16string(u"192.0.2.1"));
        InstanceTesting::Modifications modifications = Recorded();
        const std::u16string error = Tolvan::Testing::Raises<Instance::InvalidConfigException>(
            [&] { VisitGlobal(modifications, ConfigHelpers::MA_SMTP_PASSWORD_NAME); });
        EXPECT_EQ(error, entry.Error);
        EXPECT_EQ(modifications.size(), 3u);
        EXPECT_EQ(Alert().Get(), before.Get());
        for (const std::u16string& line : Logged())
            EXPECT_EQ(line.find(Platform::WidenUtf8(password)), std::u16string::npos);
        // Still mailing through the recorder.
        Server().Clear();
        InstanceTesting::SystemLog(*m_Instance)->AddEntry(u"still mailed", Severity::ERROR);
        ASSERT_TRUE(before->WaitIdle(IDLE_WAIT));
        EXPECT_EQ(MailedComments(), std::vector<std::string>{"still mailed"});
        Close();
    }
}

TEST_F(GlobalMailAlertTest, NoneTakesTheAlertOffTheThreeLogs)
{
    RunWithMail();
    const auto before = Alert();
    ASSERT_TRUE(before);
    SetGlobal(ConfigHelpers::MA_MAIL_ALERT_ON_ERROR_NAME, std::u16string(u"none"));
    Apply();
    EXPECT_FALSE(Alert());
    EXPECT_TRUE(Logged().empty());
    LogOnEveryLog(Severity::FATAL, u"failed");
    ASSERT_TRUE(before->WaitIdle(IDLE_WAIT));
    EXPECT_TRUE(Server().Transactions().empty());
}

TEST_F(GlobalMailAlertTest, FatalErrorsMailsTheFatalEntriesAlone)
{
    RunWithMail();
    SetGlobal(ConfigHelpers::MA_MAIL_ALERT_ON_ERROR_NAME, std::u16string(u"fatalerrors"));
    Apply();
    const auto alert = Alert();
    ASSERT_TRUE(alert);
    LogOnEveryLog(Severity::ERROR, u"erred");
    LogOnEveryLog(Severity::FATAL, u"failed");
    ASSERT_TRUE(alert->WaitIdle(IDLE_WAIT));
    EXPECT_EQ(MailedComments(), (std::vector<std::string>{"system failed", "crawlers failed", "queries failed"}));

    // Back to "errors": every error again.
    Server().Clear();
    SetGlobal(ConfigHelpers::MA_MAIL_ALERT_ON_ERROR_NAME, std::u16string(u"Errors"));
    Apply();
    ASSERT_TRUE(Alert());
    InstanceTesting::SystemLog(*m_Instance)->AddEntry(u"an error", Severity::ERROR);
    ASSERT_TRUE(Alert()->WaitIdle(IDLE_WAIT));
    EXPECT_EQ(MailedComments(), std::vector<std::string>{"an error"});
}

// Turned on with a setting missing: no alert, and the instance says why.
TEST_F(GlobalMailAlertTest, AnIncompleteAlertIsNoneAndSaysSo)
{
    RunWithMail({{ConfigHelpers::MA_MAIL_ALERT_ON_ERROR_NAME, "none"}, {ConfigHelpers::MA_SMTP_SERVER_NAME, ""}});
    ASSERT_FALSE(Alert());
    SetGlobal(ConfigHelpers::MA_MAIL_ALERT_ON_ERROR_NAME, std::u16string(u"errors"));
    Apply();
    EXPECT_FALSE(Alert());
    EXPECT_EQ(Logged(), std::vector<std::u16string>{u"WARNING: The mail alert system is not properly configured."});

    // Completed: on.
    m_Log->Clear();
    SetGlobal(ConfigHelpers::MA_SMTP_SERVER_NAME, std::u16string(u"127.0.0.1"));
    Apply();
    EXPECT_TRUE(Alert());
    EXPECT_TRUE(Logged().empty());
}

} // namespace InstanceGlobalVisitorTests
