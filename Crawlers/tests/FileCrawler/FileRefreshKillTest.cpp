// A refresh killed (SIGKILL) at random: a child process refreshes a tree
// over the journaling in-memory index and the real source-information
// database, committed every few milliseconds as the index would, and dies
// after a random number of commands. Restarted, the crawler rebuilds the
// refresh from its record and goes on after the stored last document; the
// last run ends with the journal's index equal to the disk. CI runs a few
// kills; KYTO_SOAK=1 runs many. A refresh killed before any commit held
// its record goes on by itself after the restart, from the beginning.

#include "FileCrawlerTestSupport.h"

#include <CrawlersEngine/SourceInfoDB.h>

#include "VorskKilledChild.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

namespace Tolvan::FileTesting {
namespace {

const SourceKey KILLED_SOURCE(3, 4, 5);

// The journaling index, killing its process once it has taken `killAt`
// commands (0: never).
class KillingIndex : public Testing::MemoryIndexDispatcher {
public:
    explicit KillingIndex(std::uint32_t killAt) : m_KillAt(killAt) {}
    void AddCommand(const Vorsk::SmartPtr<Command>& command) override
    {
        MemoryIndexDispatcher::AddCommand(command);
        if (m_KillAt != 0 && ++m_Taken >= m_KillAt)
            Vorsk::Testing::KillSelf();
    }

private:
    const std::uint32_t m_KillAt;
    std::atomic<std::uint32_t> m_Taken{0};
};

// Whether the source has a refresh that is not finished.
bool HasOpenRefresh(SourceInfoDB& db, const SourceInfoDB::SourceInfoRecordPtr& info)
{
    db.LockDB();
    SourceInfoDB::RefreshInfoRecords records;
    info->GetRefreshInfoRecords(records);
    db.UnlockDB();
    for (const auto& record : records) {
        if (record->GetStatus() != RefreshInfo::REFRESH_ENDED)
            return true;
    }
    return false;
}

void Commit(SourceInfoDB& db)
{
    db.LockDB();
    db.PreCommit();
    db.Commit();
    db.UnlockDB();
}

// The tree of the tests: 12 folders of 40 files.
void WriteTree(const std::string& root)
{
    for (int folder = 0; folder < 12; ++folder) {
        for (int file = 0; file < 40; ++file) {
            const std::string path = root + "/d" + std::to_string(folder) + "/s" + std::to_string(file % 4) + "/f" +
                                     std::to_string(file) + ".txt";
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            Vorsk::Testing::WriteFile(path, "file " + std::to_string(folder * 100 + file));
        }
    }
}

std::vector<std::u16string> DiskURIs(const std::string& root)
{
    std::vector<std::u16string> disk;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            disk.push_back(URIOf(entry.path().string()));
    }
    std::sort(disk.begin(), disk.end());
    return disk;
}

// The crawler of one life over the tree, with the source of `info`.
FileCrawlerPtr CrawlerOver(Testing::MemoryIndexDispatcher& index, const SourceInfoDB::SourceInfoRecordPtr& info,
                           const std::string& treeRoot)
{
    SourceOptions options;
    options.Key = KILLED_SOURCE;
    options.StartingURIs = {URIOf(treeRoot)};
    const FileInformationSourcePtr source = MakeSource(options);
    source->SetSourceInfo(info);
    const std::string bytes = ConfigBytes(1);
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    const FileCrawlerPtr crawler(new FileCrawler(&index, stream, {}, {}, 50));
    crawler->AddSource(source);
    return crawler;
}

// One life of the service: the crawler refreshes (or goes on refreshing)
// the tree until it is done or killed.
void Crawl(const std::string& folder, const std::string& treeRoot, std::uint32_t killAt)
{
    SourceInfoDB db(folder + "/db/");
    KillingIndex index(killAt);
    index.Replay(folder + "/journal");
    index.OpenJournal(folder + "/journal");
    db.LockDB();
    SourceInfoDB::SourceInfoRecordPtr info = db.GetSourceInfo(KILLED_SOURCE);
    const bool fresh = info.IsNull();
    if (fresh)
        info = db.CreateSourceInfo(KILLED_SOURCE);
    db.PreCommit();
    db.Commit();
    db.UnlockDB();

    const FileCrawlerPtr crawler = CrawlerOver(index, info, treeRoot);
    crawler->SetLastDocumentWriteInterval(0);
    const bool open = HasOpenRefresh(db, info);
    crawler->Start(false);
    if (!open)
        crawler->RefreshSource(KILLED_SOURCE, false);

    // The index's commits carry the database's with them.
    std::atomic<bool> done{false};
    std::thread committer([&] {
        while (!done) {
            db.LockDB();
            db.PreCommit();
            db.Commit();
            db.UnlockDB();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    // The start pass rebuilds stored refreshes on its own thread.
    WaitFor([&] { return !crawler->GetRefreshManager().Empty() || !HasOpenRefresh(db, info); }, 10);
    WaitFor([&] { return crawler->GetRefreshManager().Empty(); }, 60);
    done = true;
    committer.join();
    crawler->Shutdown();
    db.LockDB();
    db.PreCommit();
    db.Commit();
    db.UnlockDB();
}

TEST(FileRefreshKillTest, KilledRefreshesGoOnAfterTheirLastDocument)
{
    const bool soak = std::getenv("KYTO_SOAK") != nullptr;
    const int kills = soak ? 40 : 4;
    std::mt19937 random(20261219);
    Vorsk::Testing::ScratchDirectory scratch;
    const std::string root = scratch.File("tree");
    WriteTree(root);
    const std::string state = scratch.File("state");
    std::filesystem::create_directories(state + "/db");

    std::uint32_t resumed = 0;
    std::uint32_t killed = 0;
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE(kill);
        // Some of the tree changes between two lives.
        if (kill % 2 == 1) {
            std::filesystem::remove_all(root + "/d" + std::to_string(kill));
            Vorsk::Testing::WriteFile(root + "/d0/new" + std::to_string(kill) + ".txt", "new");
        }
        const std::uint32_t killAt = std::uniform_int_distribution<std::uint32_t>(5, 300)(random);
        const Vorsk::Testing::ChildOutcome outcome =
            Vorsk::Testing::RunChild([] {}, 0, [&](int) { Crawl(state, root, killAt); });
        Vorsk::Testing::WaitForReleasedFiles(state);
        EXPECT_FALSE(outcome.failed && !outcome.killed);
        killed += outcome.killed;
        // What the killed life left for the next one.
        SourceInfoDB db(state + "/db/");
        db.LockDB();
        const auto info = db.GetSourceInfo(KILLED_SOURCE);
        if (!info.IsNull()) {
            SourceInfoDB::RefreshInfoRecords records;
            info->GetRefreshInfoRecords(records);
            for (const auto& record : records)
                resumed += record->GetStatus() != RefreshInfo::REFRESH_ENDED &&
                           !record->GetLastRefreshedDocument().empty();
        }
        db.UnlockDB();
    }
    // The last life runs to its end.
    const Vorsk::Testing::ChildOutcome last = Vorsk::Testing::RunChild([] {}, 0, [&](int) { Crawl(state, root, 0); });
    ASSERT_FALSE(last.failed);
    Vorsk::Testing::WaitForReleasedFiles(state);
    EXPECT_GT(killed, 0u);
    EXPECT_GT(resumed, 0u);

    Testing::MemoryIndexDispatcher replayed;
    replayed.Replay(state + "/journal");
    EXPECT_EQ(replayed.URIs(KILLED_SOURCE), DiskURIs(root));
}

// One life of the service over the database settled as the index's start
// settles it (rolled back: no commit was under way) and the source taken up
// as the crawlers engine takes it up. The first life asks for a refresh and
// dies `killAt` commands into it, committing nothing after the request; the
// second asks for nothing and runs until no refresh is left, then commits.
void LiveAndMaybeDie(const std::string& folder, const std::string& treeRoot, std::uint32_t killAt, int report)
{
    SourceInfoDB db(folder + "/db/");
    KillingIndex index(killAt);
    index.Replay(folder + "/journal");
    index.OpenJournal(folder + "/journal");
    db.LockDB();
    db.Rollback();
    const SourceInfoDB::SourceInfoRecordPtr info = db.CreateSourceInfo(KILLED_SOURCE);
    const std::uint32_t restored = db.RestoreRefreshRequests(KILLED_SOURCE);
    db.PreCommit();
    db.Commit();
    db.UnlockDB();
    Vorsk::Testing::Tell(report, Vorsk::Testing::CHILD_BEGIN, restored);

    const FileCrawlerPtr crawler = CrawlerOver(index, info, treeRoot);
    crawler->Start(false);
    if (killAt != 0) {
        crawler->RefreshSource(KILLED_SOURCE, false);
        // The kill comes from the index, at its killAt-th command.
        WaitFor([] { return false; }, 60);
        return;
    }
    // The restored record's command starts once the start pass has run.
    WaitFor([&] { return !HasOpenRefresh(db, info); }, 60);
    crawler->Shutdown();
    Commit(db);
    Vorsk::Testing::Tell(report, Vorsk::Testing::CHILD_END, 0);
}

TEST(FileRefreshKillTest, ARefreshKilledBeforeItsFirstCommitGoesOnByItselfAfterTheRestart)
{
    Vorsk::Testing::ScratchDirectory scratch;
    const std::string root = scratch.File("tree");
    WriteTree(root);
    const std::string state = scratch.File("state");
    std::filesystem::create_directories(state + "/db");

    const Vorsk::Testing::ChildOutcome first =
        Vorsk::Testing::RunChild([] {}, 0, [&](int report) { LiveAndMaybeDie(state, root, 40, report); });
    Vorsk::Testing::WaitForReleasedFiles(state);
    ASSERT_TRUE(first.killed);
    {
        Testing::MemoryIndexDispatcher partial;
        partial.Replay(state + "/journal");
        ASSERT_LT(partial.URIs(KILLED_SOURCE).size(), DiskURIs(root).size()) << "the first life crawled everything";
    }

    const Vorsk::Testing::ChildOutcome second =
        Vorsk::Testing::RunChild([] {}, 0, [&](int report) { LiveAndMaybeDie(state, root, 0, report); });
    Vorsk::Testing::WaitForReleasedFiles(state);
    ASSERT_FALSE(second.failed);
    ASSERT_FALSE(second.messages.empty());
    EXPECT_EQ(second.messages.front().kind, Vorsk::Testing::CHILD_BEGIN);
    EXPECT_EQ(second.messages.front().index, 1u) << "the refresh asked for was not kept";
    EXPECT_EQ(second.messages.back().kind, Vorsk::Testing::CHILD_END);

    Testing::MemoryIndexDispatcher replayed;
    replayed.Replay(state + "/journal");
    EXPECT_EQ(replayed.URIs(KILLED_SOURCE), DiskURIs(root));
    // Its end is committed: nothing comes back at the next start.
    SourceInfoDB db(state + "/db/");
    db.LockDB();
    db.Rollback();
    EXPECT_EQ(db.RestoreRefreshRequests(KILLED_SOURCE), 0u);
    db.UnlockDB();
}

} // namespace
} // namespace Tolvan::FileTesting
