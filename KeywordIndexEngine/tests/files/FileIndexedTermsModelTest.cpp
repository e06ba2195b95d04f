// Term postings against an in-memory model: random transactions with
// reader threads loading terms during commits, random transactions with
// deleted documents, rollbacks and compaction, and a child killed at every
// step of pre-commit and commit and at random moments.

#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/TermPositionFile.h>

#include "../../src/files/KIECrashPoints.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"

#include <VorskCore/VorskBitVector.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tolvan::FileIndexedTerms;
using Tolvan::TermPositionFile;
using Tolvan::TransactionTermOperation;

// One entry of the model: document id, ranking flags (bits 25..31 of the
// word, as bits 1..7 of the flags byte) and weight.
struct ModelEntry {
    // RandomModelTransaction keeps these below 0xFFFFFF and strictly ascending within a list, so
    // they never reach into the flag bits of the packed word.
    std::uint32_t id;
    // Bit 0 stays clear: ModelAdd shifts this byte left by 24, and bit 24 of the word lies below
    // the flag bits.
    std::uint8_t flags;
    std::uint16_t weight;
    // Lists compare entry by entry through this, so a wrong flag or weight fails a test just as a
    // wrong id does.
    bool operator==(const ModelEntry&) const = default;
};
using ModelList = std::vector<ModelEntry>;
using ModelLists = std::map<std::uint32_t, ModelList>;

// The positions of a term in a document: 0 to 40 of them, a pure function
// of both, so that any reader can check what it loads.
TermPositionFile::Positions ModelPositions(std::uint32_t term, std::uint32_t id)
{
    TermPositionFile::Positions positions;
    // Unsigned arithmetic wraps, so every caller gets the same seed for the same pair. Term 0 and
    // document 1 give 40503.
    const std::uint32_t seed = term * 2654435761u ^ id * 40503u;
    // A seed divisible by 11 means no positions; otherwise there are 1 to 40 if it is divisible by
    // 3 and 1 to 4 if not. Seed 40503 is divisible by 3, and 40503 >> 8 is 158, so the count is
    // 158 % 40 + 1 = 39.
    const std::uint32_t count = seed % 11 == 0 ? 0 : (seed >> 8) % (seed % 3 == 0 ? 40 : 4) + 1;
    std::uint32_t at = seed % 17;
    // Each step is at least 1, so positions strictly ascend. The index is raised before the step
    // is computed: seed 40503 starts at 9, then adds 1 + 20251 % 50 = 2 to reach 11, then 1 +
    // 10125 % 50 = 26 to reach 37.
    for (std::uint32_t i = 0; i < count; ++i, at += 1 + (seed >> (i % 16)) % 50)
        positions.push_back(at);
    return positions;
}

// Flags and weight follow from the two ids alone, so an expected entry can be rebuilt anywhere.
// Term 1 and document 2 give seed 159, flags (159 % 127) << 1 = 64 and weight 1113. The weight is
// cut to 16 bits for larger seeds.
ModelEntry ModelEntryOf(std::uint32_t term, std::uint32_t id)
{
    const std::uint32_t seed = term * 97 + id * 31;
    return {id, static_cast<std::uint8_t>((seed % 127) << 1), static_cast<std::uint16_t>(seed * 7)};
}

