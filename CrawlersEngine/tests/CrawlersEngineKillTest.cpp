// The crawlers engine as the index container's commit participant, killed
// (SIGKILL) in a child process. The child runs a real container (one slice)
// whose participants are this engine (through the container's adapter) and
// a reporter; the engine has the real command dispatcher, which converts
// through the conversion module, and the real source-information database;
// a fake crawler adds, updates and deletes documents made from the
// python3.11-doc pages and stores refresh records. Commits come as the
// dispatcher's delayed commit decides (the crawler asks for them now and
// then, the delay shortened to 150 ms); the reporter keeps, at each
// pre-commit, the number of commands accepted so far (and of those begun:
// a command being handed over may or may not be in the commit) and the
// database's content, and tells the parent each commit that returned. The parent kills
// the child at random moments and at numbered steps of the container's
// commit, of the database's trees and of the spool file.
//
// After each kill the parent starts the container again (its recovery
// commits or rolls back every participant; without a marker it rolls them
// back itself) and finds, for the commit that stands (the reporter's own
// committed record):
//   - every command accepted before its pre-commit in the index (the last
//     version of its address, or the address gone for a delete) or
//     pending again (queued, or handed back by GetPendingCommands);
//   - no change of a command begun after it in the index;
//   - the database equal to its content at that pre-commit.
//
// CI runs a few rounds of each kind; KYTO_SOAK=1 runs KYTO_KILL_ROUNDS (20)
// of each.

#include "CrawlersEngineFakes.h"
#include "InformationSourceTestSupport.h"
#include "SourceInfoDBTestSupport.h"

#include "../../CommandDispatcher/src/CommandSpooler/SpoolFileCrashPoints.h"
#include "../../CommandDispatcher/tests/CommandTestSupport.h"
#include "../../CommandDispatcher/tests/ConversionTestSupport.h"
#include "../../KeywordIndexEngine/src/files/KIECrashPoints.h"
#include "../../VorskBTree/src/VorskBTreeCrashPoints.h"

#include <CommandDispatcher/CommandDispatcher.h>
#include <CommandDispatcher/CommandDispatcherCore.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <CrawlersEngine/CrawlersEngine.h>
#include <CrawlersEngine/CrawlersEngineConfig.h>

#include <FileDocuments/FileDocuments.h>

#include <Converter/Converter.h>
#include <Converter/ConverterConfig.h>

#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <Platform/Utf8.h>

#include <Tolvan/CommitWrapper.h>
#include <Tolvan/DocumentInformation.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskSafeReplace.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>

#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace CrawlersEngineKillTesting {

using namespace Tolvan;
namespace fs = std::filesystem;

const SourceKey KEY(1, 1, 1);
constexpr int ADDRESSES = 10;
constexpr int COMMANDS = 60;
// The dispatcher's delay between a request to commit and the commit.
constexpr std::uint32_t COMMIT_DELAY = 150;

// ---- The workload, the same in the child and in the parent ----

struct Step {
    bool remove = false;
    int address = 0;
    std::uint32_t page = 0;
    bool refresh = false;
};

std::vector<Step> Workload(std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Step> steps(COMMANDS);
    for (Step& step : steps) {
        step.address = static_cast<int>(random() % ADDRESSES);
        step.remove = random() % 5 == 0;
        step.page = static_cast<std::uint32_t>(random());
        step.refresh = random() % 3 == 0;
    }
    return steps;
}

std::u16string Address(int address)
{
    return u"file:///kill/page" + Platform::WidenUtf8(std::to_string(address)) + u".html";
}

// The entity tag of command `number` (from 1): which command the index
// holds for an address.
std::string Tag(std::uint32_t number)
{
    return "c" + std::to_string(number);
}

const std::vector<std::string>& Pages()
{
    static const std::vector<std::string> pages = Vorsk::Testing::HtmlPagesUnder(KeywordIndexCorpus::DEFAULT_CORPUS);
    return pages;
}

// ---- Kill points ----

enum class Points { NONE, CONTAINER, DATABASE, SPOOL };

