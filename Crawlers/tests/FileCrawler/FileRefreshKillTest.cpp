// A refresh killed (SIGKILL) at random: a child process refreshes a tree
// over the journaling in-memory index and the real source-information
// database, committed every few milliseconds as the index would, and dies
// after a random number of commands. Restarted, the crawler rebuilds the
// refresh from its record and goes on after the stored last document; the
// last run ends with the journal's index equal to the disk. CI runs a few
// kills; KYTO_SOAK=1 runs many.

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

    SourceOptions options;
    options.Key = KILLED_SOURCE;
    options.StartingURIs = {URIOf(treeRoot)};
    const FileInformationSourcePtr source = MakeSource(options);
    source->SetSourceInfo(info);
    const std::string bytes = ConfigBytes(1);
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    const FileCrawlerPtr crawler(new FileCrawler(&index, stream, {}, {}, 50));
    crawler->SetLastDocumentWriteInterval(0);
    crawler->AddSource(source);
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
    for (int folder = 0; folder < 12; ++folder) {
        for (int file = 0; file < 40; ++file) {
            const std::string path = root + "/d" + std::to_string(folder) + "/s" + std::to_string(file % 4) + "/f" +
                                     std::to_string(file) + ".txt";
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            Vorsk::Testing::WriteFile(path, "file " + std::to_string(folder * 100 + file));
        }
    }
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
    std::vector<std::u16string> disk;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            disk.push_back(URIOf(entry.path().string()));
    }
    std::sort(disk.begin(), disk.end());
    EXPECT_EQ(replayed.URIs(KILLED_SOURCE), disk);
}

} // namespace
} // namespace Tolvan::FileTesting