// Adds the documents to a term through the store, as a transaction does.
bool ModelAdd(FileIndexedTerms& store, std::uint32_t term, const std::vector<std::uint32_t>& ids)
{
    std::vector<std::string> codes;
    // The operations keep raw pointers into these strings. Without the reserve, a growing vector
    // would move them, and the bytes of short strings held inside the string object would move
    // too, leaving earlier pointers dangling.
    codes.reserve(ids.size());
    FileIndexedTerms::Operations operations;
    for (std::uint32_t id : ids) {
        const ModelEntry entry = ModelEntryOf(term, id);
        std::string code;
        const TermPositionFile::Positions positions = ModelPositions(term, id);
        // A document without positions gets an empty code and so a length of 0.
        if (!positions.empty())
            TermPositionFile::EncodePositions(positions, code);
        codes.push_back(code);
        // Id and flags share one word. The length and the pointer are taken from the copy in the
        // vector, not from the local string, which dies at the end of this pass. They stay valid
        // only until this function returns.
        operations.push_back(TransactionTermOperation{id | (std::uint32_t{entry.flags} << 24), entry.weight,
                                                      static_cast<std::uint16_t>(codes.back().size()),
                                                      reinterpret_cast<const std::uint8_t*>(codes.back().data())});
    }
    return store.AddDocumentsForTerm(term, operations);
}

// The committed list of a term as a reader loads it; with `positions`
// every entry's positions are checked against the model's.
ModelList ModelLoad(FileIndexedTerms& store, std::uint32_t term, bool positions)
{
    ModelList list;
    const auto loaded = store.LoadTerm(term, positions);
    // Bit 0 of the loaded flags is masked off, since the model never sets it and the comparison
    // covers the whole byte.
    for (const auto& entry : loaded->GetDocumentWeights())
        list.push_back({entry.DocID, static_cast<std::uint8_t>(entry.Flags & ~1u), entry.Weight});
    if (positions) {
        Vorsk::SmartPtrToConst<Tolvan::Term> shared(loaded);
        Vorsk::SmartPtr<FileIndexedTerms::Occurence> occurence;
        // Starts as null and is handed from one lookup to the next, with the documents asked for
        // in list order.
        const Tolvan::DocIDWeightStruct* cursor = nullptr;
        for (const ModelEntry& entry : list) {
            EXPECT_TRUE(store.GetOccurencesForDocument(shared, entry.id, occurence, cursor));
            const TermPositionFile::Positions expected = ModelPositions(term, entry.id);
            EXPECT_EQ(std::vector<std::uint32_t>(occurence->GetWordPosition().begin(),
                                                 occurence->GetWordPosition().end()),
                      std::vector<std::uint32_t>(expected.begin(), expected.end()))
                << "term " << term << " document " << entry.id;
        }
    }
    return list;
}

// One random transaction: per term (ascending) the documents to add.
using ModelTransaction = std::map<std::uint32_t, std::vector<std::uint32_t>>;

// Builds a transaction from the committed lists without changing them. Only nextTerm moves, so a
// caller that drops the transaction has to decide what becomes of the term numbers taken here.
ModelTransaction RandomModelTransaction(std::mt19937& random, const ModelLists& lists, std::uint32_t terms,
                                        std::uint32_t& nextTerm)
{
    ModelTransaction transaction;
    const std::uint32_t touched = 1 + random() % 12;
    for (std::uint32_t i = 0; i < touched; ++i) {
        std::uint32_t term = random() % terms;
        // A draw past the known terms takes the next free number, which keeps new terms dense:
        // with nextTerm 5, a draw of 40 yields term 5. As the draw is below terms, nextTerm never
        // rises above that limit.
        if (term >= nextTerm)
            term = nextTerm++;
        const auto found = lists.find(term);
        // Additions go behind the last id of the term, so the list stays ascending by plain
        // appending. A term with no entries starts at 0 to 4.
        std::uint32_t next = found == lists.end() || found->second.empty() ? random() % 5 : found->second.back().id + 1;
        // A term drawn twice keeps its first ids. The lists do not yet hold them, so a second
        // batch would start from the same place and replace the first.
        if (transaction.count(term) != 0)
            continue;
        // Mostly short additions with a few long ones, so that lists of very different lengths
        // arise.
        const std::uint32_t sizes[] = {1, 1, 2, 3, 5, 20, 60, 300};
        const std::uint32_t count = sizes[random() % 8];
        std::vector<std::uint32_t> ids;
        // Ids advance by 1 to 4, leaving gaps. The upper limit keeps them within 24 bits and may
        // end the batch early.
        for (std::uint32_t k = 0; k < count && next < 0xFFFFFF; ++k, next += 1 + random() % 4)
            ids.push_back(next);
        transaction[term] = ids;
    }
    return transaction;
}