Points g_Points = Points::NONE;
std::uint32_t g_Occurrence = 0;
std::uint32_t g_Seen = 0;
std::uint8_t g_Target = 0;

void Reached(Points points, std::uint8_t point)
{
    if (points == g_Points && point == g_Target && ++g_Seen == g_Occurrence)
        Vorsk::Testing::KillSelf();
}

void ContainerPoint(Testing::KIECrashPoint point)
{
    Reached(Points::CONTAINER, static_cast<std::uint8_t>(point));
}
void DatabasePoint(VorskBTree::Testing::CrashPoint point)
{
    Reached(Points::DATABASE, static_cast<std::uint8_t>(point));
}
void SpoolPoint(Testing::SpoolCrashPoint point)
{
    Reached(Points::SPOOL, static_cast<std::uint8_t>(point));
}

// ---- The participants ----

// Keeps, at each pre-commit, the commands accepted so far and the
// database's content ("state-<commit>"), and its own committed record: the
// number of the commit that stands ("reporter.prepared" at pre-commit,
// renamed over "reporter.committed" at commit).
// How far the child's crawler got: `started` is set before a command is
// handed to the dispatcher, `accepted` once the crawler returned. A
// pre-commit between the two may hold that command or not.
struct CrawlProgress {
    std::atomic<std::uint32_t> started{0};
    std::atomic<std::uint32_t> accepted{0};
};

class CommitReporter : public CommitWrapper {
public:
    CommitReporter(std::string folder, SourceInfoDB& db, const CrawlProgress* progress, int descriptor)
        : m_Folder(std::move(folder)), m_DB(db), m_Progress(progress), m_Descriptor(descriptor)
    {
    }

    void Pause() override {}
    void Resume() override {}
    // The engine, locked before, holds the database's lock.
    void Lock() override
    {
        ++m_Commit;
        if (m_Descriptor >= 0)
            Vorsk::Testing::Tell(m_Descriptor, Vorsk::Testing::CHILD_BEGIN, m_Commit);
    }
    void PreCommit(const ProcessedDocumentSet&) override
    {
        std::ostringstream state;
        // Accepted before started: read the other way round, a command
        // accepted in between would show as accepted but not begun.
        const std::uint32_t accepted = m_Progress ? m_Progress->accepted.load() : 0;
        const std::uint32_t started = m_Progress ? m_Progress->started.load() : 0;
        state << accepted << ' ' << started << '\n'
              << Testing::StreamedBytes(Testing::ContentOf(m_DB)).size() << '\n'
              << Testing::StreamedBytes(Testing::ContentOf(m_DB));
        Save(StateFile(m_Folder, m_Commit), state.str());
        Save(m_Folder + "/reporter.prepared", std::to_string(m_Commit));
    }
    // A second Commit (recovery repeating the direction) finds nothing
    // prepared and changes nothing.
    void Commit() override
    {
        if (fs::exists(m_Folder + "/reporter.prepared"))
            VorskFile::DurableRename(m_Folder + "/reporter.prepared", m_Folder + "/reporter.committed");
        m_Committed = true;
    }
    void Rollback() override
    {
        std::error_code ignored;
        fs::remove(m_Folder + "/reporter.prepared", ignored);
    }
    void Unlock() override
    {
        if (m_Committed && m_Descriptor >= 0)
            Vorsk::Testing::Tell(m_Descriptor, Vorsk::Testing::CHILD_END, m_Commit);
        m_Committed = false;
    }

    static std::string StateFile(const std::string& folder, std::uint32_t commit)
    {
        return folder + "/state-" + std::to_string(commit);
    }

private:
    static void Save(const std::string& name, const std::string& bytes)
    {
        if (VorskFile::SafeReplace::Replace(name, bytes).Failed())
            throw std::runtime_error("cannot write " + name);
    }

    std::string m_Folder;
    SourceInfoDB& m_DB;
    const CrawlProgress* m_Progress;
    int m_Descriptor;
    std::uint32_t m_Commit = 0;
    bool m_Committed = false;
};

