// Process deaths while the link graph changes: a child adds pages and
// links in batches, sets initial values, and ends each transaction with
// PreCommit and Commit, or a Rollback; it is killed with SIGKILL at every
// step of PreCommit and of the replay, and at random moments. The parent
// reopens the graph, calls Commit when a ".trd" is present and Rollback
// otherwise, and checks that the files hold exactly the last committed
// graph (or, with a ".trd", the one it commits to): every page's id,
// source keys, list and initial value, the link count equal to
// "Links.idx" / 12, and free blocks that overlap no live block.

#include "LinksRankingTestSupport.h"

#include "../src/LinksGraphFiles.h"
#include "../src/LinksRankingEngineCrashPoints.h"

#include <VorskFile/VorskPath.h>

#include "VorskKilledChild.h"
#include "VorskSoak.h"

#include <cstring>
#include <map>
#include <optional>
#include <random>

namespace LinksRankingEngineNS {
namespace {

using Testing::CrashPoint;
using Vorsk::Testing::ReadFile;
using Vorsk::Testing::ScratchDirectory;

// What the model expects the store to hold for one page: id and keys in the tree, initial value in
// "Links.idx", list in "Links.dat". The links are ids in list order, duplicates included, because
// HoldsGraph compares them element by element.
struct ModelPage {
    std::uint32_t id = 0;
    std::vector<LinkSourceKey> keys;
    std::vector<std::uint32_t> links;
    float initial = DEFAULT_INITIAL_VALUE;
};

// The expected state of the whole store. Pages are only added here, so ids run from 0 without gaps
// and `next` equals the number of pages; that is why a record can be found at 12 * id.
struct Graph {
    std::map<std::string, ModelPage> pages;
    std::uint32_t next = 0;
};

// One call on the engine: AddLink with `links` and `key`, or UpdateLinkInitialValue with `value`
// when `initial` is set.
struct GraphChange {
    std::string uri;
    std::vector<std::string> links;
    LinkSourceKey key;
    bool initial = false; // set the initial value `value` instead
    float value = 0;
};

struct GraphTransaction {
    std::vector<GraphChange> changes;
    bool commit = true;
};

// Gives the same transaction for the same seed and index in whatever process it runs. The child
// performs it and the parent models it, so only the index has to pass between them. The
// generator's output is fixed by the standard, unlike that of the library's distributions, and the
// order of the draws is part of the result.
GraphTransaction MakeGraphTransaction(std::uint64_t seed, std::uint32_t index)
{
    std::mt19937_64 random(seed * 104729 + index);
    GraphTransaction transaction;
    const std::uint32_t count = 1 + random() % 30;
    for (std::uint32_t i = 0; i < count; ++i) {
        GraphChange change;
        change.uri = "p" + std::to_string(random() % 120);
        if (random() % 8 == 0) {
            change.initial = true;
            change.value = static_cast<float>(random() % 100) / 100.0f;
        } else {
            const std::uint32_t links = random() % 12;
            // Targets reach p149 while sources stop at p119, so p120 to p149 can exist only as
            // link targets. A target may repeat or be the page itself.
            for (std::uint32_t j = 0; j < links; ++j)
                change.links.push_back("p" + std::to_string(random() % 150));
            change.key = {static_cast<std::uint16_t>(random() % 3), 1, 1};
        }
        transaction.changes.push_back(std::move(change));
    }
    transaction.commit = random() % 4 != 0;
    return transaction;
}

// The page starts with one key, the default initial value and no links, which is also the final
// state of a page that is only ever linked to.
std::uint32_t AddModelPage(Graph& graph, const std::string& uri, const LinkSourceKey& key)
{
    ModelPage page;
    page.id = graph.next++;
    page.keys.push_back(key);
    graph.pages[uri] = page;
    return page.id;
}

// Works on its own copy, so the caller keeps the graph before the transaction as the other
// possible outcome of a kill.
Graph GraphAfter(Graph graph, const GraphTransaction& transaction)
{
    for (const GraphChange& change : transaction.changes) {
        const auto found = graph.pages.find(change.uri);
        if (change.initial) {
            // An initial value for an unknown page is dropped and creates no page.
            if (found != graph.pages.end())
                found->second.initial = change.value;
            continue;
        }
        if (found == graph.pages.end()) {
            // The page gets its id before its targets are looked up, so a link to itself resolves.
            // In an empty graph, p5 with the links p7, p5, p7 gets id 0, p7 gets id 1, and the
            // list becomes 1, 0, 1.
            AddModelPage(graph, change.uri, change.key);
        } else if (std::find(found->second.keys.begin(), found->second.keys.end(), change.key) ==
                   found->second.keys.end()) {
            found->second.keys.push_back(change.key);
        }
        std::vector<std::uint32_t> targets;
        for (const std::string& link : change.links) {
            const auto target = graph.pages.find(link);
            // Only a new target takes the linker's key; a known one keeps its keys unchanged.
            targets.push_back(target != graph.pages.end() ? target->second.id : AddModelPage(graph, link, change.key));
        }
        // Looked up by name again because `found` is the end iterator when the page was added
        // above. The new list replaces the old one.
        graph.pages[change.uri].links = targets;
    }
    return graph;
}

void RunGraphTransaction(LinksRankingEngine& engine, const GraphTransaction& transaction)
{
    for (const GraphChange& change : transaction.changes) {
        // Widening the name byte by byte gives correct UTF-16 only because these names are plain
        // ASCII.
        if (change.initial)
            engine.UpdateLinkInitialValue(std::u16string(change.uri.begin(), change.uri.end()), change.value);
        else
            engine.AddLink(change.uri, change.links, change.key.PhysicalIndex, change.key.Collection,
                           change.key.Source);
    }
    if (transaction.commit) {
        engine.PreCommit();
        engine.Commit();
    } else {
        engine.Rollback();
    }
}

// Whether the files (no engine open) hold `graph`.
bool HoldsGraph(const std::string& folder, const Graph& graph, std::string& why)
{
    const std::string index = ReadFile(folder + "/Links.idx");
    const std::string data = ReadFile(folder + "/Links.dat");
    if (index.size() != 12 * graph.pages.size()) {
        why = "Links.idx has " + std::to_string(index.size()) + " bytes";
        return false;
    }
    UriTree tree(folder + "/Links-MAP", false, false, 65536, 1048576, true);
    // With equal sizes here and a successful lookup of each model page below, the tree can hold
    // neither a missing nor a surplus page.
    if (tree.Size() != graph.pages.size()) {
        why = "the tree has " + std::to_string(tree.Size()) + " pages";
        return false;
    }
    std::map<std::uint32_t, std::uint32_t> used; // offset -> end
    for (const auto& [uri, page] : graph.pages) {
        const auto found = tree.Find(uri);
        if (found.IsEnd() || found->second.Id != page.id || found->second.SourceKeys != page.keys) {
            why = uri + ": id or keys differ";
            return false;
        }
        // A record does not carry its id; its position does, so id 3 is read from byte 36. The id
        // was compared with the model just before this.
        const IndexRecord record =
            IndexRecord::Decode(reinterpret_cast<const std::uint8_t*>(index.data()) + 12 * page.id);
        std::uint32_t count = 0;
        if (record.Offset + 4 > data.size() || record.InitialValue != page.initial) {
            why = uri + ": block or initial value differs";
            return false;
        }
        std::memcpy(&count, data.data() + record.Offset, 4);
        std::vector<std::uint32_t> links(count);
        // A block may be larger than its list needs, because a shorter list keeps its old block.
        // Only a block too small for its list is an error.
        if (record.Offset + 4 + 4ull * count > data.size() || record.Size < 4 + 4 * count) {
            why = uri + ": list out of its block";
            return false;
        }
        std::memcpy(links.data(), data.data() + record.Offset + 4, 4 * count);
        if (links != page.links) {
            why = uri + ": links differ";
            return false;
        }
        used[record.Offset] = record.Offset + record.Size;
    }
    VorskFile::PersistentEmptyListT<std::uint32_t> free(folder + "/Links-PEL", 0xFFFFFFFFu, 0);
    for (const auto& [offset, size] : free.ByOffset())
        used.emplace(offset, offset + size);
    std::uint32_t end = 0;
    // The map runs in offset order, so each start is compared with the end before it. Blocks 0 to
    // 4 and 4 to 24 only touch and pass; 0 to 8 followed by 4 to 24 fails at 4. Gaps are accepted.
    for (const auto& [offset, blockEnd] : used) {
        if (offset < end) {
            why = "blocks overlap at " + std::to_string(offset);
            return false;
        }
        end = blockEnd;
    }
    if (end > data.size()) {
        why = "a block passes the end of Links.dat";
        return false;
    }
    return true;
}

// The hook is a plain function and can capture nothing, so its target and its count live in
// globals. COUNT stands for no point at all.
CrashPoint g_GraphTarget = CrashPoint::COUNT;
std::uint32_t g_GraphOccurrence = 0;
std::uint32_t g_GraphSeen = 0;

// Passes through other points are not counted, since && stops before the increment. With
// occurrence 2 the first pass returns and the second kills the process.
void KillGraphAtTarget(CrashPoint point)
{
    if (point == g_GraphTarget && ++g_GraphSeen == g_GraphOccurrence)
        Vorsk::Testing::KillSelf();
}

// Runs rounds one after another on one folder. m_Graph carries what the files were found to hold
// after a round, so the next round starts from wherever the last kill left the store.
class GraphKillRun {
public:
    GraphKillRun(const std::string& folder, std::uint64_t seed) : m_Folder(folder), m_Seed(seed) {}