// Mirrors a commit in the model. Call it only for transactions the store has committed or is about
// to commit, in the same order, because the next transaction's ids are derived from the result.
void ApplyModelTransaction(ModelLists& lists, const ModelTransaction& transaction)
{
    for (const auto& [term, ids] : transaction)
        for (std::uint32_t id : ids)
            lists[term].push_back(ModelEntryOf(term, id));
}

Tolvan::KeywordIndexEngineConfig ModelConfig(const std::string& folder)
{
    Tolvan::KeywordIndexEngineConfig config;
    // Widens the path one char at a time, which gives the right name only for ASCII paths.
    config.SetIndexFilesPath(std::u16string(folder.begin(), folder.end()));
    return config;
}

// Handed to Commit and Shrink as their flag argument. It is const, so it stays false throughout.
const std::atomic<bool> g_ModelGo{false};

// One writer commits or rolls back while three readers load random terms. Each loaded list must
// equal, as a whole, some version in the history, so a half-written or rolled-back list shows up
// as unknown.
TEST(PostingsModel, ReadersSeeOnlyCommittedListsDuringCommits)
{
    const Vorsk::Testing::ScratchDirectory folder;
    FileIndexedTerms store(ModelConfig(folder.Path()), false, false);
    constexpr std::uint32_t TERMS = 64;
    // Every list each term had once committed (or is about to have).
    std::mutex historyLock;
    // Every term starts with the empty list as a known version, because readers also ask for terms
    // that no transaction has touched yet.
    std::vector<std::vector<ModelList>> history(TERMS, std::vector<ModelList>{ModelList{}});
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> loads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            std::mt19937 random(100 + r);
            while (!stop.load()) {
                const std::uint32_t term = random() % TERMS;
                const ModelList seen = ModelLoad(store, term, random() % 2 == 0);
                // Taken only after the load, so loads really overlap with commits. The writer may
                // have added versions in between, which is why all versions are searched and not
                // just the newest.
                std::lock_guard<std::mutex> lock(historyLock);
                bool known = false;
                for (const ModelList& version : history[term])
                    known = known || version == seen;
                EXPECT_TRUE(known) << "term " << term << " with " << seen.size() << " documents";
                ++loads;
            }
        });
    }
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_MODEL_SEED", 3)));
    ModelLists lists;
    std::uint32_t nextTerm = 0;
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_MODEL_ROUNDS", 40, 400);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const ModelTransaction transaction = RandomModelTransaction(random, lists, TERMS, nextTerm);
        store.BeginTransaction();
        store.SetTotalNumberOfDocuments(static_cast<std::uint32_t>(round * 40 + 100));
        std::uint32_t lastTerm = 0;
        for (const auto& [term, ids] : transaction) {
            ModelAdd(store, term, ids);
            lastTerm = term;
        }
        // About one transaction in six is dropped. Neither the lists nor the history learn of it,
        // so its entries must not be seen by a reader or by the final check.
        if (random() % 6 == 0) {
            store.Rollback();
            continue;
        }
        ModelLists next = lists;
        ApplyModelTransaction(next, transaction);
        {
            // The new versions must be known before the commit starts. A reader can load a new
            // list before Commit returns, and would report it as unknown if the history were
            // extended afterwards.
            std::lock_guard<std::mutex> lock(historyLock);
            for (const auto& [term, ids] : transaction)
                history[term].push_back(next[term]);
        }
        store.PreCommit();
        store.Commit(g_ModelGo, nullptr);
        lists = std::move(next);
        (void)lastTerm;
    }
    // Readers must be joined before the store, the history and the lock go out of scope.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    // Without a single load the reader checks would have passed while proving nothing.
    EXPECT_GT(loads.load(), 0u);
    for (const auto& [term, list] : lists)
        ASSERT_EQ(ModelLoad(store, term, true), list) << term;
}

