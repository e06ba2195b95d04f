/*
 * Keeps, for each collection, the set of documents in it, as lists of the underlying document-id
 * store with the collection id as list id. Additions and deletions gather in memory and reach the
 * journal in PreCommit. Queries read committed sets and merge them into one bit vector.
 */
#include <KeywordIndexEngine/FileCollections.h>

#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include <algorithm>

namespace Tolvan {

FileCollections::FileCollections(const KeywordIndexEngineInternalConfig& config, bool readOnly)
    : FileDocIDList(config, "Collections", config.GetCollectionsInfoGrowSize(), config.GetCollectionsCacheSize(), true,
                    readOnly)
{
}

FileCollections::~FileCollections() = default;

std::int32_t FileCollections::Release() const noexcept
{
    // The count is kept in a local because no member may be touched after the delete.
    const std::int32_t count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

void FileCollections::AddDocument(std::uint32_t documentID, std::uint16_t collectionID)
{
    // Changes are gathered per collection because AddInfo accepts a list only once in a
    // transaction.
    m_Pending[collectionID].first.push_back(documentID);
}

void FileCollections::DeleteDocument(std::uint32_t documentID, std::uint16_t collectionID)
{
    m_Pending[collectionID].second.push_back(documentID);
}

void FileCollections::PreCommit(const std::atomic<bool>& stop)
{
    try {
        for (auto& [collection, changes] : m_Pending) {
            if (stop.load(std::memory_order_relaxed))
                break;
            // Documents arrive in any order, but AddInfo takes the last id as the highest and the
            // stored lists need ascending ids.
            std::sort(changes.first.begin(), changes.first.end());
            std::sort(changes.second.begin(), changes.second.end());
            AddInfo(collection, changes.first, changes.second);
        }
    } catch (...) {
        // Dropped on failure as well, so these changes cannot slip into a later transaction.
        m_Pending.clear();
        throw;
    }
    m_Pending.clear();
    // After a stop the base step is left out, so the journal gets no end record.
    if (!stop.load(std::memory_order_relaxed))
        FileDocIDList::PreCommit(stop);
}

void FileCollections::Rollback()
{
    m_Pending.clear();
    FileDocIDList::Rollback();
}

void FileCollections::GetValidDocuments(const CollectionIDs& collections, Vorsk::BitVector& valid) const
{
    SharedBits bits;
    // No collections given means no restriction: the sets of all lists are merged. Bits already
    // set in `valid` stay set in either case.
    if (collections.empty()) {
        const std::uint32_t count = GetMaxListID();
        for (std::uint32_t list = 0; list < count; ++list) {
            LoadBitVector(list, bits);
            if (!bits.IsNull())
                valid |= *bits;
        }
        return;
    }
    for (std::uint16_t collection : collections) {
        LoadBitVector(collection, bits);
        if (!bits.IsNull())
            valid |= *bits;
    }
}

void FileCollections::Shrink(const std::u16string& targetFolder, const IDList& removed, const IDPairs& changed,
                             const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                             const std::atomic<bool>& stop)
{
    // Collection ids must survive compaction, so lists are not renumbered and these two outputs
    // stay empty.
    IDList removedLists;
    IDPairs changedLists;
    FileDocIDList::Shrink(targetFolder, removed, changed, removedLists, changedLists, false, progress, stop);
}

} // namespace Tolvan
