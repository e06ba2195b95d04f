// The index maintenance and information requests against an instance with
// a real index container: the state it reports, its statistics and the
// crawlers' disk space, commits, flushes, compactions started, cancelled
// or refused for want of room, the refreshed account cache, the service
// account and the bare maximum of results.

#include "InstanceCrawlerHandlerSupport.h"

#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/InstanceMessages.h>

#include <KeywordIndexCorpus/IndexCorpus.h>
#include <KeywordIndexCorpus/PageQuery.h>

#include <VorskFile/VorskPath.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace InstanceInformationHandlerTests {

using Tolvan::Instance;
using Tolvan::InstanceMessages;
using Tolvan::InstanceTesting;
using Tolvan::ResultDefaultCommand;
using Tolvan::ResultGetState;
using Tolvan::Testing::Components;
using Tolvan::Testing::ExpectFailure;
using Tolvan::Testing::ExpectNoError;
using Tolvan::Testing::OTHER_ACCOUNT_UID;
using Tolvan::Testing::RawInstanceClient;
using Tolvan::Testing::ReadAnswer;
using Tolvan::Testing::RecordingLog;
using Tolvan::Testing::ServedConnection;
using Tolvan::Testing::WaitUntil;

const std::u16string ACCESS_DENIED = u"The access is denied.";

VorskSecurity::NetworkID Everyone()
{
    return VorskSecurity::NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World),
                                    u"");
}

class InstanceInformationHandlerTest : public Tolvan::Testing::InstanceHandlersTest {
protected:
    // The state the instance reports to `client`.
    static ResultGetState State(RawInstanceClient& client)
    {
        ResultGetState state;
        EXPECT_TRUE(client.SendRequest(InstanceMessages::GetStates));
        EXPECT_TRUE(ReadAnswer(client, state));
        return state;
    }

    template <class Result>
    static Result AskFor(RawInstanceClient& client, std::uint32_t code,
                         const std::string& record = std::string(RawInstanceClient::DEFAULT_RECORD_SIZE, '\0'))
    {
        Result result;
        EXPECT_TRUE(client.SendRequest(code, record));
        EXPECT_TRUE(ReadAnswer(client, result)) << "code " << code;
        return result;
    }

    static std::string Information(bool forceRefresh)
    {
        Tolvan::RequestRetrieveInformations request;
        request.SetForceRefresh(forceRefresh);
        return Tolvan::Testing::Encoded(request);
    }

    // A text document of source "Source 1", handed straight to the container.
    void AddToIndex(const std::string& name, const std::string& text)
    {
        const std::string folder = m_Files.File("documents");
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + name;
        Vorsk::Testing::WriteFile(path, text);
        const KeywordIndexCorpus::CorpusDocument page = KeywordIndexCorpus::LoadCorpusDocument(
            {path, KeywordIndexCorpus::PageKind::TEXT, 1}, KeywordIndexCorpus::DefaultWordForms());
        const Vorsk::SmartPtr<Tolvan::Document> document = KeywordIndexCorpus::MakeIndexDocument(page);
        document->SetSourceKey(Tolvan::Testing::SHARE_KEY);
        document->CaseSensitive(true);
        Container().AddDocument(page.URI, Tolvan::Testing::SHARE_KEY, document);
    }

    std::size_t Found(const std::u16string& query)
    {
        Tolvan::KeywordIndexEngineContainer::QueryScope scope;
        scope[3].push_back(1);
        return KeywordIndexCorpus::AskPage(Container(), query, {Everyone()}, scope, {.useWildcards = false})
            .results.size();
    }

    // Allows everyone in collection 1, so that queries find its documents.
    void OpenCollection()
    {
        Container().AddAccessControlEntry(3, 1, VorskSecurity::ObjectSecurityDescriptor::Allowed, Everyone());
    }
};

// ---- The state ----