// The store's list must hold every live entry of the model, in order, and
// may have dropped deleted ones.
void CheckModelWithDeletions(const ModelList& model, const ModelList& seen, const Vorsk::BitVector& deleted)
{
    // Walks both lists together, with at pointing to the next unmatched entry of the store. For
    // model ids 3, 5, 8 and seen ids 3, 8, entry 5 does not match 8 and so must be deleted; 8 then
    // matches and at ends at 2.
    std::size_t at = 0;
    for (const ModelEntry& entry : model) {
        if (at < seen.size() && seen[at] == entry) {
            ++at;
            continue;
        }
        // An id beyond the end of the vector counts as not deleted.
        EXPECT_TRUE(entry.id < deleted.size() && deleted.at(entry.id)) << "document " << entry.id << " lost";
    }
    // Entries the model lacks, or that come out of order, are never matched and leave at short of
    // the end.
    EXPECT_EQ(at, seen.size()) << "unknown entries";
}

// Runs additions, deletions and rollbacks against one store and compacts it every 16 rounds into
// the other folder. The model follows the store after each round, since the store may drop deleted
// entries at a time of its own choosing.
TEST(PostingsModel, DeletedDocumentsRollbacksAndCompaction)
{
    Vorsk::Testing::ScratchDirectory first;
    Vorsk::Testing::ScratchDirectory second;
    std::string live = first.Path();
    std::string spare = second.Path();
    auto store = std::make_unique<FileIndexedTerms>(ModelConfig(live), false, false);
    constexpr std::uint32_t TERMS = 40;
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_MODEL_SEED", 9)));
    ModelLists lists;
    std::uint32_t nextTerm = 0;
    Vorsk::BitVector deleted;
    // Positions are a function of the term and document ids the model
    // gave; after a compaction renumbers them only the compaction's own
    // check knows where each entry came from.
    bool renumbered = false;
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_MODEL_ROUNDS", 48, 480);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        // Kept so that a rollback can give back the term numbers this transaction took.
        const std::uint32_t termsBefore = nextTerm;
        const ModelTransaction transaction = RandomModelTransaction(random, lists, TERMS, nextTerm);
        // Mark a few documents of the model deleted.
        for (int k = 0; k < 3; ++k) {
            const auto it = lists.find(random() % TERMS);
            if (it == lists.end() || it->second.empty())
                continue;
            // Deletion is by document id, so it affects every term that lists this id, not only
            // the one drawn here.
            const std::uint32_t id = it->second[random() % it->second.size()].id;
            // The vector grows with room to spare, and the new bits must be false or live
            // documents would count as deleted.
            if (id >= deleted.size())
                deleted.resize(id + 1000, false);
            deleted.set(id, true);
        }
        store->BeginTransaction();
        store->SetTotalNumberOfDocuments(1000);
        store->SetDeletedDocumentsVector(deleted);
        for (const auto& [term, ids] : transaction)
            ModelAdd(*store, term, ids);
        if (random() % 5 == 0) {
            store->Rollback();
            // Keeps nextTerm equal to the number of terms the store knows, which the count after
            // the compaction relies on.
            nextTerm = termsBefore;
        } else {
            store->PreCommit();
            store->Commit(g_ModelGo, nullptr);
            ApplyModelTransaction(lists, transaction);
        }
        for (auto& [term, list] : lists) {
            const ModelList seen = ModelLoad(*store, term, !renumbered && round % 10 == 0);
            CheckModelWithDeletions(list, seen, deleted);
            // The model adopts what the store still holds. A deleted entry once dropped is gone
            // from the model too, so its return would fail the next check as unknown.
            list = seen;
        }
        if (round % 16 == 15) {
            // Compaction: the deleted documents go, the others are
            // renumbered densely.
            Vorsk::FastVector<std::uint32_t> dropped;
            FileIndexedTerms::IdPairs documentMap;
            std::uint32_t maxID = 0;
            for (const auto& [term, list] : lists)
                for (const ModelEntry& entry : list)
                    maxID = std::max(maxID, entry.id);
            // Dropped ids keep the 0 set here, which is never read because deleted entries are
            // filtered out first.
            std::vector<std::uint32_t> renumber(maxID + 1, 0);
            std::uint32_t nextID = 0;
            // With ids 0 to 4 and 1 and 3 deleted, dropped becomes {1, 3} and documentMap {(2, 1),
            // (4, 2)}; 0 keeps its number and needs no pair. Ids that no term uses still take a
            // new number unless they are deleted.
            for (std::uint32_t id = 0; id <= maxID; ++id) {
                if (id < deleted.size() && deleted.at(id)) {
                    dropped.push_back(id);
                } else {
                    renumber[id] = nextID++;
                    if (renumber[id] != id)
                        documentMap.emplace_back(id, renumber[id]);
                }
            }
            // After the first swap this folder holds the store from before the previous
            // compaction, so it is emptied before being written again.
            std::filesystem::remove_all(spare);
            std::filesystem::create_directories(spare);
            Vorsk::FastVector<std::uint32_t> removed;
            FileIndexedTerms::IdPairs termMap;
            store->Shrink(std::u16string(spare.begin(), spare.end()), maxID + 1, dropped, documentMap, removed,
                          termMap, nullptr, g_ModelGo);
            ModelLists shrunk;
            // Per new term, the old term and old ids of its entries.
            std::map<std::uint32_t, std::pair<std::uint32_t, std::vector<std::uint32_t>>> origin;
            std::uint32_t newTerm = 0;
            // Terms are renumbered in ascending order and those left without entries vanish. If
            // term 1 of 0, 1, 2 is empty, term 2 becomes 1 and origin[1] names old term 2.
            for (std::uint32_t term = 0; term < nextTerm; ++term) {
                ModelList list;
                std::vector<std::uint32_t> oldIDs;
                for (const ModelEntry& entry : lists[term])
                    if (!(entry.id < deleted.size() && deleted.at(entry.id))) {
                        // Only the id changes; flags and weight must come through the compaction
                        // untouched.
                        list.push_back({renumber[entry.id], entry.flags, entry.weight});
                        oldIDs.push_back(entry.id);
                    }
                if (!list.empty()) {
                    origin[newTerm] = {term, oldIDs};
                    shrunk[newTerm++] = list;
                }
            }
            // Each old term is either reported as removed or has a new number, so the two counts
            // must add up to the old total.
            EXPECT_EQ(removed.size() + newTerm, nextTerm);
            // The old store is closed before its folder becomes the spare one, which the next
            // compaction deletes.
            store.reset();
            std::swap(live, spare);
            store = std::make_unique<FileIndexedTerms>(ModelConfig(live), false, false);
            for (const auto& [term, list] : shrunk) {
                const ModelList seen = ModelLoad(*store, term, false);
                ASSERT_EQ(seen, list) << term;
                // origin reaches back one compaction only. After an earlier one its old ids are
                // themselves renumbered, and ModelPositions would give the wrong answer for them.
                if (renumbered)
                    continue;
                const auto loaded = store->LoadTerm(term, true);
                Vorsk::SmartPtrToConst<Tolvan::Term> shared(loaded);
                Vorsk::SmartPtr<FileIndexedTerms::Occurence> occurence;
                const Tolvan::DocIDWeightStruct* cursor = nullptr;
                for (std::size_t i = 0; i < list.size(); ++i) {
                    ASSERT_TRUE(store->GetOccurencesForDocument(shared, list[i].id, occurence, cursor));
                    // Positions were made from the old term and id, so they are computed from
                    // those while the lookup uses the new ones.
                    const TermPositionFile::Positions expected =
                        ModelPositions(origin[term].first, origin[term].second[i]);
                    ASSERT_EQ(std::vector<std::uint32_t>(occurence->GetWordPosition().begin(),
                                                         occurence->GetWordPosition().end()),
                              std::vector<std::uint32_t>(expected.begin(), expected.end()));
                }
            }
            renumbered = true;
            // Positions follow their entries but the model's positions are
            // a function of the old ids; from here on new documents only.
            lists.clear();
            for (const auto& [term, list] : shrunk)
                for (const ModelEntry& entry : list)
                    lists[term].push_back(entry);
            nextTerm = newTerm;
            // Old marks would hit the wrong documents: if 1 and 3 were deleted, new id 1 is the
            // live old document 2.
            deleted = Vorsk::BitVector();
            // Later additions must lie above every id, and positions are
            // checked only on entries the model made itself.
            for (auto& [term, list] : lists)
                list.clear();
            // From here the model holds the renumbered lists as the store returns them, so new ids
            // continue behind the compacted ones.
            for (std::uint32_t term = 0; term < nextTerm; ++term)
                lists[term] = ModelLoad(*store, term, false);
        }
    }
}

