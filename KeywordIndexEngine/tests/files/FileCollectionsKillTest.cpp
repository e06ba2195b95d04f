// A child applies random collection transactions and is killed (SIGKILL)
// at each step of PreCommit and Commit and at random moments. Reopening the
// store and committing a prepared transaction (else rolling back) gives
// the lists of the transactions that committed.

#include "DocumentListsTestSupport.h"

#include <KeywordIndexEngine/FileCollections.h>

#include "../support/StoreKillSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using namespace DocumentListsTest;
using Tolvan::FileCollections;

// Ids run from 0 to 11, few enough that successive transactions keep hitting the same lists.
constexpr std::uint16_t KILL_COLLECTIONS = 12;

using CollectionsModel = std::map<std::uint16_t, std::set<std::uint32_t>>;

struct CollectionsChange {
    std::uint16_t collection;
    std::uint32_t document;
    bool added;
};

// Transaction `index`: a few collections, each with a burst of additions
// (large enough now and then to rewrite the list) and some deletions.
std::vector<CollectionsChange> CollectionsTransaction(std::uint32_t index)
{
    // The seed depends on nothing but the index, so the same transaction can be built again at any
    // time: once to fill the store and once to update the model. Any other source of randomness
    // here would make the two disagree.
    std::mt19937 random(index * 7919u + 1);
    std::vector<CollectionsChange> changes;
    const std::uint32_t collections = 1 + random() % 4;
    for (std::uint32_t c = 0; c < collections; ++c) {
        // The same collection can be drawn twice in one transaction; its changes then simply add
        // up.
        const auto collection = static_cast<std::uint16_t>(random() % KILL_COLLECTIONS);
        // About one burst in eight has 300 additions, the others 0 to 9. The second number is
        // drawn only for a small burst, so reordering these draws changes every later value of the
        // transaction.
        const std::uint32_t additions = random() % 8 == 0 ? 300 : random() % 10;
        for (std::uint32_t i = 0; i < additions; ++i)
            changes.push_back({collection, static_cast<std::uint32_t>(random() % 4000), true});
        // Between 0 and 5 deletions, drawn without looking at what the list holds, so many name
        // documents that are not there.
        for (std::uint32_t i = random() % 6; i > 0; --i)
            changes.push_back({collection, static_cast<std::uint32_t>(random() % 4000), false});
    }
    return changes;
}

void ApplyToModel(CollectionsModel& model, std::uint32_t index)
{
    // Additions go in first and deletions second, whatever their order in the transaction. A
    // document that is both added and deleted therefore ends up absent, and the store is held to
    // the same rule.
    const std::vector<CollectionsChange> changes = CollectionsTransaction(index);
    for (const CollectionsChange& change : changes)
        if (change.added)
            model[change.collection].insert(change.document);
    for (const CollectionsChange& change : changes)
        if (!change.added)
            model[change.collection].erase(change.document);
}

void CheckAgainstModel(const FileCollections& store, const CollectionsModel& model)
{
    // The loop covers every possible id, not just those in the model, so a document that turned up
    // in an untouched collection would be noticed.
    for (std::uint16_t collection = 0; collection < KILL_COLLECTIONS; ++collection) {
        // One id is asked for at a time, because an empty id list would mean all collections.
        FileCollections::CollectionIDs ids;
        ids.push_back(collection);
        Vorsk::BitVector valid;
        store.GetValidDocuments(ids, valid);
        const auto found = model.find(collection);
        // A collection missing from the model and one whose set was emptied by deletions both
        // count as an empty list. The set iterates in ascending order, which is also the order
        // SetBits returns.
        const std::vector<std::uint32_t> expected =
            found == model.end() ? std::vector<std::uint32_t>()
                                 : std::vector<std::uint32_t>(found->second.begin(), found->second.end());
        EXPECT_EQ(SetBits(valid), expected) << "collection " << collection;
    }
}

TEST(CollectionsKill, ReopenedStoresHoldTheCommittedLists)
{
    const Vorsk::Testing::ScratchDirectory folder;
    const auto config = MakeConfig(folder.Path());
    CollectionsModel model;
    StoreKillTest::StoreKillSteps<FileCollections> steps;
    // Fill just stages the changes of one transaction. It neither begins nor commits, and it
    // leaves the model alone; apply brings the model up to date from the same index.
    steps.fill = [](FileCollections& store, std::uint32_t index) {
        for (const CollectionsChange& change : CollectionsTransaction(index))
            if (change.added)
                store.AddDocument(change.document, change.collection);
            else
                store.DeleteDocument(change.document, change.collection);
    };
    steps.apply = [&model](std::uint32_t index) { ApplyToModel(model, index); };
    steps.check = [&model](const FileCollections& store) { CheckAgainstModel(store, model); };
    // A complete transaction on the reopened store, to show that it still accepts work. The model
    // learns of document 1 after Commit has returned; if the document was already there, neither
    // side changes.
    steps.goOn = [&model](FileCollections& store, std::uint32_t) {
        store.BeginTransaction();
        store.AddDocument(1, 0);
        store.PreCommit(NO_STOP);
        store.Commit(NO_STOP);
        model[0].insert(1);
    };
    StoreKillTest::StoreKillRounds<FileCollections>(*config, 25, steps).Run(7, 3, 8);
}

} // namespace
