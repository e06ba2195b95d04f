// Security lists: what a caller's identities may see (a denial always
// wins), snapshots and increments, block reservations, replayable commits,
// damaged records, compaction, and a matrix of random rights checked
// against a direct evaluation while commits run on another thread.

#include "DocumentListsTestSupport.h"

#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/KIEIndexFileDamaged.h>

#include "../../src/files/DocumentSetBlocks.h"
#include "../../src/files/KIECrashPoints.h"

#include "VorskTestSupport.h"

#include <VorskBTree/VorskBTreeMap.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/SecurityIdentifier.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <thread>

namespace {

using namespace DocumentListsTest;
using Tolvan::FileSecurity;
using VorskSecurity::NetworkID;

// Equal numbers give equal identities, so tests can name an identity by its number on both the
// writing and the reading side.
NetworkID Identity(int number)
{
    return NetworkID(u"group-" + Platform::WidenUtf8(std::to_string(number)), u"mail");
}

Tolvan::SecurityAccess Access(std::initializer_list<int> allowed, std::initializer_list<int> denied = {})
{
    Tolvan::SecurityAccess access;
    for (int number : allowed)
        access.Allowed.insert(Identity(number));
    for (int number : denied)
        access.Denied.insert(Identity(number));
    return access;
}

class SecurityFixture : public testing::Test {
protected:
    // The config is built from the folder's path, so the folder has to exist first. The member
    // order below ensures this, and the body then opens the first store.
    SecurityFixture() : m_Config(MakeConfig(m_Folder.Path())) { Reopen(); }

    // The old store is destroyed before the new one is built. A plain assignment from make_unique
    // would construct the second store while the first still had the same files open.
    void Reopen()
    {
        m_Store.reset();
        m_Store = std::make_unique<FileSecurity>(*m_Config, false);
    }

    // One transaction adding the documents in order.
    void Add(const std::vector<std::pair<std::uint32_t, Tolvan::SecurityAccess>>& documents)
    {
        m_Store->BeginTransaction();
        for (const auto& [id, access] : documents)
            m_Store->AddDocument(id, access);
        m_Store->PreCommit(NO_STOP);
        m_Store->Commit(NO_STOP);
    }

    // The vector is taken by value because GetValidDocuments works on it in place: it holds what
    // the caller passes in and, afterwards, the answer. The test's own vector stays untouched.
    std::vector<std::uint32_t> Valid(std::initializer_list<int> caller, Vorsk::BitVector valid = {}) const
    {
        FileSecurity::Identities identities;
        for (int number : caller)
            identities.push_back(Identity(number));
        m_Store->GetValidDocuments(identities, valid);
        return SetBits(valid);
    }

    // ASSERT macros need a function that returns void, so an absent identity is reported with
    // EXPECT here and the test runs on with whatever the record holds.
    FileSecurity::IndexFileStruct Record(int number) const
    {
        FileSecurity::IndexFileStruct record;
        EXPECT_TRUE(m_Store->GetIndexRecord(Identity(number), record));
        return record;
    }

    // The store's files share one base name. The tests use .six (the tree of index records), .sin
    // and .pty, and .str, the journal that is there between PreCommit and Commit.
    std::string Path(const std::string& extension) const { return m_Folder.File("Security" + extension); }