TEST_F(InstanceInformationHandlerTest, AnInstanceThatNeverStartedIsStopped)
{
    WriteConfig();
    Instance& instance = Make();
    InstanceTesting::InitializeLogging(instance, Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
    InstanceTesting::InitializeSecurity(instance);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    RawInstanceClient client(ends[1]);
    ServedConnection served(instance, ends[0]);
    ASSERT_TRUE(client.Open());
    ASSERT_TRUE(client.SendConnect(true));
    const ResultGetState state = State(client);
    ExpectNoError(state);
    EXPECT_EQ(state.State(), ResultGetState::Stopped);
    // The maximum of results is told whatever the state.
    ASSERT_TRUE(client.SendRequest(InstanceMessages::RetrieveMaximumResultsPerQuery));
    std::string answer;
    ASSERT_TRUE(client.ReadMessage(answer));
    EXPECT_EQ(answer, RawInstanceClient::Bytes(1000));
    ASSERT_TRUE(client.SendMessage(RawInstanceClient::Bytes(InstanceMessages::END_OF_CONVERSATION)));
}

TEST_F(InstanceInformationHandlerTest, TheStateFollowsTheModeAndAStop)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        Instance& instance = Run({{Tolvan::ConfigHelpers::READONLY_NAME, readOnly ? "true" : "false"}});
        auto client = Connect(true);
        const ResultGetState running = State(*client);
        ExpectNoError(running);
        EXPECT_EQ(running.State(), readOnly ? ResultGetState::ReadOnly : ResultGetState::Started);
        InstanceTesting::Stop(instance);
        EXPECT_EQ(State(*client).State(), ResultGetState::OtherState);
        client.reset();
        m_Instance.Reset();
    }
}

TEST_F(InstanceInformationHandlerTest, ANonAdministratorIsToldNothing)
{
    Run();
    auto client = Connect(true, Tolvan::Testing::DeclaredUser(OTHER_ACCOUNT_UID));
    const ResultGetState state = State(*client);
    ExpectFailure(state, ACCESS_DENIED, Instance::RESULT_ACCESS_DENIED);
    EXPECT_EQ(state.State(), ResultGetState::OtherState);
    const Tolvan::ResultRetrieveDomainUser account =
        AskFor<Tolvan::ResultRetrieveDomainUser>(*client, InstanceMessages::RetrieveServiceDomainUser);
    ExpectFailure(account, ACCESS_DENIED, Instance::RESULT_ACCESS_DENIED);
    EXPECT_EQ(account.GetDomain(), u"");
    EXPECT_EQ(account.GetUser(), u"");
    EXPECT_FALSE(account.GetRunningUnderLSA());
}

// Request 22 signals the service's stop event, for an administrator only;
// the instance itself goes on until the service stops it.
TEST_F(InstanceInformationHandlerTest, AShutdownRequestSignalsTheStopEventForAnAdministratorOnly)
{
    Run();
    auto other = Connect(true, Tolvan::Testing::DeclaredUser(OTHER_ACCOUNT_UID));
    ExpectFailure(Ask(*other, InstanceMessages::Shutdown), ACCESS_DENIED, Instance::RESULT_ACCESS_DENIED);
    EXPECT_FALSE(m_StopEvent.Posted());
    auto administrator = Connect(true);
    ExpectNoError(Ask(*administrator, InstanceMessages::Shutdown));
    EXPECT_TRUE(m_StopEvent.Posted());
    EXPECT_NE(m_Instance->GetState() & Instance::STATE_STARTED, 0u);
}

// A compaction shows whatever the mode: the instance's word says read-only,
// its container compacts.
TEST_F(InstanceInformationHandlerTest, ACompactingInstanceSaysSoReadOnlyOrNot)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        Components components;
        components.Container = Components::ContainerMode::READ_WRITE;
        Start({{Tolvan::ConfigHelpers::READONLY_NAME, readOnly ? "true" : "false"}}, components);
        m_Gate->Close();
        Container().Shrink();
        ASSERT_TRUE(m_Gate->WaitForCompaction());
        auto client = Connect(true);
        EXPECT_EQ(State(*client).State(), ResultGetState::Shrinking);
        m_Gate->Open();
        ASSERT_TRUE(WaitUntil([&] { return !Container().IsShrinking(); }));
        EXPECT_EQ(State(*client).State(), readOnly ? ResultGetState::ReadOnly : ResultGetState::Started);
        client.reset();
        StopComponents();
        m_Gate = new Tolvan::Testing::CompactionGate;
    }
}

