#pragma once
// The settings of the index container.
//
// The record holds where the container keeps its own files and its index
// files, the priorities of its query and commit threads and the size of its
// query pool, the result limit and near-duplicate threshold of queries, the
// cache and growth sizes of the container's URI store, the pacing of
// commits, the pinned results of every physical index, the link-ranking
// switch and the free disk space that must remain. The instance builds one
// from its configuration; the container keeps its own copy.
//
// Sizes are set in KiB and read in bytes: a caller that reads a size and
// sets it again divides by 1024 first. A setter multiplies in 64 bits and
// brings the result down to the size's bound, so a huge value reaches the
// bound instead of wrapping to a small size. The validating setters then
// clamp every number to its bound and raise KIEInvalidConfiguration
// (message 12) when a folder is empty or a required number is 0; the
// clamped values stay stored either way.
//
// The record carries a recursive reader-writer lock for its holders. The
// accessors, the comparisons, the copy, the assignment and the stream
// operators never take it; the lock itself is never copied, assigned,
// compared or streamed.
//
// Stream form (little-endian, no version or framing of its own), in
// declaration order:
//   ConfigPath, IndexFilesPath       wide strings
//   QueryPriority, IndexingPriority  i32 each (MapiProfile, a wide string,
//                                    between them and the counts)
//   NumberOfQueryThreads, DocumentDuplicateFactor, MaximumResults   u32 each
//   the stored flag                  1 byte
//   URICacheSize, URIInfoGrowSize, URIInfoCacheSize                 u32 bytes
//   TransactionsUpdateFrequency      u32 seconds
//   TransactionsMaxDocumentsSize     u32 bytes
//   FixedResults                     u32 count of physical indexes, then
//                                    per index in id order: u16 id, u32
//                                    count of entries, per entry a u32
//                                    count and the query strings, a u32
//                                    count and the document keys
//   EnableLinksRankingEngine         1 byte
//   MinimumDiskSpace                 u64 bytes
// The reader reads into a copy, so data that ends early raises the EOF
// exception and leaves the record as it was; when a physical index occurs
// twice in the pinned results, its first list wins. The reader neither
// validates nor tests the index folder.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/FixedResultDocumentKey.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskThread/VorskReadWriteSemaphore.h>
#include <VorskThread/VorskThread.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

namespace Detail {

// The values of the container's settings, apart from the lock, so that
// copies, assignments and the stream reader take them in one step.
struct KEYWORDINDEXENGINE_EXPORT KeywordIndexEngineContainerConfigValues {
    // One pinned-results entry of a physical index: the queries and the
    // documents pinned for them, each in its own order.
    using FixedResult = std::pair<std::vector<std::u16string>, std::vector<FixedResultDocumentKey>>;
    // Physical index id -> its entries, in their order.
    using FixedResultsMap = std::map<std::uint16_t, std::vector<FixedResult>>;

    std::u16string m_ConfigPath;
    std::u16string m_IndexFilesPath;
    VorskThread::ThreadPriority::Priority m_QueryPriority = VorskThread::ThreadPriority::ABOVE_NORMAL;
    VorskThread::ThreadPriority::Priority m_IndexingPriority = VorskThread::ThreadPriority::NORMAL;
    std::u16string m_MapiProfile;
    std::uint32_t m_NumberOfQueryThreads = 5;
    std::uint32_t m_DocumentDuplicateFactor = 85;
    std::uint32_t m_MaximumResults = 1000;
    // Kept, compared and streamed with the record; nothing reads it.
    std::uint8_t m_StoredFlag = 1;
    std::uint32_t m_URICacheSize = 65536;        // 64 KiB
    std::uint32_t m_URIInfoGrowSize = 262144;    // 256 KiB
    std::uint32_t m_URIInfoCacheSize = 1048576;  // 1 MiB
    std::uint32_t m_TransactionsUpdateFrequency = 600;
    std::uint32_t m_TransactionsMaxDocumentsSize = 20971520; // 20 MiB
    FixedResultsMap m_FixedResults;
    bool m_EnableLinksRankingEngine = false;
    std::uint64_t m_MinimumDiskSpace = 0;

    bool operator==(const KeywordIndexEngineContainerConfigValues& other) const = default;
};

} // namespace Detail

