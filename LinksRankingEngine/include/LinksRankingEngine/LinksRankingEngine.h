#pragma once
// The link graph of one index and its link rank.
//
// For every URI it knows (UTF-8) the engine keeps a link id (handed out
// 0, 1, 2, ... in the order URIs are first seen, as documents or as link
// targets), the ids its page links to, an initial value (0.15 unless set),
// the source keys it was seen under, and the rank last computed.
//
// Files, in one folder: the URI tree "Links-MAP" (URI -> id, rank, source
// keys), "Links.idx" (per id: its link block's offset, initial value and
// block size; 12 bytes at 12 x id), "Links.dat" (link blocks: a count and
// the target ids), the free list "Links-PEL" of "Links.dat", and the
// journal "Links-TRNMGR.trm" (".trd" once prepared). Changes never touch
// "Links.idx" and "Links.dat" before Commit: they are journaled, and
// Commit replays the journal, so that a crash at any point leaves a graph
// that Commit (with a ".trd") or Rollback brings back to a committed one.
//
// One re-entrant lock per engine; every public operation but
// GetChunkLinksAndRank takes it (the caller holds it with Lock and Unlock
// around its series of chunk reads).

#include <LinksRankingEngine/LinksRankingEngineExport.h>
#include <LinksRankingEngine/LinksRankingEngineConfig.h>
#include <VorskMem/VorskCriticalSection.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace LinksRankingEngineNS {

// The three ids of the source a page was seen under.
struct LINKSRANKINGENGINE_EXPORT LinkSourceKey {
    std::uint16_t PhysicalIndex = 0;
    std::uint16_t Collection = 0;
    std::uint16_t Source = 0;

    friend bool operator==(const LinkSourceKey&, const LinkSourceKey&) = default;
};

// A URI with its rank and source keys, as the engine hands them out.
struct LINKSRANKINGENGINE_EXPORT LinksRank {
    std::string Uri;
    float Rank = 0;
    std::vector<LinkSourceKey> SourceKeys;
};

struct LinkGraphFiles;
class LinksTransactionManager;
struct LinkInfo;
struct IndexRecord;

class LINKSRANKINGENGINE_EXPORT LinksRankingEngine {
public:
    // Opens or creates the files (and the folder); read-only opens them
    // for reading.
    explicit LinksRankingEngine(const LinksRankingEngineConfig& config);
    // Closes everything; commits nothing.
    ~LinksRankingEngine();
    LinksRankingEngine(const LinksRankingEngine&) = delete;
    LinksRankingEngine& operator=(const LinksRankingEngine&) = delete;

    void Lock() { m_Lock.Enter(); }
    void Unlock() { m_Lock.Leave(); }

    // Records the page's outgoing links (replacing its earlier list) and
    // the source key it was seen under; unknown targets are added with that
    // key. Read-only: message 0; between PreCommit and Commit or Rollback:
    // the tree's commit-in-progress error. A change that would take "Links.dat" or
    // "Links.idx" past 4 GiB is refused (the file library's
    // FileNotEnoughFreeSpace) before anything is journaled.
    void AddLink(const std::u16string& uri, const std::vector<std::u16string>& links, std::uint16_t physicalIndex,
                 std::uint16_t collection, std::uint16_t source);
    void AddLink(const std::string& uri, const std::vector<std::string>& links, std::uint16_t physicalIndex,
                 std::uint16_t collection, std::uint16_t source);
    // Sets the initial value of a known URI; an unknown one changes nothing.
    void UpdateLinkInitialValue(const std::u16string& uri, float value);
    // Commits, computes every page's rank and stores it, and commits again.
    void PerformLinksRanking();
    // The URI's rank; 0 for an unknown URI.
    float GetLinkRanking(const std::string& uri);
    // Empties `out`, then appends, in key order from the first URI after
    // `after` (the first URI when empty), up to `maxCount` URIs whose rank
    // is above 0. Takes no lock: the caller holds it.
    void GetChunkLinksAndRank(const std::string& after, std::uint32_t maxCount, std::vector<LinksRank>& out);
    // Appends every URI whose rank is above 0, in key order.
    void GetLinksAndRank(std::vector<LinksRank>& out);
    // The pages `uri` links to, in stored order (UTF-16); false for an
    // unknown URI. Reads the committed files.
    bool GetForwardLinks(const std::u16string& uri, std::vector<std::u16string>& out);
    // Empties the graph.
    void DeleteAll();

    // The two-phase commit; nothing in read-only mode.
    void PreCommit();
    void Commit();
    void Rollback();

    // Bytes of the files, saturated at 0xFFFFFFFF.
    std::uint32_t GetSizeInBytes();
    // The number of link ids handed out.
    std::uint32_t GetLinkCount();

private:
    friend class LinksRankingTestAccess;

    void CheckWritable() const;
    // The tree's commit-in-progress error while the journal is prepared.
    void CheckChangeable() const;
    // The id of a new URI: its index record and tree record, and a block
    // of at least 4 + 4 x `links` bytes.
    std::uint32_t InternalAdd(const std::string& uri, const std::vector<std::string>& links, const LinkSourceKey& key);
    // Journals the page's record, then its list of target ids (adding
    // unknown targets first).
    void PerformAdd(const IndexRecord& record, std::uint32_t id, const std::vector<std::string>& links,
                    const LinkSourceKey& key);
    // Refuses (FileNotEnoughFreeSpace) a change whose worst case would take
    // a file past 4 GiB.
    void CheckRoom(std::size_t links) const;
    // ---- The rank (LinksRankingEngineRank.cpp) ----
    static std::uint32_t DetermineNumberOfIterations(std::uint32_t count);
    void GetValidLinks(std::vector<std::uint32_t>& ids, std::map<std::uint32_t, float>& initialValues);
    void LoadLinkInfo(std::uint32_t id, bool useCache, LinkInfo& info);

    LinksRankingEngineConfig m_Config;
    VorskThread::CriticalSection m_Lock;
    std::unique_ptr<LinkGraphFiles> m_Files;
    std::unique_ptr<LinksTransactionManager> m_Journal; // none when read-only
    std::unique_ptr<std::map<std::uint32_t, LinkInfo>> m_LinkCache;
};

} // namespace LinksRankingEngineNS