// The file crawler of the test: it builds the documents and commands of
// the workload and hands them to the dispatcher the engine gave it, and
// stores refresh records of its source.
class KillCrawler : public Testing::FakeCrawler {
public:
    KillCrawler(Testing::Journal& journal, CommandDispatcherCallInterface* dispatcher)
        : Testing::FakeCrawler(CrawlersFactoryCallInterface::FILE_CRAWLER, "", journal), m_Dispatcher(dispatcher)
    {
    }
    void AddSource(const InformationSourcePtr& source) override
    {
        Testing::FakeCrawler::AddSource(source);
        m_Source = source;
    }

    void Crawl(const Step& step, std::uint32_t number)
    {
        const std::u16string uri = Address(step.address);
        if (step.remove) {
            m_Dispatcher->AddCommand(CommandPtr(new DeleteURICommand(KEY, uri, false, false, LogEntryPtr())));
        } else {
            const std::string& page = Pages()[step.page % Pages().size()];
            const Vorsk::SmartPtr<Document> document = FileDocuments::ReadFileDocument(
                page, KeywordIndexCorpus::PageKind::HTML, Tag(number), FileDocuments::SourceSettings{KEY});
            document->URI(uri);
            m_Dispatcher->AddCommand(CommandPtr(new AddCommand(KEY, uri, false, document, u"", 0, LogEntryPtr())));
        }
        // Now and then a crawler asks for what it did to be committed.
        if (number % 4 == 0)
            m_Dispatcher->CommitCurrentTransaction();
        if (!step.refresh || !m_Source)
            return;
        const SourceInfoDB::SourceInfoRecordPtr& record = m_Source->GetSourceInfo();
        record->LockDB();
        const auto refresh = record->AddRefreshInfoRecord(RefreshInfo());
        refresh->SetStatus(RefreshInfo::REFRESH_RUNNING);
        refresh->SetLastRefreshedDocument(uri);
        refresh->Update(true);
        record->UnlockDB();
    }

private:
    CommandDispatcherCallInterface* m_Dispatcher;
    InformationSourcePtr m_Source;
};

class KillFactory : public CrawlersFactoryCallInterface {
public:
    explicit KillFactory(Testing::Journal& journal) : m_Journal(journal) {}
    void GetAllCrawlerID(std::vector<std::string>& ids) const override { ids.push_back(FILE_CRAWLER); }
    CrawlerPtr CreateCrawler(const std::string&, Vorsk::BinaryStreamT<unsigned int>&,
                             CommandDispatcherCallInterface* dispatcher, const Vorsk::SmartPtr<Vorsk::LogCallInterface>&,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>&) override
    {
        crawler = new KillCrawler(m_Journal, dispatcher);
        return CrawlerPtr(crawler);
    }

    KillCrawler* crawler = nullptr;

private:
    Testing::Journal& m_Journal;
};

// ---- One server: container, dispatcher, engine ----


class Server {
public:
    // `descriptor` and `progress`: the child's; the parent passes -1 and
    // null.
    Server(const std::string& folder, int descriptor, const CrawlProgress* progress)
    {
        fs::create_directories(folder + "/spool");
        fs::create_directories(folder + "/db");
        const std::u16string index = Platform::WidenUtf8(folder + "/index");
        KeywordIndexEngineContainerConfig config;
        config.SetConfigPath(index);
        config.SetIndexFilesPath(index);
        // Commits when asked: the crawler asks the dispatcher, whose delayed
        // commit is shortened here.
        config.SetTransactionsUpdateFrequency(3600);
        container = new KeywordIndexEngineContainer(config, log);
        container->AddPhysicalIndex(KEY.GetPhysicalIndexID());
        container->AddCollectionForPhysical(KEY.GetPhysicalIndexID(), KEY.GetCollectionID());
        container->AddAccessControlEntry(
            KEY.GetPhysicalIndexID(), KEY.GetCollectionID(), VorskSecurity::ObjectSecurityDescriptor::Allowed,
            VorskSecurity::NetworkID(
                VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World), u""));
        KeywordIndexEngineConfig sliceConfig(KEY.GetPhysicalIndexID(), 0, 0);
        sliceConfig.SetIndexFilesPath(Platform::WidenUtf8(folder + "/index/slice0"));
        sliceConfig.SetDocumentLevelSecurity(false);
        auto slice = std::make_unique<KeywordIndexEngine>(sliceConfig, RankingEngineConfig());
        container->AddSliceIndex(slice.get(), KEY.GetPhysicalIndexID(), 0, 0);
        slice.release(); // the container owns its slices

