#pragma once
// The web crawler's to-download table, "WebCrawler.tdb" in the crawler's
// database folder with its version file "WebCrawler.tvs" (version 4): per
// source, the URIs found (links, refresh requests, aborted downloads) that
// wait to be downloaded. The dispatcher takes them out in key order, in
// batches (GetURIs); URIs taken out stay out unless the transaction is
// rolled back. Erasure and transactions: WebDBTable.
//
// Stored value (fixed part 5 bytes): URICaption (string), Depth (u32),
// RefreshMode (1 byte, read back sign-extended), whose bit HANDED_BACK_BIT
// marks a record handed back by the running refresh (DocumentInfo's
// HandedBack); the refresh modes themselves stay below it.
//
// One thread at a time (the crawler's to-download lock).

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/WebDBTable.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {

// The stored value.
struct WebDBToDownloadData {
    std::string URICaption; // UTF-8
    std::uint32_t Depth = 0;
    std::int32_t RefreshMode = 0;

    friend bool operator==(const WebDBToDownloadData&, const WebDBToDownloadData&) = default;
};

struct CRAWLERS_EXPORT WebDBToDownloadDataTraits {
    static std::uint32_t Size(const WebDBToDownloadData& data);
    static void Write(const WebDBToDownloadData& data, std::uint8_t* buffer, std::uint32_t size);
    static std::uint32_t Read(WebDBToDownloadData& data, const std::uint8_t* bytes, std::uint32_t size);
};

class CRAWLERS_EXPORT WebDBToDownloadURIs : public WebDBTable<WebDBToDownloadData, WebDBToDownloadDataTraits> {
public:
    using Data = WebDBToDownloadData;
    using DataTraits = WebDBToDownloadDataTraits;
    // A record as it is handed in and out.
    struct DocumentInfo {
        std::u16string URI;
        std::u16string URICaption;
        std::uint32_t Depth = 0;
        std::int32_t RefreshMode = 0;
        // A document the running refresh had taken and gave back (its
        // download was aborted by a pause): it is fetched again whatever
        // the other tables and the index already hold of it.
        bool HandedBack = false;

        friend bool operator==(const DocumentInfo&, const DocumentInfo&) = default;
    };

    static constexpr std::uint16_t VERSION = 4;
    static constexpr std::int32_t HANDED_BACK_BIT = 0x40;

    // `folder` ends with a separator; raises
    // WebBadToDownloadURIsDBVersionException when the version file names
    // another version.
    WebDBToDownloadURIs(const std::string& folder, std::uint32_t cacheKiB);
    ~WebDBToDownloadURIs();

    // Inserts (source, URI) unless the key is present (the stored value
    // stays); true when the record is new. Any error has " - " and the URI
    // appended to its text.
    bool AddURI(const SourceKey& source, const DocumentInfo& info);
    // The source's records, counted along its run without decoding.
    std::uint32_t GetNbURIsForSource(const SourceKey& source) const { return Count(source); }
    // Takes up to `count` records of the source out of the table, the first
    // in key order, and appends them to `documents`.
    void GetURIs(const SourceKey& source, std::uint32_t count, std::vector<DocumentInfo>& documents);

    // The cache size in KiB the table was opened with.
    std::uint32_t GetCacheSize() const { return m_CacheKiB; }

private:
    std::uint32_t m_CacheKiB;
    std::string m_Folder;
};

} // namespace Tolvan
