#pragma once
// The document-id map of a slice: from the index id that the container's
// URI store gave a document to its in-slice id, the dense number under
// which the slice's other files know the document.
//
// The map is a B-tree ("DocIdIndexId.uri" in the slice's index files
// folder) of fixed 4-byte keys and values. In-slice ids are handed out in
// the order documents are added, from 0 up to 16777214 (24 bits, 0xFFFFFF
// meaning none); the next one is kept under the key 0xFFFFFFFF, written at
// every pre-commit. As index ids grow in the order documents are added, so
// do in-slice ids: compaction relies on it.
//
// Changes belong to the map's transaction (PreCommit, Commit, Rollback).
// A rollback does not give back the ids it handed out. One lock guards the
// counter and the map, so the transaction thread and query threads may use
// the map at once.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskBase/VorskVector.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

class KeywordIndexEngineInternalConfig;

// An id that compaction moves: an index id of the URI store, or an
// in-slice id.
struct KEYWORDINDEXENGINE_EXPORT IdChange {
    std::uint32_t OldID;
    std::uint32_t NewID;

    bool operator==(const IdChange&) const = default;
};

class KEYWORDINDEXENGINE_EXPORT FileDocIdIndexId {
public:
    // Returned for an index id without a record; ids stay below it.
    static constexpr std::uint32_t NO_DOCUMENT = 0xFFFFFF;
    // The key of the record holding the next in-slice id.
    static constexpr std::uint32_t COUNTER_KEY = 0xFFFFFFFF;
    static constexpr char FILE_NAME[] = "DocIdIndexId.uri";
    // Page cache of a compaction's new map.
    static constexpr std::uint32_t SHRINK_CACHE_KIB = 256;
    // Records walked between two commits of a compaction's new map.
    static constexpr std::uint32_t SHRINK_COMMIT_INTERVAL = 2000;

    // Opens or creates the map in the configuration's index files folder.
    // The configuration must outlive the map. The counter is 0 until
    // RecoveryDone.
    FileDocIdIndexId(const KeywordIndexEngineInternalConfig& config, bool readOnly);
    virtual ~FileDocIdIndexId();

    FileDocIdIndexId(const FileDocIdIndexId&) = delete;
    FileDocIdIndexId& operator=(const FileDocIdIndexId&) = delete;

    std::int32_t NbRef() const noexcept { return m_RefCount; }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept;

    // Loads the counter from the map; an empty writable map gets the
    // record (0xFFFFFFFF, 0).
    void RecoveryDone();

    // The next in-slice id, given to the document. KIETooManyDocuments
    // (message 30) when the ids are used up, nothing changed. An index id
    // already stored keeps its record, but the counter advances all the
    // same.
    std::uint32_t AddDocument(std::uint32_t indexID);
    std::uint32_t GetCurrentDocId() const;

    // Forgets the documents; appends (in-slice id, collection) for each one
    // found, in the input's order. An input ascending by index id costs one
    // search per run of neighbouring records.
    void DeleteDocuments(const std::vector<std::pair<std::uint32_t, std::uint16_t>>& documents,
                         std::vector<std::pair<std::uint32_t, std::uint16_t>>& found);
    // Appends the in-slice id of each index id that has one, in order.
    void GetDocIds(const Vorsk::FastVector<std::uint32_t>& indexIDs, Vorsk::FastVector<std::uint32_t>& out) const;
    // The in-slice id, or NO_DOCUMENT.
    std::uint32_t GetDocId(const std::uint32_t& indexID) const;
    std::uint64_t GetDiskSpaceUsed() const;

    // Stores the counter, then prepares the map's commit.
    void PreCommit();
    void Commit();
    // Back to the last commit; the counter keeps its value.
    void Rollback();

    // Writes the map renumbered densely into `targetFolder`: keys follow
    // `indexIDChanges` (old, new index id; ascending by the old), in-slice
    // ids become 0, 1, 2... in key order. Appends the in-slice ids that no
    // document holds any more to `removed` and the (old, new) in-slice ids
    // that move to `changes`, both ascending. The new map is committed
    // every 2000 records; `stop` ends the walk early, what was written
    // being committed still. The settings copy is validated as it is
    // changed (KIEInvalidIndexPath for a target that is not a folder).
    void Shrink(const std::u16string& targetFolder,
                const Vorsk::FastVector<IdChange>& indexIDChanges,
                Vorsk::FastVector<std::uint32_t>& removed,
                Vorsk::FastVector<IdChange>& changes, const std::atomic<bool>& stop);

private:
    class Map;

    // Sets the counter from the map, as RecoveryDone does.
    static void LoadCounter(Map& map, std::uint32_t& counter, bool readOnly);

    Vorsk::SPRefCounter m_RefCount;
    const KeywordIndexEngineInternalConfig& m_Config;
    bool m_ReadOnly;
    std::uint32_t m_Counter = 0;
    std::unique_ptr<Map> m_Map;
    mutable std::mutex m_Lock;
};

} // namespace Tolvan
