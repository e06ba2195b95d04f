#pragma once
// The mail-store crawler's URI cache: per source, the parent of every
// store and folder identifier met while walking (empty for a store), and
// the folder identifier that each name-form starting address named. From
// it the identifier address of a folder is rebuilt without opening its
// store, so that what was indexed below a starting address that a source
// dropped can be deleted.
//
// Files, in the crawler's database directory:
//   "MAPICrawler.udb"  a B-tree, key (source key, text) -> text. Key record:
//                      physical index, collection and source ids (u16
//                      each), u16 length, UTF-16 text; value record: u16
//                      length, UTF-16 text. Keys order by the three ids,
//                      then by code unit, a prefix first, so the entries of
//                      one source are adjacent and begin at its empty text.
//   "MAPICrawler.uvs"  the cache version as decimal text ("1", no line
//                      end), created whole or not at all.
//
// Texts are stored exactly as given. Changes belong to the B-tree's current
// transaction and follow the crawler's part of the index's two-phase
// commit. No lock of its own: the crawler's cache lock guards every call.

#include <Crawlers/CrawlersExport.h>

#include <CrawlersEngine/SourceInfoDBKeys.h>

#include <Tolvan/SourceKey.h>
#include <VorskBTree/VorskBTreeMap.h>

#include <cstdint>
#include <string>
#include <utility>

namespace Tolvan {

class CRAWLERS_EXPORT MAPIURICache {
public:
    using Key = std::pair<SourceKey, std::u16string>;
    using Map = VorskBTree::BTreeMap<Key, std::u16string>;

    static constexpr char FILE_NAME[] = "MAPICrawler.udb";
    static constexpr char VERSION_FILE_NAME[] = "MAPICrawler.uvs";
    static constexpr std::uint16_t VERSION = 1;
    static constexpr std::uint32_t PAGE_SIZE = 65536;
    static constexpr std::uint32_t CACHE_SIZE = 0x180000;
    // The most parent links an address is rebuilt from: deeper chains are
    // damaged, and the address built so far is what GetCachedURI gives.
    static constexpr std::uint32_t MAX_LINKS = 256;

    // Opens (or creates) the cache in `directory` (UTF-8, ending with "/"),
    // then checks its version (CheckVersion).
    explicit MAPIURICache(const std::string& directory);
    MAPIURICache(const MAPIURICache&) = delete;
    MAPIURICache& operator=(const MAPIURICache&) = delete;
    ~MAPIURICache();

    // Creates the version file when it is missing; MAPICrawlerException
    // ("The current version of the MAPI URIs cache database is not
    // supported.") when it holds another version or no number. The
    // B-tree file is not inspected.
    static void CheckVersion(const std::string& directory);
    // The size of the version file in `directory` (0 when missing).
    static std::uint64_t VersionFileSize(const std::string& directory);

    // Maps (key, child) to `parent`; true when that changed the cache. A
    // record too large for the B-tree raises its error, nothing changed.
    bool Update(const SourceKey& key, const std::u16string& child, const std::u16string& parent);
    // The value of (key, text); false when absent.
    bool Lookup(const SourceKey& key, const std::u16string& text, std::u16string& value) const;
    // "mapi://" followed by the cached ancestors of `identifier` from the
    // top down and the identifier, joined by "/". Follows at most MAX_LINKS
    // links and stops at a text met twice.
    void GetCachedURI(const SourceKey& key, const std::u16string& identifier, std::u16string& result) const;
    // Erases every entry of the source.
    void EraseSource(const SourceKey& key);

    void PreCommit() { m_Map.PreCommit(); }
    void Commit() { m_Map.Commit(); }
    void Rollback() { m_Map.Rollback(); }

    // The size of the B-tree file.
    std::uint64_t FileSize() const { return m_Map.GetDiskSpaceUsed(); }
    // The B-tree itself, to read its records.
    Map& GetMap() { return m_Map; }

private:
    Map m_Map;
};

} // namespace Tolvan
