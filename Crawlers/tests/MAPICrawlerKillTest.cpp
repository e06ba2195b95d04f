// The mail-store crawler killed (SIGKILL) while it crawls a Maildir tree:
// at random moments, right after a commit that stored its refresh records,
// and in the middle of a transaction. The child crawls through a journaling
// index dispatcher and the real source-information database, committing
// every few commands and at the end of each run (the crawler's URI cache
// and the database together, with the journal's length as the decision:
// written between their pre-commit and commit). Restarted, it settles a
// prepared commit by that decision, finds the index as the last commit left
// it (the commands after it that add documents come back as pending, the
// removals are applied), takes the source up as the crawlers engine does
// (the refreshes asked for after the last commit come back pending),
// replays the pending documents, restarts the recorded refreshes, and ends
// with the index equal to the store.
//
// CI runs a short loop; KYTO_SOAK=1 runs KYTO_KILL_ROUNDS rounds (60).

#include "support/MAPIDocumentTestSupport.h"
#include "support/MAPIIndexDispatcher.h"
#include "support/MAPIMaildirTestSupport.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"

#include <CommandDispatcher/CommandRecord.h>
#include <CommandDispatcher/CommandWithDocument.h>
#include <Crawlers/MAPIAddress.h>
#include <Crawlers/MAPICrawler.h>