class KEYWORDINDEXENGINE_EXPORT KeywordIndexEngineContainerConfig
    : private Detail::KeywordIndexEngineContainerConfigValues {
public:
    using Detail::KeywordIndexEngineContainerConfigValues::FixedResult;
    using Detail::KeywordIndexEngineContainerConfigValues::FixedResultsMap;

    static constexpr std::uint32_t DEFAULT_URI_CACHE_SIZE = 65536;        // 64 KiB
    static constexpr std::uint32_t DEFAULT_URI_INFO_GROW_SIZE = 262144;   // 256 KiB
    static constexpr std::uint32_t DEFAULT_URI_INFO_CACHE_SIZE = 1048576; // 1 MiB
    static constexpr std::uint32_t MAX_URI_CACHE_SIZE = 1073741824;       // 1 GiB
    static constexpr std::uint32_t MAX_URI_INFO_GROW_SIZE = 26214400;     // 25 MiB
    static constexpr std::uint32_t MAX_URI_INFO_CACHE_SIZE = 10485760;    // 10 MiB
    static constexpr std::uint32_t MAX_TRANSACTIONS_DOCUMENTS_SIZE = 1073741824; // 1 GiB
    static constexpr std::uint32_t MAX_NUMBER_OF_QUERY_THREADS = 20;
    static constexpr std::uint32_t MAX_DOCUMENT_DUPLICATE_FACTOR = 100;
    static constexpr std::uint32_t MIN_TRANSACTIONS_UPDATE_FREQUENCY = 10; // seconds

    // Every value at its default, a fresh lock; no validation.
    KeywordIndexEngineContainerConfig() = default;
    // The given values and the defaults of the others; then the index
    // folder test of SetIndexFilesPath and validation.
    KeywordIndexEngineContainerConfig(const std::u16string& configPath, const std::u16string& indexFilesPath,
                                      std::uint32_t numberOfQueryThreads, std::uint32_t documentDuplicateFactor,
                                      VorskThread::ThreadPriority::Priority queryPriority,
                                      VorskThread::ThreadPriority::Priority indexingPriority,
                                      const std::u16string& mapiProfile);
    // Every value; a fresh lock; no validation.
    KeywordIndexEngineContainerConfig(const KeywordIndexEngineContainerConfig& other);
    // Every value (nothing for itself); the lock stays; no validation.
    KeywordIndexEngineContainerConfig& operator=(const KeywordIndexEngineContainerConfig& other);

    // Every value equal; pinned document keys compare without their
    // case-sensitivity flag.
    bool operator==(const KeywordIndexEngineContainerConfig& other) const;
    bool operator!=(const KeywordIndexEngineContainerConfig& other) const { return !(*this == other); }

    // Whether a running container may take `other`: its folders and the
    // URI store's sizes are equal. Every other value may change.
    bool ValidRunningModifications(const KeywordIndexEngineContainerConfig& other) const;

    void ReadLock() const { m_Lock.ReadLock(); }
    void ReadUnlock() const { m_Lock.ReadUnlock(); }
    void WriteLock() const { m_Lock.WriteLock(); }
    void WriteUnlock() const { m_Lock.WriteUnlock(); }

    // The folder of the container's own files, as UTF-8 (there is no wide
    // getter).
    std::string GetConfigPathAsString() const;
    void SetConfigPath(const std::u16string& path) { m_ConfigPath = path; }

    const std::u16string& GetIndexFilesPath() const { return m_IndexFilesPath; }
    // Stores the folder, then raises KIEInvalidIndexPath (message 15, the
    // folder as %1) when something that is not a folder has that name; the
    // value stays stored. A missing folder is accepted; nothing is created.
    void SetIndexFilesPath(const std::u16string& path);
    // The folder as UTF-8, the form the stores build their file names from.
    std::string GetIndexFilesPathAsString() const;

    VorskThread::ThreadPriority::Priority GetQueryPriority() const { return m_QueryPriority; }
    void SetQueryPriority(VorskThread::ThreadPriority::Priority priority) { m_QueryPriority = priority; }
    VorskThread::ThreadPriority::Priority GetIndexingPriority() const { return m_IndexingPriority; }
    void SetIndexingPriority(VorskThread::ThreadPriority::Priority priority) { m_IndexingPriority = priority; }

    // The mail profile the security cache expands mail-store identities with.
    const std::u16string& GetMapiProfile() const { return m_MapiProfile; }
    void SetMapiProfile(const std::u16string& profile) { m_MapiProfile = profile; }

    // At most 20; 0 is refused.
    std::uint32_t GetNumberOfQueryThreads() const { return m_NumberOfQueryThreads; }
    void SetNumberOfQueryThreads(std::uint32_t count);
    // Percent, at most 100.
    std::uint32_t GetDocumentDuplicateFactor() const { return m_DocumentDuplicateFactor; }
    void SetDocumentDuplicateFactor(std::uint32_t percent);
    // 0 is refused.
    std::uint32_t GetMaximumResults() const { return m_MaximumResults; }
    void SetMaximumResults(std::uint32_t count);

    std::uint32_t GetURICacheSize() const { return m_URICacheSize; }
    void SetURICacheSize(std::uint32_t kib);
    std::uint32_t GetURIInfoGrowSize() const { return m_URIInfoGrowSize; }
    void SetURIInfoGrowSize(std::uint32_t kib);
    std::uint32_t GetURIInfoCacheSize() const { return m_URIInfoCacheSize; }
    void SetURIInfoCacheSize(std::uint32_t kib);

    // The longest wait between commits, in seconds; at least 10.
    std::uint32_t GetTransactionsUpdateFrequency() const { return m_TransactionsUpdateFrequency; }
    void SetTransactionsUpdateFrequency(std::uint32_t seconds);
    // Queued document data that makes a commit due; at most 1 GiB.
    std::uint32_t GetTransactionsMaxDocumentsSize() const { return m_TransactionsMaxDocumentsSize; }
    void SetTransactionsMaxDocumentsSize(std::uint32_t kib);

    // The pinned results of every physical index; callers edit the map in
    // place.
    const FixedResultsMap& GetFixedResults() const { return m_FixedResults; }
    FixedResultsMap& GetFixedResults() { return m_FixedResults; }

    bool GetEnableLinksRankingEngine() const { return m_EnableLinksRankingEngine; }
    void SetEnableLinksRankingEngine(bool enable) { m_EnableLinksRankingEngine = enable; }

    // Bytes that must stay free on the index volume.
    std::uint64_t GetMinimumDiskSpace() const { return m_MinimumDiskSpace; }
    void SetMinimumDiskSpace(std::uint64_t bytes) { m_MinimumDiskSpace = bytes; }

    friend KEYWORDINDEXENGINE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                                     const KeywordIndexEngineContainerConfig& config);
    friend KEYWORDINDEXENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                                     KeywordIndexEngineContainerConfig& config);

private:
    // Clamps, then refuses unusable values (message 12).
    void ValidateConfig();

    mutable VorskThread::ReadWriteSemaphore m_Lock;
};

} // namespace Tolvan