        ConvertersConfig converters;
        converters.AddConverterConfig(KEY, ConverterConfigPtr(new ConverterConfig()));
        converters.SetLangToleranceSize(0xFFFFFFFF);
        dispatcher = new CommandDispatcher(folder + "/spool", container, converters, log, log, 8, COMMIT_DELAY);
        dispatcherHolder = Vorsk::RefCount<CommandDispatcherCallInterface>(dispatcher);

        CrawlersEngineConfig engineConfig(folder + "/db");
        Vorsk::ByteStreamBuf bytes(std::string("settings"));
        Vorsk::BinaryStream stream(bytes);
        engineConfig.AddCrawlerConfig(CrawlersFactoryCallInterface::FILE_CRAWLER, stream);
        factory = new KillFactory(journal);
        engine = std::make_unique<CrawlersEngine>(Vorsk::RefCount<CrawlersFactoryCallInterface>(factory), engineConfig,
                                                  dispatcherHolder, CrawlersEngine::LogPtr(), CrawlersEngine::LogPtr());
        engineParticipant = new CommitWrapperT<CrawlersEngine>(engine.get());
        reporter = new CommitReporter(folder, engine->GetSourceInfoDB(), progress, descriptor);
        // Locked in this order, pre-committed the other way: the reporter
        // sees the database the engine holds.
        container->AddCommitWrapper(engineParticipant);
        container->AddCommitWrapper(reporter);
    }

    Vorsk::SmartPtr<Vorsk::LogCallInterface> log{new Testing::CountingLog()};
    Testing::Journal journal;
    Vorsk::SmartPtr<KeywordIndexEngineContainer> container;
    CommandDispatcher* dispatcher = nullptr;
    Vorsk::RefCount<CommandDispatcherCallInterface> dispatcherHolder;
    KillFactory* factory = nullptr;
    std::unique_ptr<CrawlersEngine> engine;
    Vorsk::SmartPtr<CommitWrapper> engineParticipant;
    Vorsk::SmartPtr<CommitReporter> reporter;
};

// ---- The child ----

void RunWorkload(const std::string& folder, std::uint32_t seed, int descriptor)
{
    CrawlProgress progress;
    Server server(folder, descriptor, &progress);
    server.container->Start(false);
    server.dispatcher->AddConverter(1, u"localhost", "", 2, VorskThread::ThreadPriority::NORMAL);
    if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount())
        Converter::SharedProxyManager()->Account(Testing::MODULE_ACCOUNT);
    server.dispatcher->StartIndexing();
    server.engine->AddSource(InformationSourcePtr(new Testing::TestSource({u"file:///kill"}, "FILECRAWLER2.0", KEY)));
    std::mt19937 pauses(seed);
    const std::vector<Step> steps = Workload(seed);
    for (std::uint32_t number = 1; number <= steps.size(); ++number) {
        progress.started = number;
        server.factory->crawler->Crawl(steps[number - 1], number);
        progress.accepted = number;
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + pauses() % 60));
    }
    // Until everything is applied and committed, then a crash.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server.dispatcher->GetCore().GetSpooler().PendingCount() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Vorsk::Testing::KillSelf();
}

// ---- The parent ----

class CrawlersEngineKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Pages().empty())
            GTEST_SKIP() << "python3.11-doc is not installed";
        Testing::ConversionFolder();
        ::setenv("KYTO_RUNTIME_DIR", m_Runtime.Path().c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("KYTO_RUNTIME_DIR");
        Vorsk::Testing::CommandOutput("rm -rf '" + m_Runtime.Path() + "'-convert-*");
    }

    void Rounds(Points points, const std::vector<std::uint8_t>& targets, std::uint32_t occurrences)
    {
        const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 3, 20);
        std::mt19937 random(20261219 + static_cast<std::uint32_t>(points));
        for (std::uint64_t round = 0; round < rounds && !HasFailure(); ++round) {
            const std::uint8_t target = targets.empty() ? 0 : targets[random() % targets.size()];
            const std::uint32_t occurrence = 1 + static_cast<std::uint32_t>(random() % occurrences);
            const std::uint32_t delay =
                points == Points::NONE ? 500000 + static_cast<std::uint32_t>(random() % 4500000) : 0;
            Round(points, target, occurrence, delay, static_cast<std::uint32_t>(random()));
        }
    }

    void Round(Points points, std::uint8_t target, std::uint32_t occurrence, std::uint32_t delay, std::uint32_t seed)
    {
        Vorsk::Testing::ScratchDirectory scratch;
        const std::string folder = scratch.Path();
        const auto arm = [points, target, occurrence] {
            g_Points = points;
            g_Target = target;
            g_Occurrence = occurrence;
            g_Seen = 0;
            Testing::SetKIECrashPointHook(&ContainerPoint);
            VorskBTree::Testing::SetCrashPointHook(&DatabasePoint);
            Testing::SetSpoolCrashPointHook(&SpoolPoint);
        };
        const Vorsk::Testing::ChildOutcome outcome = Vorsk::Testing::RunChild(
            arm, delay, [&](int descriptor) { RunWorkload(folder, seed, descriptor); });
        std::ostringstream when;
        when << "points " << static_cast<int>(points) << " target " << int(target) << " occurrence " << occurrence
             << " delay " << delay << " seed " << seed;
        ASSERT_FALSE(outcome.failed) << when.str();
        ++m_Rounds;
        for (const Vorsk::Testing::ChildMessage& message : outcome.messages)
            m_Commits += message.kind == Vorsk::Testing::CHILD_END ? 1 : 0;
        // The killed child's conversion module.
        Testing::AdoptedProcesses::EndAdopted();
        Vorsk::Testing::WaitForReleasedFiles(folder);
        Check(folder, seed, when.str());
    }

    // The server started again over what the child left.
    void Check(const std::string& folder, std::uint32_t seed, const std::string& when)
    {
        const bool forward = fs::exists(folder + "/index/KIECCommit.sentry");
        Server server(folder, -1, nullptr);
        server.container->Start(false);
        if (!forward) {
            // Without the marker the container may have had nothing to
            // settle: every participant goes back to its last commit.
            server.reporter->Rollback();
            server.engineParticipant->Rollback();
        }
        std::uint32_t committed = 0;
        const std::string record = Vorsk::Testing::ReadFile(folder + "/reporter.committed");
        if (!record.empty())
            committed = static_cast<std::uint32_t>(std::stoul(record));
        std::uint32_t accepted = 0;
        std::uint32_t started = 0;
        std::string content;
        if (committed != 0) {
            std::istringstream state(Vorsk::Testing::ReadFile(CommitReporter::StateFile(folder, committed)));
            std::size_t size = 0;
            state >> accepted >> started >> size;
            state.get();
            content.resize(size);
            state.read(content.data(), static_cast<std::streamsize>(size));
        }
        EXPECT_EQ(Testing::StreamedBytes(Testing::ContentOf(server.engine->GetSourceInfoDB())),
                  committed != 0 ? content : Testing::StreamedBytes(Testing::SourceInfoDBContent()))
            << when << ": the database is not that of commit " << committed;

        // What is pending again: queued, or handed back.
        std::set<std::u16string> pending;
        for (const CommandPtr& command : server.dispatcher->GetCore().GetSpooler().GetContents().pending)
            pending.insert(command->GetURI());
        CommandDispatcherCallInterface::PendingCommands handedBack;
        server.dispatcher->GetPendingCommands(KEY, handedBack);
        for (const Vorsk::SmartPtr<Command>& command : handedBack)
            EXPECT_TRUE(pending.contains(command->GetURI())) << when;

        const std::vector<Step> steps = Workload(seed);
        for (int address = 0; address < ADDRESSES; ++address) {
            const std::u16string uri = Address(address);
            // The last command of the address accepted before the pre-commit,
            // the one being handed over then (if it is of this address), and
            // every add of it begun up to then.
            std::optional<std::uint32_t> last;
            std::optional<std::uint32_t> handing;
            std::set<std::string> earlier;
            for (std::uint32_t number = 1; number <= started; ++number) {
                if (steps[number - 1].address != address)
                    continue;
                (number <= accepted ? last : handing) = number;
                if (!steps[number - 1].remove)
                    earlier.insert(Tag(number));
            }
            DocumentInformation information;
            const bool indexed = server.container->GetDocumentInformation(uri, KEY, false, information) &&
                                 server.container->DocumentIsIndexed(uri, KEY);
            const std::string where = when + ", " + Vorsk::Testing::Utf8(uri) + " after commit " +
                                      std::to_string(committed) + " of " + std::to_string(accepted) + " commands";
            // No change of a later command shows.
            if (indexed) {
                EXPECT_TRUE(earlier.contains(information.GetETag()))
                    << where << ": holds " << information.GetETag();
            }
            if (pending.contains(uri))
                continue;
            // The command being handed over may be in the commit: then the
            // index holds its outcome.
            if (handing) {
                const bool handedAdd = !steps[*handing - 1].remove;
                if (handedAdd ? indexed && information.GetETag() == Tag(*handing) : !indexed)
                    continue;
            }
            // Not pending: the index holds exactly the last command's outcome.
            if (last && !steps[*last - 1].remove) {
                EXPECT_TRUE(indexed) << where << ": command " << *last << " is lost";
                if (indexed) {
                    EXPECT_EQ(information.GetETag(), Tag(*last)) << where;
                }
            } else {
                EXPECT_FALSE(indexed) << where << ": still holds " << information.GetETag();
            }
        }
        server.container->Stop(false);
    }

    Vorsk::Testing::ScratchDirectory m_Runtime;
    Testing::AdoptedProcesses m_Adopted;
    std::uint32_t m_Rounds = 0;
    std::uint32_t m_Commits = 0;
};

