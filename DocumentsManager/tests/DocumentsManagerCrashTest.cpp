// Process deaths while the store is used as its container uses it: a child
// adds, updates and deletes random documents and ends each transaction
// with the container's commit (PreCommit, a commit sentinel made durable,
// Commit, the sentinel removed) or a Rollback, and is killed with SIGKILL
// at every step of PreCommit, Commit and Rollback and at random moments.
// The parent reopens the store, resolves it as the container does (Commit
// when the sentinel exists, Rollback otherwise) and checks that every
// document loads its last committed bytes and that no free block overlaps a
// live block. A kill between the renames of ApplyShrink is resolved by
// running ApplyShrink again.

#include "DocumentsManagerTestSupport.h"
#include "KillChild.h"

#include "../src/DocumentsManagerRecord.h"

#include <DocumentsManager/DocumentsManager.h>
#include <DocumentsManager/DocumentsManagerException.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskPath.h>
#include <VorskFile/VorskPersistentEmptyList.h>

#include <map>
#include <optional>
#include <random>

namespace DocumentsManagerNS {
namespace {

using Testing::ChildMessage;
using Testing::CrashPoint;
using Testing::Data;
using Testing::StoreConfig;
using Vorsk::Testing::ScratchDirectory;

using Documents = std::map<std::string, std::string>;

// Kills a child process at chosen or random moments while it runs generated transactions, then
// checks from the parent what the store on disk holds. Transactions are a pure function of seed,
// index and starting documents, so the parent rebuilds what the child was doing from its begin and
// end messages instead of receiving the data. From them it derives two candidate states, and the
// commit sentinel decides whether the older one is still acceptable. The state found becomes the
// model for the next round on the same folder, so damage would carry forward and show. A second
// test kills the swap of compacted files and finishes it after reopening.
struct StoreOperation {
    bool remove;
    std::string uri;
    std::string data;
    bool compress;
};

// The operations run in order inside one transaction; commit selects the container's commit
// protocol or a Rollback at the end.
struct StoreTransaction {
    std::vector<StoreOperation> operations;
    bool commit;
};

// Child and parent both call this with the same arguments and must get the same result, so the
// outcome may depend on nothing else. Adding, dropping or reordering a random draw changes what a
// given seed reproduces.
StoreTransaction MakeStoreTransaction(std::uint64_t seed, std::uint32_t index, const Documents& start)
{
    // Neighbouring seeds stay apart for the first 7919 indexes: seed 2 starts at 15838, just after
    // seed 1 with index 7918.
    std::mt19937_64 random(seed * 7919 + index);
    StoreTransaction transaction;
    // Filled from a std::map and therefore sorted, which keeps the picks below repeatable. It is
    // not updated as operations are added, so one transaction can delete a URI twice, or delete it
    // and add it again.
    std::vector<std::string> live;
    for (const auto& [uri, data] : start)
        live.push_back(uri);
    const std::uint32_t count = 1 + random() % 20;
    for (std::uint32_t i = 0; i < count; ++i) {
        // With live documents, 0 and 1 delete one, 2 to 4 rewrite one, and 5 to 9 write a URI from
        // a pool of 200, which may exist already. With none, the operation is always a write.
        const std::uint32_t pick = random() % 10;
        if (!live.empty() && pick < 2) {
            transaction.operations.push_back({true, live[random() % live.size()], {}, false});
        } else {
            const std::string uri = !live.empty() && pick < 5 ? live[random() % live.size()]
                                                              : "http://h/" + std::to_string(random() % 200);
            // One write in ten is large, 20000 to 39999 bytes; the others have 0 to 2999, so empty
            // documents occur too.
            const std::uint32_t size = random() % 10 == 0 ? 20000 + random() % 20000 : random() % 3000;
            // A braced list is evaluated from left to right, so the filler's seed is drawn before
            // the compression flag. A function call with these arguments would leave that order
            // open and could make the run differ between compilers.
            transaction.operations.push_back(
                {false, uri, Testing::Filler(size, static_cast<std::uint32_t>(random())), random() % 2 == 0});
        }
    }
    transaction.commit = random() % 4 != 0;
    return transaction;
}

// The model of a committed transaction, built on its own copy of the documents. Operations must be
// applied in order, because a later one may concern the same URI; erasing a missing URI changes
// nothing, just as RunStoreTransaction ignores the result of Delete.
Documents StoreAfter(Documents documents, const StoreTransaction& transaction)
{
    for (const StoreOperation& operation : transaction.operations) {
        if (operation.remove)
            documents.erase(operation.uri);
        else
            documents[operation.uri] = operation.data;
    }
    return documents;
}

std::u16string WideText(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The durable record that a transaction is to be committed. Its presence alone carries the
// decision; the text inside is not read back.
class Sentinel {
public:
    explicit Sentinel(const std::string& folder) : m_Path(folder + "/commit.sentinel") {}
    void Set() const
    {
        Vorsk::Testing::WriteFile(m_Path, "decided");
        // The folder is synced as well, because a new file's directory entry is not made durable
        // by the file's own data.
        VorskFile::SyncFolderOf(m_Path);
    }
    void Clear() const
    {
        // Resolve also comes here after a rollback, when there is no file to delete.
        VorskFile::PathT<char>(m_Path).Delete(true);
        VorskFile::SyncFolderOf(m_Path);
    }
    bool IsSet() const { return VorskFile::PathT<char>(m_Path).IsFile(); }

private:
    std::string m_Path;
};

// The container's recovery at start.
void Resolve(DocumentsManager& store, const Sentinel& sentinel)
{
    // A sentinel means that PreCommit had finished, so the transaction must be completed. Without
    // one the decision was never recorded, and even a finished PreCommit is undone.
    if (sentinel.IsSet())
        store.Commit();
    else
        store.Rollback();
    // Cleared last: if the process dies during Commit, the next start still finds the decision and
    // commits again.
    sentinel.Clear();
}

void RunStoreTransaction(DocumentsManager& store, const Sentinel& sentinel, const StoreTransaction& transaction)
{
    // One fixed date is enough, since the checks compare documents and not dates.
    const Vorsk::DateTime date(1000);
    for (const StoreOperation& operation : transaction.operations) {
        if (operation.remove) {
            store.Delete(WideText(operation.uri), u"1;1;1");
        } else {
            Data data(operation.data);
            store.AddOrUpdate(data, WideText(operation.uri), u"1;1;1", date, operation.compress);
        }
    }
    // The order is the protocol. A kill before Set finishes leads to a rollback unless the file is
    // already there; a kill after it leads to a commit. Setting the sentinel before PreCommit
    // would promise a commit that the store may not be able to complete.
    if (transaction.commit) {
        store.PreCommit();
        sentinel.Set();
        store.Commit();
        // A sentinel left behind would make recovery commit the next transaction even if it was
        // killed before its own decision.
        sentinel.Clear();
    } else {
        store.Rollback();
    }
}

// Whether the store holds exactly `documents`.
bool HoldsDocuments(DocumentsManager& store, const Documents& documents, std::string& why)
{
    // The loop below looks up expected documents only, so the count is what reveals a surplus one.
    if (store.GetNumberOfDocuments() != documents.size()) {
        why = "the count differs";
        return false;
    }
    for (const auto& [uri, bytes] : documents) {
        // A fresh buffer for each document, because Load appends to what the buffer already holds.
        Data out;
        if (!store.Load(WideText(uri), u"1;1;1", out) || out.Bytes() != bytes) {
            why = uri + " differs";
            return false;
        }
    }
    return true;
}

// No free block overlaps a live block or passes the data file's end.
void CheckBlocks(const std::string& folder)
{
    // Reads the tree and the free list directly from their files, so callers close the store
    // first.
    const DocumentsManagerConfig config = StoreConfig(folder);
    std::map<std::uint64_t, std::uint64_t> used; // offset -> end
    {
        RecordTree tree(config.FileName("Info"), 65536, true);
        for (auto at = tree.Begin(); !at.IsEnd(); ++at)
            used[at->second.Offset] = at->second.Offset + at->second.BlockSize;
    }
    VorskFile::PersistentEmptyListT<std::uint64_t> free(config.FileName(".pel"), ~std::uint64_t(0), 0);
    for (const auto& [offset, size] : free.ByOffset())
        used.emplace(offset, offset + size);
    std::uint64_t end = 0;
    // The map is sorted by offset, so comparing each start with the previous end is enough. Blocks
    // 0-3004 and 3004-3017 pass, while a second block starting at 3000 would fail; gaps are
    // accepted.
    for (const auto& [offset, blockEnd] : used) {
        EXPECT_GE(offset, end) << "blocks overlap at " << offset;
        end = blockEnd;
    }
    EXPECT_LE(end, VorskFile::PathT<char>(config.FileName(".dat")).Size());
}

// One store folder taken through a series of kills, with the model of what it must hold. The model
// lives in the parent, so a child's death cannot touch it.
class ManagerKillRun {
public:
    ManagerKillRun(const std::string& folder, std::uint64_t seed) : m_Folder(folder), m_Seed(seed), m_Sentinel(folder)
    {
    }

    // Runs up to five transactions in a child, then settles in the parent which state survived. It
    // uses a fatal assertion, which returns from this method only, so callers test HasFatalFailure
    // after it.
    void Round(CrashPoint point, std::uint32_t occurrence, std::uint32_t delay, const std::string& label)
    {
        SCOPED_TRACE(label);
        const Testing::ChildOutcome outcome = Testing::RunChild(point, occurrence, delay, [this](int descriptor) {
            // The child advances its own copy; what the parent learns of its progress comes
            // through the descriptor.
            Documents documents = m_Documents;
            DocumentsManager store(StoreConfig(m_Folder));
            Resolve(store, m_Sentinel);
            for (std::uint32_t index = m_Next; index < m_Next + 5; ++index) {
                // Sent before the first change, with CHILD_END sent after the sentinel is gone. A
                // begin without an end therefore marks the transaction whose outcome is open.
                Testing::Tell(descriptor, Testing::CHILD_BEGIN, index);
                const StoreTransaction transaction = MakeStoreTransaction(m_Seed, index, documents);
                RunStoreTransaction(store, m_Sentinel, transaction);
                // A rolled back transaction leaves the model alone, so that the next one is
                // generated from the same documents in child and parent.
                if (transaction.commit)
                    documents = StoreAfter(documents, transaction);
                Testing::Tell(descriptor, Testing::CHILD_END, index);
            }
        });
        ASSERT_FALSE(outcome.failed);
        // A child may finish before its kill comes; the caller demands a minimum number of real
        // kills.
        m_Kills += outcome.killed ? 1 : 0;

        const auto step = [](const Documents& documents, const StoreTransaction& transaction) {
            return transaction.commit ? StoreAfter(documents, transaction) : documents;
        };
        const auto [old, next] = Vorsk::Testing::Outcomes(
            outcome.messages, m_Documents, m_Next,
            [this](std::uint32_t index, const Documents& documents) {
                return MakeStoreTransaction(m_Seed, index, documents);
            },
            step, step);
        {
            DocumentsManager store(StoreConfig(m_Folder));
            // Read before Resolve, which removes the sentinel.
            const bool decided = m_Sentinel.IsSet();
            Resolve(store, m_Sentinel);
            std::string whyOld;
            std::string whyNew;
            const bool isNew = HoldsDocuments(store, next, whyNew);
            // The old state counts only while no decision was recorded. Once the sentinel existed,
            // losing the transaction is an error even if the older documents are intact.
            const bool isOld = !decided && !isNew && HoldsDocuments(store, old, whyOld);
            EXPECT_TRUE(isOld || isNew) << (decided ? "decided: " : "") << "old: " << whyOld << "; new: " << whyNew;
            // The next round generates its transactions from this state, so it has to be the one
            // actually on disk.
            m_Documents = isNew ? next : old;
        }
        CheckBlocks(m_Folder);
    }

    std::uint32_t Kills() const { return m_Kills; }
    const Documents& Current() const { return m_Documents; }

private:
    std::string m_Folder;
    std::uint64_t m_Seed;
    Sentinel m_Sentinel;
    Documents m_Documents;
    std::uint32_t m_Next = 0;
    std::uint32_t m_Kills = 0;
};

TEST(DocumentsManagerCrash, KilledInTheCommitProtocolEveryDocumentLoadsItsLastCommittedBytes)
{
    const std::uint64_t seed = Testing::KillSeed(20240812);
    for (std::uint32_t soak = 0; soak < Testing::KillRounds(); ++soak) {
        const std::uint64_t roundSeed = seed + soak;
        SCOPED_TRACE("KYTO_DOCUMENTS_SEED=" + std::to_string(roundSeed));
        ScratchDirectory folder;
        ManagerKillRun run(folder.Path(), roundSeed);
        std::mt19937_64 random(roundSeed);
        // Relies on the enumeration listing the swap points after those of the commit protocol;
        // this test never calls ApplyShrink.
        for (std::uint32_t point = 0; point < static_cast<std::uint32_t>(CrashPoint::SWAP_MARKED); ++point) {
            const std::uint32_t occurrence = 1 + random() % 2;
            run.Round(static_cast<CrashPoint>(point), occurrence, 0,
                      "point " + std::to_string(point) + " #" + std::to_string(occurrence));
            if (HasFatalFailure())
                return;
        }
        for (std::uint32_t i = 0; i < 6; ++i) {
            // Between 500 and 40499 microseconds, so these kills fall wherever the child happens
            // to be.
            const auto delay = static_cast<std::uint32_t>(500 + random() % 40000);
            run.Round(CrashPoint::COUNT, 0, delay, "after " + std::to_string(delay) + " us");
            if (HasFatalFailure())
                return;
        }
        // Keeps the test from passing because the children simply ran to their end.
        EXPECT_GE(run.Kills(), 10u);
    }
}

TEST(DocumentsManagerCrash, ASwapKilledBetweenItsRenamesIsFinishedByApplyShrinkAgain)
{
    for (const CrashPoint point : {CrashPoint::SWAP_MARKED, CrashPoint::SWAP_RENAMED, CrashPoint::SWAP_DONE}) {
        // SWAP_RENAMED is tried at its first, second and third hit, the other two points at their
        // first.
        for (std::uint32_t occurrence = 1; occurrence <= (point == CrashPoint::SWAP_RENAMED ? 3u : 1u); ++occurrence) {
            SCOPED_TRACE(std::to_string(int(point)) + " #" + std::to_string(occurrence));
            ScratchDirectory folder;
            Documents documents;
            {
                DocumentsManager store(StoreConfig(folder.Path()));
                for (std::uint32_t i = 0; i < 60; ++i) {
                    const std::string uri = "http://h/" + std::to_string(i);
                    documents[uri] = Testing::Filler(100 + 97 * i, i);
                    Data data(documents[uri]);
                    store.AddOrUpdate(data, WideText(uri), u"1;1;1", Vorsk::DateTime(5), i % 2 == 0);
                }
                store.PreCommit();
                store.Commit();
                // Deletes 20 of the 60 documents to leave gaps. They are not committed here,
                // because Shrink does that itself, so the model drops them at once.
                for (std::uint32_t i = 0; i < 60; i += 3) {
                    const std::string uri = "http://h/" + std::to_string(i);
                    store.Delete(WideText(uri), u"1;1;1");
                    documents.erase(uri);
                }
                std::atomic<bool> cancel{false};
                store.Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), cancel);
            }
            // The child opens the store anew, so the swap has to work from the compacted copies on
            // disk and not from memory of the Shrink call.
            const Testing::ChildOutcome outcome = Testing::RunChild(point, occurrence, 0, [&](int) {
                DocumentsManager store(StoreConfig(folder.Path()));
                store.ApplyShrink();
            });
            EXPECT_TRUE(outcome.killed);
            {
                DocumentsManager store(StoreConfig(folder.Path()));
                // Half swapped, the store takes no change.
                Data data("x");
                if (point != CrashPoint::SWAP_DONE) {
                    EXPECT_THROW(store.Add(data, u"new", u"", Vorsk::DateTime(5), false), DocumentsManagerException);
                }
                // Cancelling must not throw away copies that a half-finished swap still needs; the
                // ApplyShrink after it has to be able to complete.
                store.CancelShrink();
                store.ApplyShrink();
                store.RecoverStableState();
                std::string why;
                EXPECT_TRUE(HoldsDocuments(store, documents, why)) << why;
                // The same document that was refused in the half-swapped state is now accepted, so
                // the store takes changes again.
                EXPECT_TRUE(store.Add(data, u"new", u"", Vorsk::DateTime(5), false));
                store.PreCommit();
                store.Commit();
            }
            CheckBlocks(folder.Path());
        }
    }
}

} // namespace
} // namespace DocumentsManagerNS