// ---- Kill test ----------------------------------------------------------------

constexpr std::uint32_t KILL_PREPARED = 3;
// The hook is a plain function without captures, so the point and the countdown reach it through
// globals. COUNT is used for rounds that kill by delay instead of at a point.
Tolvan::Testing::KIECrashPoint g_PostingsKillPoint = Tolvan::Testing::KIECrashPoint::COUNT;
int g_PostingsKillCountdown = 0;

void KillPostingsAtPoint(Tolvan::Testing::KIECrashPoint point)
{
    // Only hits of the chosen point count down. With a countdown of 3 the first two hits pass and
    // the third kills the process.
    if (point == g_PostingsKillPoint && --g_PostingsKillCountdown <= 0)
        Vorsk::Testing::KillSelf();
}

// Transaction i of the kill test, from the lists before it.
ModelTransaction KillTransaction(std::uint32_t index, const ModelLists& lists)
{
    // The seed depends on the index alone and the next term on the lists, so the parent can
    // rebuild exactly what the child did without receiving the data.
    std::mt19937 random(1000 + index);
    std::uint32_t nextTerm = lists.empty() ? 0 : lists.rbegin()->first + 1;
    return RandomModelTransaction(random, lists, 30, nextTerm);
}

// A child commits transactions until it is killed. The parent learns from its messages how far it
// got, rebuilds the model by replaying the same transactions, finishes or drops the interrupted
// one and compares the store with the model.
TEST(PostingsModel, KilledChildRecoversToTheModel)
{
    using Tolvan::Testing::KIECrashPoint;
    const KIECrashPoint points[] = {
        KIECrashPoint::TERMS_WINDOW_FLUSHED, KIECrashPoint::TERMS_END_WRITTEN,   KIECrashPoint::JOURNAL_BODY_FINISHED,
        KIECrashPoint::JOURNAL_HEADER_WRITTEN, KIECrashPoint::JOURNAL_CLOSED,    KIECrashPoint::TERMS_FILES_CUT,
        KIECrashPoint::TERMS_RECORD_REPLAYED, KIECrashPoint::TERMS_LIST_STORED, KIECrashPoint::TERMS_FILES_FLUSHED,
        KIECrashPoint::TERMS_JOURNAL_DELETED};
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 21)));
    const std::uint64_t randomRounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 6, 60);
    const std::size_t rounds = std::size(points) + randomRounds;
    for (std::size_t round = 0; round < rounds; ++round) {
        const bool atPoint = round < std::size(points);
        const KIECrashPoint point = atPoint ? points[round] : KIECrashPoint::COUNT;
        // The kill comes at the first to fourth hit of the point, so it also strikes stores that
        // already hold committed data.
        const int countdown = 1 + static_cast<int>(random() % 4);
        const std::uint32_t delay = atPoint ? 0 : 2000 + random() % 60000;
        SCOPED_TRACE(testing::Message() << "point " << static_cast<int>(point) << " countdown " << countdown
                                        << " delay " << delay);
        const Vorsk::Testing::ScratchDirectory folder;
        const auto arm = [point, countdown] {
            g_PostingsKillPoint = point;
            g_PostingsKillCountdown = countdown;
            Tolvan::Testing::SetKIECrashPointHook(&KillPostingsAtPoint);
        };
        const auto child = Vorsk::Testing::RunChild(arm, delay, [&](int descriptor) {
            FileIndexedTerms store(ModelConfig(folder.Path()), false, false);
            ModelLists lists;
            for (std::uint32_t i = 0; i < 40; ++i) {
                const ModelTransaction transaction = KillTransaction(i, lists);
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, i);
                store.BeginTransaction();
                store.SetTotalNumberOfDocuments(500);
                for (const auto& [term, ids] : transaction)
                    ModelAdd(store, term, ids);
                store.PreCommit();
                // Sent only once PreCommit has returned; from then on the parent expects the
                // transaction to survive. A kill between the two calls leaves it unannounced, and
                // the parent rolls it back.
                Vorsk::Testing::Tell(descriptor, KILL_PREPARED, i);
                store.Commit(g_ModelGo, nullptr);
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, i);
                ApplyModelTransaction(lists, transaction);
            }
        });
        ASSERT_FALSE(child.failed);
        // In a delay round the child may finish all its transactions first, so a kill is required
        // only at a chosen point.
        if (atPoint) {
            EXPECT_TRUE(child.killed);
        }
        // The transactions finished, and whether the last one was prepared.
        std::uint32_t finished = 0;
        bool prepared = false;
        for (const auto& message : child.messages) {
            if (message.kind == Vorsk::Testing::CHILD_END)
                finished = message.index + 1;
            // True only if the last message is of this kind, since a later begin or end resets it.
            // After END 6, BEGIN 7, PREPARED 7, finished is 7 and transaction 7 is still to be
            // completed.
            prepared = message.kind == KILL_PREPARED;
        }
        ModelLists lists;
        // Each transaction is derived from the lists left by the one before, so they must be
        // replayed one at a time and in order.
        for (std::uint32_t i = 0; i < finished; ++i)
            ApplyModelTransaction(lists, KillTransaction(i, lists));
        FileIndexedTerms store(ModelConfig(folder.Path()), false, false);
        if (prepared) {
            // Commits through a newly opened store, without a new PreCommit. The child may have
            // been killed after its Commit finished but before it said so, so a repeated commit
            // must not add the entries twice.
            store.Commit(g_ModelGo, nullptr);
            ApplyModelTransaction(lists, KillTransaction(finished, lists));
        } else {
            store.Rollback();
        }
        for (const auto& [term, list] : lists)
            ASSERT_EQ(ModelLoad(store, term, true), list) << "term " << term;
        // Terms are numbered densely from 0, so the count is the highest term plus one. New terms
        // of a rolled-back transaction must not be counted.
        EXPECT_EQ(store.GetRecordCount(), lists.empty() ? 0u : lists.rbegin()->first + 1);
        // The store goes on working.
        store.BeginTransaction();
        // This id lies far above anything 40 transactions can reach (at most 300 ids each, in
        // steps of up to 4), so the list of term 0 stays ascending.
        ModelAdd(store, 0, {0xFFFFF0});
        store.PreCommit();
        store.Commit(g_ModelGo, nullptr);
        lists[0].push_back(ModelEntryOf(0, 0xFFFFF0));
        ASSERT_EQ(ModelLoad(store, 0, true), lists[0]);
    }
}

} // namespace