    void Round(CrashPoint point, std::uint32_t occurrence, std::uint32_t delay, const std::string& label)
    {
        SCOPED_TRACE(label);
        const auto arm = [point, occurrence] {
            // Without a target no hook is set, and only the delay can end the child early.
            if (point == CrashPoint::COUNT)
                return;
            g_GraphTarget = point;
            g_GraphOccurrence = occurrence;
            g_GraphSeen = 0;
            Testing::SetCrashPointHook(&KillGraphAtTarget);
        };
        const auto outcome = Vorsk::Testing::RunChild(arm, delay, [this](int descriptor) {
            LinksRankingEngine engine(Testing::GraphConfig(m_Folder));
            engine.Rollback();
            for (std::uint32_t index = m_Next; index < m_Next + 5; ++index) {
                // Each index is announced before its transaction and confirmed after it, so the
                // parent can tell the finished transactions from the one the child died in.
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, index);
                RunGraphTransaction(engine, MakeGraphTransaction(m_Seed, index));
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, index);
            }
        });
        // A failed ASSERT leaves only this method; the test asks HasFatalFailure after each round
        // to stop as well.
        ASSERT_FALSE(outcome.failed);
        m_Kills += outcome.killed ? 1 : 0;

        const auto step = [](const Graph& graph, const GraphTransaction& transaction) {
            // For a transaction that ends in Rollback, the old and the new outcome are the same
            // graph.
            return transaction.commit ? GraphAfter(graph, transaction) : graph;
        };
        const auto [old, next] = Vorsk::Testing::Outcomes(
            outcome.messages, m_Graph, m_Next,
            [this](std::uint32_t index, const Graph&) { return MakeGraphTransaction(m_Seed, index); }, step, step);
        // Read before an engine opens the folder, because it decides which call follows and
        // whether the old graph is still acceptable.
        const bool prepared = VorskFile::PathT<char>(m_Folder + "/Links-TRNMGR.trd").IsFile();
        {
            // The engine lives in its own block so that it is closed before HoldsGraph opens the
            // same files.
            LinksRankingEngine engine(Testing::GraphConfig(m_Folder));
            if (prepared)
                engine.Commit();
            else
                engine.Rollback();
        }
        std::string whyOld;
        std::string whyNew;
        const bool isNew = HoldsGraph(m_Folder, next, whyNew);
        // After a ".trd" was found the old graph is not accepted or even compared, so whyOld stays
        // empty in the message.
        const bool isOld = !prepared && !isNew && HoldsGraph(m_Folder, old, whyOld);
        EXPECT_TRUE(isOld || isNew) << (prepared ? "prepared: " : "") << "old: " << whyOld << "; new: " << whyNew;
        m_Graph = isNew ? next : old;
    }