// ---- Statistics ----

TEST_F(InstanceInformationHandlerTest, StatisticsAreRefusedOnAStoppedInstance)
{
    InstanceTesting::Stop(Run());
    auto client = Connect(true);
    ExpectFailure(AskFor<Tolvan::ResultRetrieveInformations>(*client, InstanceMessages::RetrieveInformation,
                                                           Information(false)),
                  u"The instance must be started to perform this operation.",
                  Instance::RESULT_NOT_STARTED_OR_READ_ONLY);
}

TEST_F(InstanceInformationHandlerTest, StatisticsCountTheIndexAndTheCrawlersDiskSpace)
{
    Start();
    OpenCollection();
    AddToIndex("a.txt", "Kestrel\nThe kestrel hovers over the meadow.\n");
    AddToIndex("b.txt", "Harbour\nShips wait in the harbour.\n");
    Container().Flush();
    auto client = Connect(true);
    const Tolvan::ResultRetrieveInformations information =
        AskFor<Tolvan::ResultRetrieveInformations>(*client, InstanceMessages::RetrieveInformation, Information(true));
    ExpectNoError(information);
    EXPECT_EQ(information.NumberOfDocuments(), 2u);
    EXPECT_EQ(information.NumberOfDocuments(3, 1), 2u);
    EXPECT_FALSE(information.GetCachedStatistics());
    // The crawlers' files and their database.
    EXPECT_EQ(information.GetAdditionalDiskSpaceUsed(), m_Engine->GetDiskSpaceUsed());
    EXPECT_GE(information.GetAdditionalDiskSpaceUsed(), 3000u);
    // No command dispatcher in this instance: nothing pending.
    EXPECT_TRUE(information.GetPendingDocumentsStatistics().empty());
    // Without forcing, the container may answer from its last figures.
    ExpectNoError(
        AskFor<Tolvan::ResultRetrieveInformations>(*client, InstanceMessages::RetrieveInformation, Information(false)));
}

// Without a crawlers engine (a read-only instance), the crawlers' folder
// counts as the file system records it; without a folder, nothing.
TEST_F(InstanceInformationHandlerTest, WithoutCrawlersTheCrawlersFolderCounts)
{
    Start({{Tolvan::ConfigHelpers::READONLY_NAME, "true"}});
    auto client = Connect(true);
    const std::string folder = m_Files.File("crawler");
    Tolvan::ResultRetrieveInformations information =
        AskFor<Tolvan::ResultRetrieveInformations>(*client, InstanceMessages::RetrieveInformation, Information(false));
    ExpectNoError(information);
    EXPECT_EQ(information.GetAdditionalDiskSpaceUsed(), VorskFile::PathT<char>(folder).Size());

    *InstanceTesting::Config(*m_Instance)
         .GetSection(Tolvan::ConfigHelpers::SECTION_GLOBAL)
         ->GetValue(Tolvan::ConfigHelpers::CRAWLER_FILES_PATH) = std::u16string();
    information =
        AskFor<Tolvan::ResultRetrieveInformations>(*client, InstanceMessages::RetrieveInformation, Information(false));
    ExpectNoError(information);
    EXPECT_EQ(information.GetAdditionalDiskSpaceUsed(), 0u);
}

// ---- Commits and flushes ----

TEST_F(InstanceInformationHandlerTest, ACommitRequestCommitsTheCurrentTransaction)
{
    Start();
    AddToIndex("a.txt", "Kestrel\nThe kestrel hovers over the meadow.\n");
    const int before = m_Gate->Commits();
    auto client = Connect(true);
    ExpectNoError(AskFor<ResultDefaultCommand>(*client, InstanceMessages::CommitCurrentTrn));
    EXPECT_TRUE(WaitUntil([&] { return m_Gate->Commits() > before; }));
}

