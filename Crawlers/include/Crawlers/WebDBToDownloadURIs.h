#pragma once
// The web crawler's to-download table, "WebCrawler.tdb" in the crawler's
// database folder with its version file "WebCrawler.tvs" (version 4): per
// source, the URIs found (links, refresh requests, aborted downloads) that
// wait to be downloaded. The dispatcher takes them out in key order, in
// batches (GetURIs).
//
// Stored value (fixed part 5 bytes): URICaption (string), Depth (u32),
// RefreshMode (1 byte, read back sign-extended).
//
// Changes belong to the tree's transaction (PreCommit, Commit, Rollback):
// URIs taken out stay out unless it is rolled back. One thread at a time
// (the crawler's to-download lock).

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/WebDBTable.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {

class CRAWLERS_EXPORT WebDBToDownloadURIs {
public:
    // The stored value.
    struct Data {
        std::string URICaption; // UTF-8
        std::uint32_t Depth = 0;
        std::int32_t RefreshMode = 0;

        friend bool operator==(const Data&, const Data&) = default;
    };
    struct CRAWLERS_EXPORT DataTraits {
        static std::uint32_t Size(const Data& data);
        static void Write(const Data& data, std::uint8_t* buffer, std::uint32_t size);
        static std::uint32_t Read(Data& data, const std::uint8_t* bytes, std::uint32_t size);
    };
    // A record as it is handed in and out.
    struct DocumentInfo {
        std::u16string URI;
        std::u16string URICaption;
        std::uint32_t Depth = 0;
        std::int32_t RefreshMode = 0;

        friend bool operator==(const DocumentInfo&, const DocumentInfo&) = default;
    };
    using Table = WebDBTable<Data, DataTraits>;

    static constexpr std::uint16_t VERSION = 4;

    // `folder` ends with a separator; raises
    // WebBadToDownloadURIsDBVersionException when the version file names
    // another version.
    WebDBToDownloadURIs(const std::string& folder, std::uint32_t cacheKiB);
    ~WebDBToDownloadURIs();
    WebDBToDownloadURIs(const WebDBToDownloadURIs&) = delete;
    WebDBToDownloadURIs& operator=(const WebDBToDownloadURIs&) = delete;

    // Inserts (source, URI) unless the key is present (the stored value
    // stays). Any error has " - " and the URI appended to its text.
    void AddURI(const SourceKey& source, const DocumentInfo& info);
    // Takes up to `count` records of the source out of the table, the first
    // in key order, and appends them to `documents`.
    void GetURIs(const SourceKey& source, std::uint32_t count, std::vector<DocumentInfo>& documents);

    void Erase(const SourceKey& source) { m_Table.Erase(source); }
    void Erase(const SourceKey& source, const std::u16string& uri) { m_Table.Erase(source, uri); }

    void PreCommit() { m_Table.PreCommit(); }
    void Commit() { m_Table.Commit(); }
    void Rollback() { m_Table.Rollback(); }
    void Clear() { m_Table.Clear(); }
    const std::u16string& DBName() const { return m_Table.DBName(); }
    std::uint64_t GetDiskSpaceUsed() const { return m_Table.GetDiskSpaceUsed(); }

    // The cache size in KiB the table was opened with.
    std::uint32_t GetCacheSize() const { return m_CacheKiB; }
    // The map itself, for inspection.
    const Table::Map& GetMap() const { return m_Table.GetMap(); }

private:
    std::uint32_t m_CacheKiB;
    std::string m_Folder;
    Table m_Table;
};

} // namespace Tolvan