TEST_F(CrawlersEngineKill, AtRandomMoments)
{
    Rounds(Points::NONE, {}, 1);
    std::printf("%u rounds, %u commits reported\n", m_Rounds, m_Commits);
}

TEST_F(CrawlersEngineKill, AtTheContainersCommitSteps)
{
    // Some fifteen steps a commit: the kills fall in the first three.
    Rounds(Points::CONTAINER, {static_cast<std::uint8_t>(Testing::KIECrashPoint::CONTAINER_COMMIT_STEP)}, 45);
    std::printf("%u rounds, %u commits reported\n", m_Rounds, m_Commits);
}

TEST_F(CrawlersEngineKill, AtTheDatabasesAndTheStoresTreeSteps)
{
    using VorskBTree::Testing::CrashPoint;
    Rounds(Points::DATABASE,
           {static_cast<std::uint8_t>(CrashPoint::PRE_COMMIT_1), static_cast<std::uint8_t>(CrashPoint::PRE_COMMIT_6),
            static_cast<std::uint8_t>(CrashPoint::PRE_COMMIT_11), static_cast<std::uint8_t>(CrashPoint::COMMIT_1),
            static_cast<std::uint8_t>(CrashPoint::COMMIT_3), static_cast<std::uint8_t>(CrashPoint::COMMIT_5)},
           8);
    std::printf("%u rounds, %u commits reported\n", m_Rounds, m_Commits);
}

TEST_F(CrawlersEngineKill, AtTheSpoolFilesSteps)
{
    using Testing::SpoolCrashPoint;
    Rounds(Points::SPOOL,
           {static_cast<std::uint8_t>(SpoolCrashPoint::SAVE_OPENED), static_cast<std::uint8_t>(SpoolCrashPoint::SAVE_SYNCED),
            static_cast<std::uint8_t>(SpoolCrashPoint::SAVE_FOLDER_SYNCED),
            static_cast<std::uint8_t>(SpoolCrashPoint::COMMIT_RENAMED)},
           3);
    std::printf("%u rounds, %u commits reported\n", m_Rounds, m_Commits);
}

} // namespace CrawlersEngineKillTesting