// A flush returns once the documents are searchable.
TEST_F(InstanceInformationHandlerTest, AFlushMakesEveryDocumentSearchable)
{
    Start();
    OpenCollection();
    AddToIndex("a.txt", "Kestrel\nThe kestrel hovers over the meadow.\n");
    EXPECT_EQ(Found(u"kestrel"), 0u);
    auto client = Connect(true);
    ExpectNoError(AskFor<ResultDefaultCommand>(*client, InstanceMessages::FlushAllDocuments));
    EXPECT_EQ(Found(u"kestrel"), 1u);
}

// ---- Compaction ----

TEST_F(InstanceInformationHandlerTest, ACompactionStartsAndCanBeCancelledWhileItRuns)
{
    Start();
    m_Gate->Close();
    auto client = Connect(true);
    ExpectNoError(AskFor<Tolvan::ResultShrinkIndexes>(*client, InstanceMessages::ShrinkIndexes));
    ASSERT_TRUE(m_Gate->WaitForCompaction());
    EXPECT_EQ(State(*client).State(), ResultGetState::Shrinking);

    // The cancel waits for the compaction's thread, which waits at the gate.
    ResultDefaultCommand cancelled;
    std::thread cancel([&] {
        auto other = Connect(true);
        cancelled = AskFor<Tolvan::ResultCancelShrinkIndexes>(*other, InstanceMessages::CancelShrinkIndexes);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_Gate->Open();
    cancel.join();
    ExpectNoError(cancelled);
    EXPECT_FALSE(Container().IsShrinking());
    EXPECT_TRUE(m_Log->WaitFor(u"Index compaction was canceled."));
    EXPECT_EQ(State(*client).State(), ResultGetState::Started);
    // With none running, a cancel does nothing.
    ExpectNoError(AskFor<Tolvan::ResultCancelShrinkIndexes>(*client, InstanceMessages::CancelShrinkIndexes));
}

// The index lies on a small file system of its own, in a mount namespace of
// this process alone: the container says there is no room, and nothing
// starts.
TEST_F(InstanceInformationHandlerTest, ACompactionWithoutRoomIsRefusedByTheContainer)
{
    const int original = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (original < 0 || ::unshare(CLONE_NEWNS) != 0) {
        if (original >= 0)
            ::close(original);
        GTEST_SKIP() << "no private mount namespace here: " << std::strerror(errno);
    }
    struct Restore {
        int Namespace;
        std::string Mount;
        ~Restore()
        {
            if (!Mount.empty())
                ::umount2(Mount.c_str(), MNT_DETACH);
            ::setns(Namespace, CLONE_NEWNS);
            ::close(Namespace);
        }
    } restore{original, std::string()};
    // Room for the index (its trees want 10 MiB free), not for a
    // compaction (the settings' minimum alone is 100 MiB). Nothing mounted
    // here is seen outside.
    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    const std::string small = m_Files.File("small");
    ::mkdir(small.c_str(), 0700);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=48m,mode=0700") != 0)
        GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
    restore.Mount = small;

    Components components;
    components.IndexFolder = small + "/index";
    Start({}, components);
    auto client = Connect(true);
    const Tolvan::ResultShrinkIndexes result =
        AskFor<Tolvan::ResultShrinkIndexes>(*client, InstanceMessages::ShrinkIndexes);
    EXPECT_TRUE(result.GetResultError().Error());
    EXPECT_EQ(result.GetCode(), Instance::RESULT_FAILED);
    const std::u16string text = result.GetResultError().ErrorMessage();
    EXPECT_EQ(text.rfind(u"There is not enough free space to compact the index. At least ", 0), 0u)
        << Vorsk::Testing::Utf8(text);
    EXPECT_FALSE(Container().IsShrinking());
    EXPECT_EQ(State(*client).State(), ResultGetState::Started);
    client.reset();
    StopComponents();
}

// ---- The account cache, the account, the maximum of results ----

TEST_F(InstanceInformationHandlerTest, TheAccountCacheIsRefreshed)
{
    Start();
    const VorskSecurity::SecurityIDPtr before =
        VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World);
    ASSERT_EQ(VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World).Get(), before.Get());
    auto client = Connect(true);
    ExpectNoError(AskFor<ResultDefaultCommand>(*client, InstanceMessages::UpdateFileSecurityCache));
    // Looked up afresh: another object.
    EXPECT_NE(VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World).Get(), before.Get());
}