#include <CrawlersEngine/SourceInfoDB.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskSafeReplace.h>
#include <VorskMAPI/VorskMessageStore.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan::MAPICrawlerKillTests {
namespace {

namespace fs = std::filesystem;

const std::u16string STORE_ADDRESS = u"mapi://Local mail";
// Commands between two commits of the child.
constexpr std::uint32_t COMMIT_EVERY = 10;
// The child tells the parent how many pending commands it was given.
constexpr std::uint32_t CHILD_PENDING = 3;

std::string ReadText(const fs::path& path)
{
    VorskFile::SafeReplace::Promote(path.string());
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Save(const fs::path& path, const std::string& text)
{
    if (VorskFile::SafeReplace::Replace(path.string(), text).Failed())
        throw std::runtime_error("cannot write " + path.string());
}

// The commands of a journal's bytes (records as the in-memory dispatcher
// writes them); a record cut short ends the list.
std::vector<CommandPtr> JournalCommands(const std::string& bytes)
{
    std::vector<CommandPtr> commands;
    std::size_t position = 0;
    while (position + sizeof(std::uint32_t) <= bytes.size()) {
        std::uint32_t length = 0;
        std::copy_n(bytes.data() + position, sizeof length, reinterpret_cast<char*>(&length));
        position += sizeof length;
        if (position + length > bytes.size())
            break;
        VorskFile::MemoryBuffer buffer(bytes.data() + position, length);
        position += length;
        Vorsk::BinaryStream stream(buffer);
        std::int32_t type = 0;
        stream >> type;
        const CommandPtr command = ReadCommandRecord(type, stream, LogEntryPtr());
        if (command.IsNull())
            break;
        command->Canceled();
        commands.push_back(command);
    }
    return commands;
}

// Where a child's state lives, and the decision of its last commit.
struct State {
    explicit State(const fs::path& folder) : folder(folder) {}
    fs::path Journal() const { return folder / "journal"; }
    fs::path Begun() const { return folder / "begun"; }
    fs::path Marker() const { return folder / "marker"; }
    std::string Sources() const { return (folder / "sources").string() + "/"; }
    std::string Cache() const { return (folder / "cache").string() + "/"; }

    // The transaction begun last, the one decided last and the journal's
    // length at that decision.
    void Read(std::uint64_t& begun, std::uint64_t& decided, std::uint64_t& length) const
    {
        const std::string begunText = ReadText(Begun());
        begun = begunText.empty() ? 0 : std::stoull(begunText);
        std::istringstream marker(ReadText(Marker()));
        decided = 0;
        length = 0;
        marker >> decided >> length;
    }

    fs::path folder;
};

// The index dispatcher of the child: journals every command, commits the
// crawler's cache and the source-information database with it, and can kill
// its process at a chosen point.
class JournalingDispatcher : public MAPITesting::MAPIIndexDispatcher {
public:
    struct KillPoint {
        std::uint32_t afterCommits = 0;  // right after this commit (0: none)
        std::uint32_t addsAfterCommit = 0;  // ...or this many commands after it, before the next
    };

    JournalingDispatcher(const State& state, std::uint64_t transaction, const KillPoint& kill)
        : m_State(state), m_Transaction(transaction), m_Kill(kill)
    {
    }

    // The index as the last commit left it, and the journal cut there.
    // Returns the number of commands it makes pending.
    std::uint32_t Load(std::uint64_t committed)
    {
        const std::string all = ReadText(m_State.Journal());
        const std::string kept = all.substr(0, std::min<std::size_t>(all.size(), committed));
        {
            std::ofstream(m_State.Journal(), std::ios::binary | std::ios::trunc) << kept;
        }
        Replay(m_State.Journal().string());
        OpenJournal(m_State.Journal().string());
        std::uint32_t pending = 0;
        for (const CommandPtr& command : JournalCommands(all.substr(kept.size()))) {
            if (command->IsAddCommand() || command->GetType() == Command::ADD_ATTACHMENT) {
                AddPending(command);
                ++pending;
            } else {
                Testing::MemoryIndexDispatcher::AddCommand(command);
            }
        }
        return pending;
    }

    void Participants(MAPICrawler* crawler, SourceInfoDB* database)
    {
        m_Crawler = crawler;
        m_Database = database;
    }

    void AddCommand(const Vorsk::SmartPtr<Command>& command) override
    {
        MAPITesting::MAPIIndexDispatcher::AddCommand(command);
        std::uint32_t sinceCommit = 0;
        {
            std::lock_guard<std::mutex> lock(m_CountLock);
            sinceCommit = ++m_SinceCommit;
        }
        if (m_Kill.addsAfterCommit != 0 && m_Commits >= m_Kill.afterCommits && sinceCommit == m_Kill.addsAfterCommit)
            Vorsk::Testing::KillSelf();
        if (sinceCommit >= COMMIT_EVERY)
            Commit();
    }

    void CommitCurrentTransaction() override
    {
        Testing::MemoryIndexDispatcher::CommitCurrentTransaction();
        Commit();
    }

    // The commit of the index's participants, decided by the marker.
    void Commit()
    {
        std::lock_guard<std::mutex> lock(m_CommitLock);
        if (m_Crawler == nullptr)
            return;
        const std::uint64_t transaction = ++m_Transaction;
        Save(m_State.Begun(), std::to_string(transaction));
        m_Crawler->Lock();
        m_Database->LockDB();
        m_Crawler->PreCommit(ProcessedDocumentSet());
        m_Database->PreCommit();
        Save(m_State.Marker(), std::to_string(transaction) + " " + std::to_string(fs::file_size(m_State.Journal())));
        m_Crawler->Commit();
        m_Database->Commit();
        m_Database->UnlockDB();
        m_Crawler->Unlock();
        {
            std::lock_guard<std::mutex> count(m_CountLock);
            m_SinceCommit = 0;
        }
        ++m_Commits;
        if (m_Kill.afterCommits != 0 && m_Kill.addsAfterCommit == 0 && m_Commits == m_Kill.afterCommits)
            Vorsk::Testing::KillSelf();
    }

private:
    State m_State;
    std::uint64_t m_Transaction;
    KillPoint m_Kill;
    MAPICrawler* m_Crawler = nullptr;
    SourceInfoDB* m_Database = nullptr;
    std::mutex m_CommitLock;
    std::mutex m_CountLock;
    std::uint32_t m_SinceCommit = 0;
    std::uint32_t m_Commits = 0;
};

// The child tells the parent that no refresh went on after its start.
constexpr std::uint32_t CHILD_NOTHING_RESUMED = 4;

// One life of the crawler: settle, restart, crawl to the end, commit. With
// `askWhenIdle`, a crawler that found no unfinished refresh asks for one;
// without it, it says so and ends.
void Crawl(const State& state, const JournalingDispatcher::KillPoint& kill, int report, bool askWhenIdle = true)
{
    std::uint64_t begun = 0;
    std::uint64_t decided = 0;
    std::uint64_t length = 0;
    state.Read(begun, decided, length);
    JournalingDispatcher dispatcher(state, std::max(begun, decided), kill);
    SourceInfoDB database(state.Sources());
    const Vorsk::SmartPtr<Vorsk::LogCallInterface> log(new MAPITesting::RecordingLog());
    MAPITesting::SettingsStream settings(MAPITesting::SettingsBytes(u"Mail", state.Cache()));
    const MAPICrawlerPtr crawler(new MAPICrawler(&dispatcher, *settings, log, log, 5));
    // A commit the dead process prepared goes the way its decision went.
    // The crawler's cache before the database, as the commit takes them.
    const bool commit = begun != 0 && begun == decided;
    if (commit)
        crawler->Commit();
    else
        crawler->Rollback();
    database.LockDB();
    if (commit)
        database.Commit();
    else
        database.Rollback();
    database.UnlockDB();
    const std::uint32_t pending = dispatcher.Load(length);
    Vorsk::Testing::Tell(report, CHILD_PENDING, pending);

    MAPITesting::SourceOptions options;
    options.startingURIs = {STORE_ADDRESS};
    const MAPIInformationSourcePtr source = MAPITesting::SelectingSource(options, MAPITesting::RetrieveAllMapping());
    // Taken up as the crawlers engine takes up a source: its refreshes lost
    // with the rollback come back pending first.
    database.LockDB();
    source->SetSourceInfo(database.CreateSourceInfo(source->GetSourceKey()));
    database.RestoreRefreshRequests(source->GetSourceKey());
    database.UnlockDB();
    crawler->AddSource(InformationSourcePtr(source));
    dispatcher.Participants(crawler.Get(), &database);
    Vorsk::Testing::Tell(report, Vorsk::Testing::CHILD_BEGIN, 0);
    crawler->Start(false);
    // Without an unfinished refresh to go on with, a new one is asked for.
    if (crawler->GetRefreshManager().Empty()) {
        if (!askWhenIdle) {
            Vorsk::Testing::Tell(report, CHILD_NOTHING_RESUMED, 0);
            crawler->Shutdown();
            return;
        }
        crawler->RefreshSource(source->GetSourceKey(), false);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!crawler->GetRefreshManager().Empty()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the refresh did not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    crawler->Shutdown();
    dispatcher.Commit();
    Vorsk::Testing::Tell(report, Vorsk::Testing::CHILD_END, 0);
}

std::set<std::u16string> Expected()
{
    VorskMAPI::SessionPtr session(new VorskMAPI::Session(false));
    session->Logon(u"Mail");
    return MAPITesting::StoreAddresses(session, MAPITesting::MaildirTree::STORE);
}

TEST(MAPICrawlerKillTest, RestartedAfterKillsTheCrawlEndsWithTheIndexEqualToTheStore)
{
    if (!MAPITesting::PythonMailSamplesInstalled())
        GTEST_SKIP() << "libpython3.11-testsuite is not installed";
    const MAPITesting::ScratchDirectory scratch;
    MAPITesting::MaildirTree tree(scratch.Path());
    const std::vector<std::string> samples = MAPITesting::PythonMailSamples();
    const std::vector<std::string> folders{"Inbox", "Lists", "Lists/Debian", "Archive"};
    for (const std::string& folder : folders)
        tree.AddFolder(folder);
    // (folder, unique part) of the messages the tree holds.
    std::vector<std::pair<std::string, std::string>> messages;
    std::size_t serial = 0;
    const State state(scratch.Path() / "state");
    fs::create_directories(state.folder / "sources");

    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 6, 60);
    std::mt19937 random(20261219);
    std::uint32_t killed = 0;
    std::uint32_t pendingReplayed = 0;
    for (std::uint64_t round = 0; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The store changes between two lives: new messages, some deleted.
        for (int added = 0; added < 20; ++added, ++serial) {
            const std::string& folder = folders[serial % folders.size()];
            const std::string unique = "17000" + std::to_string(10000 + serial) + ".M1P1.host";
            tree.AddMessage(folder, unique, MAPITesting::PythonMailSample(samples[serial % samples.size()]));
            messages.emplace_back(folder, unique);
        }
        for (int deleted = 0; deleted < 3; ++deleted) {
            const std::size_t at = random() % messages.size();
            tree.RemoveMessage(messages[at].first, messages[at].second);
            messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(at));
        }
        // The last round runs to its end; the others die, in turn: right
        // after a commit that stored the records, in the middle of a
        // transaction, at a random moment.
        JournalingDispatcher::KillPoint kill;
        std::uint32_t delay = 0;
        if (round < rounds) {
            switch (round % 3) {
            case 0:
                kill.afterCommits = std::uniform_int_distribution<std::uint32_t>(1, 2)(random);
                break;
            case 1:
                kill.afterCommits = 1;
                kill.addsAfterCommit = std::uniform_int_distribution<std::uint32_t>(2, COMMIT_EVERY - 1)(random);
                break;
            default:
                delay = std::uniform_int_distribution<std::uint32_t>(5000, 80000)(random);
                break;
            }
        }
        const Vorsk::Testing::ChildOutcome outcome =
            Vorsk::Testing::RunChild(nullptr, delay, [&](int report) { Crawl(state, kill, report); });
        ASSERT_FALSE(outcome.failed);
        Vorsk::Testing::WaitForReleasedFiles(state.folder.string());
        killed += outcome.killed ? 1 : 0;

        for (const Vorsk::Testing::ChildMessage& message : outcome.messages)
            if (message.kind == CHILD_PENDING)
                pendingReplayed += message.index;
        if (round == rounds) {
            ASSERT_FALSE(outcome.killed);
            ASSERT_FALSE(outcome.messages.empty());
            EXPECT_EQ(outcome.messages.back().kind, Vorsk::Testing::CHILD_END);
        }
    }
    EXPECT_GT(killed, 0u);
    // Documents handed over and lost with a killed process were replayed.
    EXPECT_GT(pendingReplayed, 0u);

    // The index the journal's committed part makes.
    std::uint64_t begun = 0;
    std::uint64_t decided = 0;
    std::uint64_t length = 0;
    state.Read(begun, decided, length);
    EXPECT_EQ(begun, decided);
    EXPECT_EQ(length, fs::file_size(state.Journal()));
    Testing::MemoryIndexDispatcher index;
    index.Replay(state.Journal().string());
    const std::vector<std::u16string> uris = index.URIs(SourceKey(2, 3, 7));
    const std::set<std::u16string> expected = Expected();
    EXPECT_EQ(std::set<std::u16string>(uris.begin(), uris.end()), expected);
    EXPECT_GT(expected.size(), messages.size());
}

// A refresh asked for and killed before any commit held its record: the
// restarted crawler goes on with it by itself, and the index ends equal to
// the store, each message and attachment once.
TEST(MAPICrawlerKillTest, ARefreshKilledBeforeItsFirstCommitGoesOnAfterTheRestart)
{
    if (!MAPITesting::PythonMailSamplesInstalled())
        GTEST_SKIP() << "libpython3.11-testsuite is not installed";
    const MAPITesting::ScratchDirectory scratch;
    MAPITesting::MaildirTree tree(scratch.Path());
    const std::vector<std::string> samples = MAPITesting::PythonMailSamples();
    const std::vector<std::string> folders{"Inbox", "Lists", "Lists/Debian"};
    for (const std::string& folder : folders)
        tree.AddFolder(folder);
    for (std::size_t serial = 0; serial < 40; ++serial)
        tree.AddMessage(folders[serial % folders.size()], "17000" + std::to_string(10000 + serial) + ".M1P1.host",
                        MAPITesting::PythonMailSample(samples[serial % samples.size()]));
    const State state(scratch.Path() / "state");
    fs::create_directories(state.folder / "sources");

    // The first life asks for the refresh and dies a few commands into it,
    // before the first commit.
    JournalingDispatcher::KillPoint kill;
    kill.addsAfterCommit = COMMIT_EVERY / 2;
    const Vorsk::Testing::ChildOutcome first =
        Vorsk::Testing::RunChild(nullptr, 0, [&](int report) { Crawl(state, kill, report); });
    ASSERT_FALSE(first.failed);
    ASSERT_TRUE(first.killed);
    Vorsk::Testing::WaitForReleasedFiles(state.folder.string());
    std::uint64_t begun = 0;
    std::uint64_t decided = 0;
    std::uint64_t length = 0;
    state.Read(begun, decided, length);
    EXPECT_EQ(decided, 0u) << "a commit came before the kill";

    // The second life asks for nothing: the refresh must go on by itself.
    const Vorsk::Testing::ChildOutcome second = Vorsk::Testing::RunChild(
        nullptr, 0, [&](int report) { Crawl(state, JournalingDispatcher::KillPoint(), report, false); });
    ASSERT_FALSE(second.failed);
    ASSERT_FALSE(second.killed);
    ASSERT_FALSE(second.messages.empty());
    for (const Vorsk::Testing::ChildMessage& message : second.messages)
        EXPECT_NE(message.kind, CHILD_NOTHING_RESUMED) << "no refresh went on after the restart";
    EXPECT_EQ(second.messages.back().kind, Vorsk::Testing::CHILD_END);

    state.Read(begun, decided, length);
    EXPECT_EQ(begun, decided);
    Testing::MemoryIndexDispatcher index;
    index.Replay(state.Journal().string());
    const std::vector<std::u16string> uris = index.URIs(SourceKey(2, 3, 7));
    const std::set<std::u16string> once(uris.begin(), uris.end());
    EXPECT_EQ(once.size(), uris.size());
    EXPECT_EQ(once, Expected());

    // Its end committed, the request is forgotten: a third life finds none.
    const Vorsk::Testing::ChildOutcome third = Vorsk::Testing::RunChild(
        nullptr, 0, [&](int report) { Crawl(state, JournalingDispatcher::KillPoint(), report, false); });
    ASSERT_FALSE(third.failed);
    ASSERT_FALSE(third.messages.empty());
    EXPECT_EQ(third.messages.back().kind, CHILD_NOTHING_RESUMED);
}

} // namespace
} // namespace Tolvan::MAPICrawlerKillTests
