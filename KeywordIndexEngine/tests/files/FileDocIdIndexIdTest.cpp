// The document-id map: ids handed out and kept across commits, the
// counter's limit, lookups, deletions and compaction.

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include "VorskTestSupport.h"

#include <VorskBTree/VorskBTreeMap.h>
#include <VorskFile/VorskPath.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace {

using Tolvan::FileDocIdIndexId;
using Tolvan::IdChange;
using Vorsk::Testing::ScratchDirectory;

// Checks a persistent map from index ids to dense document ids against real files in a scratch
// folder. The tests open the map through the fixture, add or delete documents, and compare the
// answers with ids worked out by hand. The next free id is itself a record, under key 0xFFFFFFFF,
// so the counter is watched as closely as the documents. Additions outlast a reopening only when
// PreCommit and then Commit have run after them.
std::u16string DocIdMapWide(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

class DocIdMap : public testing::Test {
protected:
    DocIdMap() { m_Config.SetIndexFilesPath(DocIdMapWide(m_Folder.Path())); }

    // Ends recovery at once, so a test gets a map that is ready for use. The path lives in
    // m_Config, so a second call reopens the same files.
    std::unique_ptr<FileDocIdIndexId> Open(bool readOnly = false)
    {
        auto map = std::make_unique<FileDocIdIndexId>(m_Config, readOnly);
        map->RecoveryDone();
        return map;
    }

    // Every record of the map file in `folder`, the counter's included.
    static std::map<std::uint32_t, std::uint32_t> Records(const std::string& folder)
    {
        VorskBTree::BTreeMap<std::uint32_t, std::uint32_t> tree(folder + "/DocIdIndexId.uri", true, true);
        std::map<std::uint32_t, std::uint32_t> records;
        for (const auto& [key, value] : tree)
            records[key] = value;
        return records;
    }

    ScratchDirectory m_Folder;
    Tolvan::KeywordIndexEngineInternalConfig m_Config;
};

TEST_F(DocIdMap, RecoveryOfEmptyMaps)
{
    {
        // With no map file yet, a read-only map counts from 0 but has no counter record to find.
        // The scope closes it before the writable map opens the same folder.
        const auto readOnly = Open(true);
        EXPECT_EQ(readOnly->GetCurrentDocId(), 0u);
        EXPECT_EQ(readOnly->GetDocId(FileDocIdIndexId::COUNTER_KEY), FileDocIdIndexId::NO_DOCUMENT);
    }
    const auto map = Open();
    EXPECT_EQ(map->GetCurrentDocId(), 0u);
    // Opening for writing has stored the counter, so its key now answers 0 instead of NO_DOCUMENT.
    EXPECT_EQ(map->GetDocId(FileDocIdIndexId::COUNTER_KEY), 0u);
}

TEST_F(DocIdMap, IdsSurviveCommitsAndRollbacks)
{
    {
        const auto map = Open();
        EXPECT_EQ(map->AddDocument(100), 0u);
        EXPECT_EQ(map->AddDocument(101), 1u);
        // An index id stored already keeps its record; the counter moves.
        EXPECT_EQ(map->AddDocument(100), 2u);
        EXPECT_EQ(map->GetDocId(100), 0u);
        map->PreCommit();
        map->Commit();
        EXPECT_EQ(map->AddDocument(102), 3u);
        map->Rollback();
        EXPECT_EQ(map->GetDocId(102), FileDocIdIndexId::NO_DOCUMENT);
        // Ids of a rolled-back transaction are not handed out again.
        EXPECT_EQ(map->AddDocument(103), 4u);
        EXPECT_GT(map->GetDiskSpaceUsed(), 0u);
    }
    // The file holds the counter as committed, 3, although the map in memory had gone on to 5;
    // neither 102 nor 103 was committed. The scope above has closed the map before the file is
    // read.
    EXPECT_EQ(Records(m_Folder.Path()),
              (std::map<std::uint32_t, std::uint32_t>{{100, 0}, {101, 1}, {0xFFFFFFFF, 3}}));
    const auto map = Open();
    // Ids are skipped only within the life of one map: after reopening, 3 is the next id again.
    EXPECT_EQ(map->GetCurrentDocId(), 3u);
}

TEST_F(DocIdMap, TheLastIdThenTooManyDocuments)
{
    {
        VorskBTree::BTreeMap<std::uint32_t, std::uint32_t> tree(m_Folder.File("DocIdIndexId.uri"), true, true);
        // Puts the counter directly at the highest id that can be given out, which spares the test
        // millions of additions.
        tree.Insert({0xFFFFFFFF, 16777214});
        tree.PreCommit();
        tree.Commit();
    }
    const auto map = Open();
    EXPECT_EQ(map->AddDocument(7), 16777214u);
    try {
        map->AddDocument(8);
        ADD_FAILURE() << "an id past the limit";
    } catch (const Tolvan::KIETooManyDocuments& error) {
        EXPECT_EQ(error.What(), u"There are too many documents in the index. Try using the Compact Index option.");
    }
    // The refused addition changed nothing: the counter stays one past the last id and index id 8
    // has no record.
    EXPECT_EQ(map->GetCurrentDocId(), 16777215u);
    EXPECT_EQ(map->GetDocId(8), FileDocIdIndexId::NO_DOCUMENT);
}

TEST_F(DocIdMap, LookupsAndDeletions)
{
    const auto map = Open();
    for (std::uint32_t indexID : {5, 6, 7, 8})
        map->AddDocument(indexID);
    std::vector<std::pair<std::uint32_t, std::uint16_t>> found;
    map->DeleteDocuments({{6, 1}}, found);
    // The value for a missing record is one above the highest id, 16777214, so it cannot be
    // mistaken for a document.
    EXPECT_EQ(map->GetDocId(6), 16777215u);
    Vorsk::FastVector<std::uint32_t> in, out;
    for (std::uint32_t indexID : {5, 9, 7})
        in.push_back(indexID);
    // Unknown index ids are left out, so results do not line up with the input by position: 5, 9,
    // 7 give 0 and 2, with nothing for 9.
    map->GetDocIds(in, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 2u);

    found.clear();
    // Index id 6 is already gone and adds no pair. The others return their document id with the
    // second number passed through: 5 gives {0, 1} and 8 gives {3, 2}.
    map->DeleteDocuments({{5, 1}, {6, 1}, {8, 2}}, found);
    EXPECT_EQ(found, (std::vector<std::pair<std::uint32_t, std::uint16_t>>{{0, 1}, {3, 2}}));
    EXPECT_EQ(map->GetDocId(5), FileDocIdIndexId::NO_DOCUMENT);
    EXPECT_EQ(map->GetDocId(7), 2u);
    // Out of order works too, one search each.
    found.clear();
    // Deletions give no ids back: 20 and 21 get 4 and 5.
    map->AddDocument(20);
    map->AddDocument(21);
    map->DeleteDocuments({{21, 3}, {7, 3}, {20, 3}}, found);
    EXPECT_EQ(found, (std::vector<std::pair<std::uint32_t, std::uint16_t>>{{5, 3}, {2, 3}, {4, 3}}));
}

TEST_F(DocIdMap, CompactionRenumbersDensely)
{
    const auto map = Open();
    for (std::uint32_t indexID = 10; indexID <= 15; ++indexID)
        map->AddDocument(indexID);
    std::vector<std::pair<std::uint32_t, std::uint16_t>> found;
    map->DeleteDocuments({{12, 1}, {15, 1}}, found);
    map->PreCommit();
    map->Commit();
    ASSERT_EQ(map->GetCurrentDocId(), 6u);

    for (const bool withChange : {false, true}) {
        SCOPED_TRACE(withChange);
        const ScratchDirectory target;
        Vorsk::FastVector<IdChange> indexChanges;
        // Renames index id 13 to 12, a key that is free because 12 was deleted above.
        if (withChange)
            indexChanges.push_back({13, 12});
        Vorsk::FastVector<std::uint32_t> removed;
        Vorsk::FastVector<IdChange> changes;
        const std::atomic<bool> stop{false};
        // Ids 0 to 5 were given out and 2 and 5 have no record left, so 3 and 4 move down to 2 and
        // 3 and the new counter is 4. The second pass expects the same, which needs a source map
        // left as it was.
        map->Shrink(DocIdMapWide(target.Path()), indexChanges, removed, changes, stop);
        EXPECT_EQ(std::vector<std::uint32_t>(removed.begin(), removed.end()), (std::vector<std::uint32_t>{2, 5}));
        EXPECT_EQ(std::vector<IdChange>(changes.begin(), changes.end()),
                  (std::vector<IdChange>{{3, 2}, {4, 3}}));
        EXPECT_EQ(Records(target.Path()), (std::map<std::uint32_t, std::uint32_t>{
                                              {10, 0}, {11, 1}, {withChange ? 12u : 13u, 2}, {14, 3}, {0xFFFFFFFF, 4}}));
    }
    // The slice's own map and settings are untouched.
    EXPECT_EQ(map->GetDocId(13), 3u);
    EXPECT_EQ(m_Config.GetIndexFilesPathAsString(), m_Folder.Path());
}

TEST_F(DocIdMap, QueriesWhileTheTransactionThreadAdds)
{
    const auto map = Open();
    std::atomic<bool> done{false};
    std::atomic<std::uint32_t> faults{0};
    std::vector<std::thread> readers;
    for (std::uint32_t r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            std::uint32_t seen = 0;
            // The remainder keeps k within 0 to 2999, so the lookups stay within the keys 1 to
            // 3000 that get added: 0, 13, 104, 741 and so on.
            for (std::uint32_t k = r; !done.load(); k = (k * 7 + 13) % 3000) {
                const std::uint32_t id = map->GetDocId(k + 1);
                const std::uint32_t current = map->GetCurrentDocId();
                // Key k + 1 is added as number k, so a reader may see no document or exactly k.
                // The counter must never run backwards for one thread.
                if ((id != FileDocIdIndexId::NO_DOCUMENT && id != k) || current < seen)
                    ++faults;
                seen = current;
            }
        });
    }
    for (std::uint32_t k = 1; k <= 3000; ++k) {
        map->AddDocument(k);
        if (k % 500 == 0) {
            map->PreCommit();
            map->Commit();
        }
    }
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(faults.load(), 0u);
    EXPECT_EQ(map->GetDocId(3000), 2999u);
}

} // namespace