TEST_F(InstanceInformationHandlerTest, TheServiceAccountIsTheOneTheInstanceWasBuiltWith)
{
    Run();
    {
        auto client = Connect(true);
        const Tolvan::ResultRetrieveDomainUser account =
            AskFor<Tolvan::ResultRetrieveDomainUser>(*client, InstanceMessages::RetrieveServiceDomainUser);
        ExpectNoError(account);
        EXPECT_EQ(account.GetDomain(), u"testdomain");
        EXPECT_EQ(account.GetUser(), u"testuser");
        EXPECT_FALSE(account.GetRunningUnderLSA());
    }
    m_Instance.Reset();

    // The local system account: not a named one.
    m_Instance = new Instance(m_Name, m_Files.Current(), m_Files.Last(), m_Files.Definitions(), m_StopWordsFile,
                              m_HighlightHeaderFile, u"NT AUTHORITY", u"SYSTEM", true, &m_StopEvent, m_ProcessLog);
    m_Instance->Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
    auto client = Connect(true);
    const Tolvan::ResultRetrieveDomainUser account =
        AskFor<Tolvan::ResultRetrieveDomainUser>(*client, InstanceMessages::RetrieveServiceDomainUser);
    ExpectNoError(account);
    EXPECT_EQ(account.GetDomain(), u"NT AUTHORITY");
    EXPECT_EQ(account.GetUser(), u"SYSTEM");
    EXPECT_TRUE(account.GetRunningUnderLSA());
}

// Search clients read one number after the code: no envelope, whoever
// asks, whatever the state; the connection goes on.
TEST_F(InstanceInformationHandlerTest, TheMaximumOfResultsIsABareNumberForAnyone)
{
    Instance& instance = Run({{Tolvan::ConfigHelpers::MAXIMUM_RESULTS_NAME, "777"}});
    auto other = Connect(true, Tolvan::Testing::DeclaredUser(OTHER_ACCOUNT_UID));
    auto administrator = Connect(true);
    m_Log->Clear();
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped);
        if (stopped) {
            InstanceTesting::Stop(instance);
            m_Log->Clear();
        }
        for (RawInstanceClient* client : {other.get(), administrator.get()}) {
            ASSERT_TRUE(client->SendRequest(InstanceMessages::RetrieveMaximumResultsPerQuery));
            std::string answer;
            ASSERT_TRUE(client->ReadMessage(answer));
            EXPECT_EQ(answer, RawInstanceClient::Bytes(777));
        }
    }
    // Served without checks: nobody was refused.
    EXPECT_TRUE(m_Log->Lines().empty());
}

// Without an answer to give, the connection ends, logged; the instance
// serves the next one.
TEST_F(InstanceInformationHandlerTest, AMaximumThatCannotBeReadEndsTheConnectionOnly)
{
    m_Files.EditDefinitions({{"<MaximumResults default=\"1000\" type=\"unsignedInt\" minInclusive=\"1\"/>", ""}});
    // A start reads the value too: the instance takes the started state
    // without one.
    Open({}, std::string());
    m_Log->Clear();
    auto client = Connect(true);
    ASSERT_TRUE(client->SendRequest(InstanceMessages::RetrieveMaximumResultsPerQuery));
    EXPECT_TRUE(client->Closed());
    ASSERT_TRUE(WaitUntil([&] { return !m_Log->Lines().empty(); }));
    const std::vector<RecordingLog::Line> lines = m_Log->Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Level, RecordingLog::Severity::ERROR);
    EXPECT_NE(lines[0].Text.find(u"MaximumResults"), std::u16string::npos) << Vorsk::Testing::Utf8(lines[0].Text);
    auto next = Connect(true);
    EXPECT_EQ(State(*next).State(), ResultGetState::Started);
}

} // namespace InstanceInformationHandlerTests
