#pragma once
// Which documents of a slice belong to which collection: a FileDocIDList
// named "Collections" whose list c holds the in-slice document ids of
// collection c.
//
// The transaction reader records additions and deletions per collection
// (AddDocument, DeleteDocument) and hands them over at PreCommit, one
// change per touched collection; queries OR the lists of the collections
// they may see. Compaction keeps collection ids: an emptied collection
// simply has no list in the copy. Held by reference count (0 after
// construction; the last Release deletes it).

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/FileDocIDList.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <utility>

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT FileCollections : public FileDocIDList {
public:
    using CollectionIDs = Vorsk::FastVector<std::uint16_t>;

    // Growth step GetCollectionsInfoGrowSize, cache GetCollectionsCacheSize
    // of the configuration; removals are kept.
    FileCollections(const KeywordIndexEngineInternalConfig& config, bool readOnly);
    ~FileCollections() override;

    std::int32_t NbRef() const noexcept { return m_RefCount.load(); }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept;

    // Pending changes of the open transaction (the reader thread only).
    void AddDocument(std::uint32_t documentID, std::uint16_t collectionID);
    void DeleteDocument(std::uint32_t documentID, std::uint16_t collectionID);

    // Hands each touched collection's sorted changes to AddInfo, in
    // ascending collection id, while `stop` is clear, then forgets the
    // pending changes whatever happened; when not stopped, ends the
    // journal. A stopped PreCommit leaves the journal without its end
    // record: the transaction must be rolled back.
    void PreCommit(const std::atomic<bool>& stop);
    // Forgets the pending changes, then rolls the store back.
    void Rollback();

    // ORs into `valid` the documents of every listed collection (of every
    // collection when the list is empty). `valid` is not cleared first;
    // collections without a list add nothing.
    void GetValidDocuments(const CollectionIDs& collections, Vorsk::BitVector& valid) const;

    // A compacted copy in `targetFolder`, collection ids kept.
    void Shrink(const std::u16string& targetFolder, const IDList& removed, const IDPairs& changed,
                const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress, const std::atomic<bool>& stop);

private:
    mutable std::atomic<std::int32_t> m_RefCount{0};
    // Per collection: added ids, removed ids.
    std::map<std::uint16_t, std::pair<IDList, IDList>> m_Pending;
};

} // namespace Tolvan