    // Members are built in this order and destroyed in reverse, so the store is gone before its
    // config, and the config before the folder.
    Vorsk::Testing::ScratchDirectory m_Folder;
    std::unique_ptr<Tolvan::KeywordIndexEngineInternalConfig> m_Config;
    std::unique_ptr<FileSecurity> m_Store;
};

TEST_F(SecurityFixture, ADenialAlwaysWinsAndOnlyNamedIdentitiesSee)
{
    // Allowed sets are 1:{1,2}, 3:{3}, 5:{50} and denied sets are 2:{2,3}, 4:{40}. The
    // expectations below are the union of the callers' allowed sets minus the union of their
    // denied sets.
    Add({{1, Access({1})}, {2, Access({1}, {2})}, {3, Access({3}, {2})}, {40, Access({}, {4})}, {50, Access({5})}});
    // Identity 4 is only ever denied: one zero allowed bit.
    FileSecurity::Sets sets;
    ASSERT_TRUE(m_Store->GetSets(Identity(4), sets));
    // A last allowed ID of 0 fits both "only document 0 is allowed" and "nothing is allowed". The
    // single bit at position 0 tells them apart, and here it must be false.
    EXPECT_EQ(Record(4).LastAllowedID, 0u);
    EXPECT_EQ(sets.Allowed.size(), 1u);
    EXPECT_FALSE(sets.Allowed.at(0));

    EXPECT_EQ(Valid({1}), (std::vector<std::uint32_t>{1, 2}));
    // Identity 1 allows {1,2} and identity 2 denies {2,3}, which leaves 1. Adding identity 3 on
    // the next line allows document 3 as well, but the same denial removes it, so the order of
    // identities does not matter.
    EXPECT_EQ(Valid({1, 2}), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(Valid({1, 3, 2}), (std::vector<std::uint32_t>{1}));
    // Denied ids beyond the allowed ones, and allowed beyond the denied.
    EXPECT_EQ(Valid({5, 4}), (std::vector<std::uint32_t>{50}));
    EXPECT_EQ(Valid({1, 4}), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_TRUE(Valid({4}).empty());
    EXPECT_TRUE(Valid({9, 10}).empty());
    // What the caller passes in is kept unless denied.
    Vorsk::BitVector given(64, false);
    given.set(40, true);
    given.set(60, true);
    // Identity 4 allows nothing and denies 40. Bit 40 is cleared, while bit 60 stays set although
    // no identity of the caller allows it.
    EXPECT_EQ(Valid({4}, given), (std::vector<std::uint32_t>{60}));
}

// Root's user identity alone reads every document, not its group nor an
// identity of another kind that prints like it.
TEST(FileSecurityReaders, OnlyRootsUserIdentityReadsEveryDocument)
{
    // Builds an identity from the bytes of a security identifier, with an empty second part,
    // unlike the "mail" identities that are built from a name.
    const auto local = [](const Platform::SidBytes& sid) {
        return NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size()), u"");
    };
    const struct {
        const char* what;
        FileSecurity::Identities identities;
        bool every;
    } cases[] = {
        {"root among others", {Identity(1), local(Platform::UserSid(1000)), local(Platform::UserSid(0))}, true},
        {"root's group", {local(Platform::GroupSid(0))}, false},
        {"uid 1", {local(Platform::UserSid(1))}, false},
        {"a mail-server group named like root", {NetworkID(u"S-1-22-1-0", u"mail")}, false},
        {"an identity without identifier", {NetworkID()}, false},
        {"none", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileSecurity::ReadsEveryDocument(c.identities), c.every) << c.what;
}

TEST_F(SecurityFixture, ASecondTransactionAppendsAnIncrementThatDecodesToTheUnion)
{
    Add({{1, Access({1})}, {3, Access({1}, {2})}});
    const FileSecurity::IndexFileStruct first = Record(1);
    Add({{7, Access({1})}, {9, Access({2}, {1})}});
    const FileSecurity::IndexFileStruct second = Record(1);
    // The same offset with a larger EndOfData shows that the new rights were written behind the
    // old ones in the same block instead of moving the set to a new one.
    EXPECT_EQ(second.BlockOffset, first.BlockOffset);
    EXPECT_GT(second.EndOfData, first.EndOfData);
    EXPECT_EQ(second.LastAllowedID, 7u);
    EXPECT_EQ(second.LastDeniedID, 9u);
    FileSecurity::Sets sets;
    ASSERT_TRUE(m_Store->GetSets(Identity(1), sets));
    // Documents 1 and 3 come from the first transaction and 7 from the second. Document 9 names
    // identity 1 only as denied, so it raises LastDeniedID to 9 and leaves LastAllowedID at 7.
    EXPECT_EQ(SetBits(sets.Allowed), (std::vector<std::uint32_t>{1, 3, 7}));
    EXPECT_EQ(SetBits(sets.Denied), (std::vector<std::uint32_t>{9}));
}

TEST_F(SecurityFixture, AnExactlyFittingIncrementIsAppendedOneByteMoreRewrites)
{
    // Document 0 gives both identities a block of their own, so each round of the loop starts from
    // an existing block with some space left.
    Add({{0, Access({1, 2})}});
    for (int identity : {1, 2}) {
        const FileSecurity::IndexFileStruct before = Record(identity);
        // EndOfData is a position in the file, not a length, so the free space is the block's end
        // minus EndOfData.
        const std::uint32_t spare = before.BlockOffset + before.BlockSize - before.EndOfData;
        // Identity 1 gets an increment that fills its block to the last byte, identity 2 one that
        // is a single byte too long.
        const std::size_t wanted = spare + (identity == 2 ? 1 : 0);
        // Consecutive documents add four bits each to the increment.
        std::vector<std::pair<std::uint32_t, Tolvan::SecurityAccess>> documents;
        Tolvan::FileDocIDList::IDList ids;
        // Lengthens the list until its encoding, with one byte in front, has exactly the wanted
        // size. At four bits per document the size grows by at most one byte a step, so the wanted
        // size is not jumped over.
        for (std::uint32_t id = 1; id < 40000; ++id) {
            ids.push_back(id);
            std::string bytes(1, '\x01');
            Tolvan::DocumentSets::AppendIDList(bytes, ids);
            if (bytes.size() == wanted)
                break;
        }
        for (std::uint32_t id : ids)
            documents.push_back({id, Access({identity})});
        Add(documents);
        const FileSecurity::IndexFileStruct after = Record(identity);
        if (identity == 1) {
            EXPECT_EQ(after.BlockOffset, before.BlockOffset);
            // With the increment fitting exactly, the data ends where the block ends. A bounds
            // check that is off by one would relocate the block here, or overrun it for identity
            // 2.
            EXPECT_EQ(after.EndOfData, before.BlockOffset + before.BlockSize);
        } else {
            EXPECT_NE(after.BlockOffset, before.BlockOffset);
        }
        FileSecurity::Sets sets;
        ASSERT_TRUE(m_Store->GetSets(Identity(identity), sets));
        // The list starts at document 1, so the one extra bit is document 0 from the first
        // transaction. This proves that both the append and the rewrite keep the older rights.
        EXPECT_EQ(SetBits(sets.Allowed).size(), ids.size() + (ids.front() == 1 ? 1 : 0));
    }
}

TEST_F(SecurityFixture, BlocksAreReservedFromTheirSnapshots)
{
    std::mt19937 random(5);
    std::vector<std::pair<std::uint32_t, Tolvan::SecurityAccess>> documents;
    std::uint32_t id = 0;
    // Random gaps of 1 to 60 between the 3000 documents make the encoded set large enough to
    // exceed the smallest reservations.
    for (int i = 0; i < 3000; ++i) {
        id += 1 + random() % 60;
        documents.push_back({id, Access({1})});
    }
    Add(documents);
    const FileSecurity::IndexFileStruct record = Record(1);
    // The reservation is computed from the bytes really used, EndOfData minus BlockOffset, and the
    // block may be at most 1024 bytes larger than that.
    const std::uint32_t wanted = Tolvan::DocumentSets::BlockReservation(record.EndOfData - record.BlockOffset);
    EXPECT_GE(record.BlockSize, wanted);
    EXPECT_LE(record.BlockSize, wanted + 1024);
    // Keeps the test meaningful: the reservation itself has to be larger than the 1024 bytes of
    // tolerance allowed above.
    EXPECT_GT(wanted, 1024u);
}

TEST_F(SecurityFixture, CommitWithoutJournalDoesNothingAndAnInterruptedOneRunsAgain)
{
    // Nothing has been prepared yet, so this commit must return without creating any identity.
    m_Store->Commit(NO_STOP);
    EXPECT_EQ(m_Store->GetIdentityCount(), 0u);
    Add({{1, Access({1, 2})}});
    m_Store->BeginTransaction();
    for (std::uint32_t doc = 2; doc < 900; ++doc)
        m_Store->AddDocument(doc, Access({1, 3}, {2}));
    m_Store->PreCommit(NO_STOP);
    // The journal is copied between PreCommit and Commit, so that it can be put back later as if
    // the commit had been cut off before it was finished.
    const std::string journal = FileBytes(Path(".str"));
    m_Store->Commit(NO_STOP);
    const std::string data = FileBytes(Path(".sin")), free = FileBytes(Path(".pty"));
    const std::vector<std::uint32_t> one = Valid({1}), three = Valid({3});
    // The temporary stream closes at the end of this statement, so the journal is completely
    // written before the store is reopened.
    std::ofstream(Path(".str"), std::ios::binary) << journal;
    Reopen();
    // The data files already contain this transaction. Running it a second time must leave .sin
    // and .pty identical byte for byte, with no increment appended twice and no block freed twice.
    m_Store->Commit(NO_STOP);
    EXPECT_EQ(FileBytes(Path(".sin")), data);
    EXPECT_EQ(FileBytes(Path(".pty")), free);
    EXPECT_EQ(Valid({1}), one);
    EXPECT_EQ(Valid({3}), three);
    // Documents 2 to 899 allow identity 1 but deny identity 2, so a caller with both sees document
    // 1 alone.
    EXPECT_EQ(Valid({1, 2}).size(), 1u);
}

TEST_F(SecurityFixture, RollbackDropsEverythingUncommitted)
{
    Add({{1, Access({1})}});
    m_Store->BeginTransaction();
    m_Store->AddDocument(2, Access({1, 2}));
    m_Store->PreCommit(NO_STOP);
    // The rollback comes after PreCommit, when the journal is already on disk, so it has to delete
    // that file as well as forget the changes in memory.
    m_Store->Rollback();
    EXPECT_FALSE(std::filesystem::exists(Path(".str")));
    EXPECT_EQ(Valid({1, 2}), (std::vector<std::uint32_t>{1}));
    // A further transaction shows that the store stays usable and that nothing of document 2 slips
    // in with the next commit.
    Add({{3, Access({2})}});
    EXPECT_EQ(Valid({1, 2}), (std::vector<std::uint32_t>{1, 3}));
}

TEST_F(SecurityFixture, DamagedRecordsAreRefusedBeforeAnythingIsAllocated)
{
    Add({{1, Access({1})}});
    const FileSecurity::IndexFileStruct good = Record(1);
    using Tree = VorskBTree::BTreeMap<NetworkID, FileSecurity::IndexFileStruct, VorskBTree::Less<NetworkID>>;
    // Replaces the index record of identity 1 directly in the tree file. The store is closed first
    // and the tree goes out of scope before Reopen, so the two never have the file open together.
    const auto damage = [&](const FileSecurity::IndexFileStruct& record) {
        m_Store.reset();
        {
            Tree tree(Path(".six"), false, true);
            tree.Update(tree.Find(Identity(1)), {Identity(1), record});
            tree.PreCommit();
            tree.Commit();
        }
        Reopen();
    };
    // The first record claims a denied set of more than 16 million bits for a block holding one
    // document. The second agrees with itself, its data ending 128 MiB into a 256 MiB block, so
    // comparing its fields with each other is not enough.
    FileSecurity::IndexFileStruct wide = good, past = good;
    wide.LastDeniedID = 0x1000000;
    past.BlockSize = 0x10000000;
    past.EndOfData = good.BlockOffset + 0x8000000;
    for (const auto& record : {wide, past}) {
        damage(record);
        EXPECT_THROW(Valid({1}), Tolvan::KIEIndexFileDamaged);
    }
    // With the original record back the query works again, so the exceptions came from the altered
    // fields and not from the way the record was replaced.
    damage(good);
    EXPECT_EQ(Valid({1}), (std::vector<std::uint32_t>{1}));
}

// Records every progress value.
class ProgressRecorder : public Vorsk::LogEntry {
public:
    void SetProgress(double progress) override { Values.push_back(progress); }
    std::vector<double> Values;
};

TEST_F(SecurityFixture, CompactionRenumbersEverySetAndReportsProgress)
{
    Add({{1, Access({1})}, {2, Access({2}, {1})}, {3, Access({1})}, {5, Access({2})}, {6, Access({1}, {3})},
         {7, Access({1}, {3})}});
    const Vorsk::Testing::ScratchDirectory target;
    Vorsk::SmartPtr<ProgressRecorder> progress(new ProgressRecorder);
    // Each remaining ID drops by the number of removed IDs below it. Without 2 and 5, document 1
    // stays 1, 3 becomes 2, 6 becomes 4 and 7 becomes 5.
    m_Store->Shrink(Platform::WidenUtf8(target.Path()), List({2, 5}), {}, progress.Get(), NO_STOP);
    // Three identities give a start value and one step each. Identity 2 counts as a step although
    // nothing of it is written.
    EXPECT_EQ(progress->Values, (std::vector<double>{0.0, 1.0 / 3, 2.0 / 3, 1.0}));
    const auto config = MakeConfig(target.Path());
    FileSecurity copy(*config, true);
    FileSecurity::Sets sets;
    ASSERT_TRUE(copy.GetSets(Identity(1), sets));
    EXPECT_EQ(SetBits(sets.Allowed), (std::vector<std::uint32_t>{1, 2, 4, 5}));
    // Identity 2 held {2, 5} only: nothing is left of it.
    EXPECT_FALSE(copy.GetSets(Identity(2), sets));
    ASSERT_TRUE(copy.GetSets(Identity(3), sets));
    EXPECT_EQ(SetBits(sets.Denied), (std::vector<std::uint32_t>{4, 5}));
    // The source is unchanged.
    EXPECT_EQ(Valid({1}), (std::vector<std::uint32_t>{1, 3, 6, 7}));
}

TEST_F(SecurityFixture, CompactionWithoutRemovedIdsCopiesTheFilesAndTheStoreGoesOn)
{
    Add({{1, Access({1})}, {4, Access({2})}});
    const Vorsk::Testing::ScratchDirectory target;
    // With no removed IDs there is nothing to renumber, and the target must receive byte-identical
    // files. A null progress entry is accepted.
    m_Store->Shrink(Platform::WidenUtf8(target.Path()), {}, {}, nullptr, NO_STOP);
    for (const char* extension : {".six", ".sin", ".pty"})
        EXPECT_EQ(FileBytes(target.File(std::string("Security") + extension)), FileBytes(Path(extension)));
    Add({{6, Access({1})}});
    EXPECT_EQ(Valid({1, 2}), (std::vector<std::uint32_t>{1, 4, 6}));
}

TEST_F(SecurityFixture, QueriesDuringACopyingCompactionNeverMeetAClosedStore)
{
    Add({{1, Access({1})}, {4, Access({2}, {1})}});
    std::atomic<bool> done{false};
    std::thread reader([this, &done] {
        // Document 4 is allowed to identity 2 but denied to identity 1, so every answer must be
        // {1}. A failing ASSERT only leaves this lambda, and the main thread still joins it.
        while (!done.load())
            ASSERT_EQ(Valid({1, 2}), (std::vector<std::uint32_t>{1}));
    });
    for (int round = 0; round < 5; ++round) {
        const Vorsk::Testing::ScratchDirectory target;
        m_Store->Shrink(Platform::WidenUtf8(target.Path()), {}, {}, nullptr, NO_STOP);
    }
    done = true;
    reader.join();
}

TEST_F(SecurityFixture, AStoppedCompactionLeavesNothingPending)
{
    Add({{1, Access({1})}, {4, Access({2})}});
    const Vorsk::Testing::ScratchDirectory target;
    const std::atomic<bool> stop{true};
    // The stop flag is set before the call, and a document is named for removal so that the sets
    // would have to be rewritten rather than copied.
    m_Store->Shrink(Platform::WidenUtf8(target.Path()), List({1}), {}, nullptr, stop);
    EXPECT_FALSE(std::filesystem::exists(target.File("Security.str")));
    const auto config = MakeConfig(target.Path());
    FileSecurity copy(*config, true);
    // The target opens as an empty store, so a stopped run leaves neither a journal to replay nor
    // half of the identities.
    EXPECT_EQ(copy.GetIdentityCount(), 0u);
}

// Random rights of many identities over many documents, through
// increments, relocations, rollbacks and compaction: for random callers the
// store answers what a direct evaluation gives, also while commits run.
TEST_F(SecurityFixture, RandomRightsMatchADirectEvaluation)
{
    constexpr int IDENTITIES = 60;
    std::mt19937 random(21);
    std::map<std::uint32_t, Tolvan::SecurityAccess> rights; // committed
    std::uint32_t next = 0;
    std::vector<NetworkID> names;
    // The last five names never receive any rights, so random callers also include identities that
    // the store does not know.
    for (int number = 0; number < IDENTITIES + 5; ++number)
        names.push_back(Identity(number));
    // The reference answer: goes through every committed document and applies the rule directly,
    // without bit sets, blocks or a cache. One denial among the caller's identities outweighs any
    // number of permissions.
    const auto direct = [&rights, &names](const std::vector<int>& caller) {
        std::vector<std::uint32_t> visible;
        for (const auto& [id, access] : rights) {
            bool allowed = false, denied = false;
            for (int number : caller) {
                allowed = allowed || access.Allowed.count(names[number]) != 0;
                denied = denied || access.Denied.count(names[number]) != 0;
            }
            if (allowed && !denied)
                visible.push_back(id);
        }
        return visible;
    };
    const auto randomCaller = [&random] {
        std::vector<int> caller;
        for (int i = 1 + random() % 6; i > 0; --i)
            caller.push_back(static_cast<int>(random() % (IDENTITIES + 5)));
        return caller;
    };
    // Captures by reference, so it follows later changes of both the rights and the store. A
    // failed ASSERT ends only this lambda, which lets the test go on and join its reader thread.
    const auto check = [&](int rounds) {
        for (int round = 0; round < rounds; ++round) {
            const std::vector<int> caller = randomCaller();
            FileSecurity::Identities identities;
            for (int number : caller)
                identities.push_back(names[number]);
            Vorsk::BitVector valid;
            m_Store->GetValidDocuments(identities, valid);
            ASSERT_EQ(SetBits(valid), direct(caller));
        }
    };

    // Readers run while the transactions commit: every answer is a set of
    // documents whose rights some identity of the caller names.
    std::atomic<bool> done{false};
    std::thread reader([this, &done] {
        // The reader has a generator of its own, because the main thread keeps drawing from the
        // other one and a generator must not be used by two threads at once.
        std::mt19937 readerRandom(3);
        while (!done.load()) {
            FileSecurity::Identities identities;
            for (int i = 1 + readerRandom() % 4; i > 0; --i)
                identities.push_back(Identity(static_cast<int>(readerRandom() % IDENTITIES)));
            Vorsk::BitVector valid;
            m_Store->GetValidDocuments(identities, valid);
        }
    });
    for (int transaction = 0; transaction < 40; ++transaction) {
        const bool rollback = random() % 7 == 0;
        // Collected apart from the committed rights, so a rollback needs no undoing in the model:
        // the map is simply dropped by the continue below.
        std::map<std::uint32_t, Tolvan::SecurityAccess> added;
        m_Store->BeginTransaction();
        // Zero documents is a possible draw, so empty transactions are prepared and committed too.
        // A document may also end up with no rights at all.
        for (int documents = random() % 120; documents > 0; --documents) {
            Tolvan::SecurityAccess access;
            for (int i = random() % 4; i > 0; --i)
                access.Allowed.insert(Identity(static_cast<int>(random() % IDENTITIES)));
            for (int i = random() % 2; i > 0; --i)
                access.Denied.insert(Identity(static_cast<int>(random() % IDENTITIES)));
            m_Store->AddDocument(next, access);
            added[next] = access;
            // IDs move on even when the transaction is rolled back, so none is used twice. The
            // insert below therefore never meets an existing key, and a document left over from a
            // rollback would show up as an extra one.
            next += 1 + random() % 3;
        }
        m_Store->PreCommit(NO_STOP);
        if (rollback) {
            m_Store->Rollback();
            continue;
        }
        m_Store->Commit(NO_STOP);
        rights.insert(added.begin(), added.end());
        // Only this thread commits, so the store and the model agree at this point although the
        // reader is still running.
        check(20);
    }
    done = true;
    reader.join();

    // Compaction: remove a random third of the documents.
    Tolvan::FileDocIDList::IDList removed;
    std::map<std::uint32_t, Tolvan::SecurityAccess> kept;
    std::uint32_t below = 0;
    // Goes through all IDs, including gaps and rolled-back ones, so the list stays ascending and
    // also names documents the store never held. With 0 and 4 removed, for example, document 5 is
    // expected as 3.
    for (std::uint32_t id = 0; id < next; ++id) {
        if (random() % 3 == 0) {
            removed.push_back(id);
            ++below;
        } else if (rights.count(id) != 0) {
            kept[id - below] = rights[id];
        }
    }
    const Vorsk::Testing::ScratchDirectory target;
    m_Store->Shrink(Platform::WidenUtf8(target.Path()), removed, {}, nullptr, NO_STOP);
    rights = kept;
    const auto config = MakeConfig(target.Path());
    m_Store.reset();
    m_Store = std::make_unique<FileSecurity>(*config, false);
    check(200);
}

} // namespace

namespace {

TEST(SecurityReadOnly, AReadOnlyStoreOverAnEmptyFolderSeesNothing)
{
    const Vorsk::Testing::ScratchDirectory folder;
    const auto config = MakeConfig(folder.Path());
    const FileSecurity store(*config, true);
    Vorsk::BitVector valid;
    // Looking up an identity without any files behind the store must neither throw nor enlarge the
    // caller's vector.
    store.GetValidDocuments({Identity(1)}, valid);
    EXPECT_TRUE(valid.empty());
    EXPECT_EQ(store.GetIdentityCount(), 0u);
}

} // namespace

namespace {

// The hook is a plain function that receives nothing but the crash point, so the store and the
// armed flag have to reach it through globals.
FileSecurity* g_RacedSecurity = nullptr;
bool g_SecurityRaceArmed = false;

// Called while a query has decoded a set but not yet stored it in the cache, and commits a
// transaction at exactly that moment, which makes the race repeatable without a second thread.
void CommitRightsWhileDecoded(Tolvan::Testing::KIECrashPoint point)
{
    if (point != Tolvan::Testing::KIECrashPoint::STORE_SET_DECODED || !g_SecurityRaceArmed)
        return;
    // Disarmed before the transaction starts, so that reaching the same point again cannot start
    // another one inside it.
    g_SecurityRaceArmed = false;
    g_RacedSecurity->BeginTransaction();
    g_RacedSecurity->AddDocument(9, Access({}, {1}));
    g_RacedSecurity->PreCommit(NO_STOP);
    g_RacedSecurity->Commit(NO_STOP);
}

TEST_F(SecurityFixture, RightsDecodedBeforeACommitDoNotEnterTheCache)
{
    Add({{1, Access({1})}});
    g_RacedSecurity = m_Store.get();
    g_SecurityRaceArmed = true;
    Tolvan::Testing::SetKIECrashPointHook(&CommitRightsWhileDecoded);
    // Document 9 only denies, so the answer is {1} with the old or the new rights. The checks on
    // the cache and on the denied set below are what reveal a stale entry.
    EXPECT_EQ(Valid({1}), (std::vector<std::uint32_t>{1}));
    Tolvan::Testing::SetKIECrashPointHook(nullptr);
    // Proves that the hook really ran during the query. Otherwise the checks below would say
    // nothing about the race.
    ASSERT_FALSE(g_SecurityRaceArmed);
    // The set was decoded from rights that the commit replaced, so it must not be cached. If it
    // were, later queries would miss the denial of document 9.
    EXPECT_EQ(m_Store->GetCachedIdentityCount(), 0u);
    FileSecurity::Sets sets;
    ASSERT_TRUE(m_Store->GetSets(Identity(1), sets));
    EXPECT_EQ(SetBits(sets.Denied), (std::vector<std::uint32_t>{9}));
}

TEST_F(SecurityFixture, ABlockFreedByATransactionIsHandedOutOnlyAfterItsCommit)
{
    Add({{1, Access({1})}});
    const FileSecurity::IndexFileStruct before = Record(1);
    std::vector<std::pair<std::uint32_t, Tolvan::SecurityAccess>> documents;
    std::mt19937 random(8);
    // About a thousand scattered documents outgrow the first small block, so identity 1 has to
    // move and its old block becomes free.
    for (std::uint32_t id = 2; id < 50000; id += 1 + random() % 100)
        documents.push_back({id, Access({1})});
    documents.push_back({60000, Access({2})});
    Add(documents);
    EXPECT_NE(Record(1).BlockOffset, before.BlockOffset);
    // Identity 2 needs a block in the same transaction that frees the old one. It must not get
    // that block, since the committed record still points there until the commit is complete and a
    // rollback would need its contents.
    EXPECT_NE(Record(2).BlockOffset, before.BlockOffset);
    Add({{60001, Access({3})}});
    // Once that commit is done, the next new identity receives the freed block, so the space is
    // reused and not lost.
    EXPECT_EQ(Record(3).BlockOffset, before.BlockOffset);
}

} // namespace

namespace {

TEST_F(SecurityFixture, DiskSpaceIsTheSumOfTheStoresFiles)
{
    Add({{1, Access({1})}, {2, Access({2})}});
    const auto size = [this](const char* extension) { return std::filesystem::file_size(Path(extension)); };
    // The sum covers the three lasting files and leaves out the journal.
    EXPECT_EQ(m_Store->GetDiskSpaceUsed(), size(".six") + size(".sin") + size(".pty"));
}

} // namespace