    std::uint32_t Kills() const { return m_Kills; }

private:
    std::string m_Folder;
    std::uint64_t m_Seed;
    Graph m_Graph;
    std::uint32_t m_Next = 0;
    std::uint32_t m_Kills = 0;
};

TEST(LinksGraphCrash, KilledAtEveryStepTheGraphIsTheLastCommittedOne)
{
    const std::uint64_t seed = Vorsk::Testing::EnvironmentNumber("KYTO_LINKS_SEED", 20240813);
    const auto rounds = Vorsk::Testing::SoakNumber("KYTO_LINKS_SOAK", 1, 10);
    for (std::uint64_t soak = 0; soak < rounds; ++soak) {
        const std::uint64_t roundSeed = seed + soak;
        // Shown with a failure, so that a failing round can be repeated by setting the variable to
        // this seed.
        SCOPED_TRACE("KYTO_LINKS_SEED=" + std::to_string(roundSeed));
        ScratchDirectory folder;
        GraphKillRun run(folder.Path(), roundSeed);
        std::mt19937_64 random(roundSeed);
        for (std::uint32_t point = 0; point < static_cast<std::uint32_t>(CrashPoint::COUNT); ++point) {
            // A child that does not pass the point this often is not killed there and finishes its
            // transactions.
            const std::uint32_t occurrence = 1 + random() % 2;
            run.Round(static_cast<CrashPoint>(point), occurrence, 0,
                      "point " + std::to_string(point) + " #" + std::to_string(occurrence));
            if (HasFatalFailure())
                return;
        }
        for (std::uint32_t i = 0; i < 6; ++i) {
            const auto delay = static_cast<std::uint32_t>(200 + random() % 20000);
            run.Round(CrashPoint::COUNT, 0, delay, "after " + std::to_string(delay) + " us");
            if (HasFatalFailure())
                return;
        }
        // Keeps the test from passing when hardly any child was killed. The limit is fixed because
        // some rounds may end without a kill.
        EXPECT_GE(run.Kills(), 8u);
    }
}

} // namespace
} // namespace LinksRankingEngineNS
