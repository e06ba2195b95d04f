#pragma once
// The web crawler's in-process table, "WebCrawler.idb" in the crawler's
// database folder with its version file "WebCrawler.ivs" (version 5): the
// documents handed to the downloader and not finished yet, so that they can
// be rebuilt after a restart. Lookups, erasure and transactions:
// WebDBTable; the table is walked whole, in key order.
//
// Stored value (fixed part 6 bytes): URICaption (string), Depth (u32),
// RefreshMode (1 byte), Origin (1 byte); the one-byte fields hold the low
// 8 bits and read back sign-extended.
//
// One thread at a time (the crawler's in-process lock), iterations included.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/WebDBTable.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class WebDocument;

struct WebDBInProcessDocumentInfo {
    std::string URICaption; // UTF-8
    std::uint32_t Depth = 0;
    std::int32_t RefreshMode = 0;
    // 0 to-download table, 1 alias table, 2 indexed document, 3 not-indexed table.
    std::int32_t Origin = 0;

    friend bool operator==(const WebDBInProcessDocumentInfo&, const WebDBInProcessDocumentInfo&) = default;
};

struct CRAWLERS_EXPORT WebDBInProcessDocumentInfoTraits {
    static std::uint32_t Size(const WebDBInProcessDocumentInfo& info);
    static void Write(const WebDBInProcessDocumentInfo& info, std::uint8_t* buffer, std::uint32_t size);
    static std::uint32_t Read(WebDBInProcessDocumentInfo& info, const std::uint8_t* data, std::uint32_t size);
};

class CRAWLERS_EXPORT WebDBInProcess : public WebDBTable<WebDBInProcessDocumentInfo, WebDBInProcessDocumentInfoTraits> {
public:
    using DocumentInfo = WebDBInProcessDocumentInfo;
    using DocumentInfoTraits = WebDBInProcessDocumentInfoTraits;

    static constexpr std::uint16_t VERSION = 5;
    static constexpr std::uint32_t CACHE_KIB = 2048;

    // `folder` ends with a separator; raises WebBadInProcessDBVersionException
    // when the version file names another version.
    explicit WebDBInProcess(const std::string& folder);
    ~WebDBInProcess();

    // Inserts (source key, OriginalURI) with the document's caption, depth,
    // refresh mode and origin; a key already present keeps its value.
    void Add(const Vorsk::SmartPtr<WebDocument>& document);
    // Inserts the record; a key already present keeps its value (false).
    bool Add(const SourceKey& source, const std::u16string& uri, const DocumentInfo& info);

    using WebDBTable::Find;
    // By the document's source key and OriginalURI.
    bool Find(const Vorsk::SmartPtr<WebDocument>& document) const;

    // The whole table in key order; with a source key, the source's run.
    Iterator Begin() { return MutableMap().Begin(); }
    Iterator End() { return MutableMap().End(); }
    using WebDBTable::Begin;
    using WebDBTable::End;

    using WebDBTable::Erase;
    void Erase(const Vorsk::SmartPtr<WebDocument>& document);

    std::uint32_t Size() const { return GetMap().Size(); }
    // Counted along the source's run.
    std::uint32_t GetNbDocsForSource(const SourceKey& source) const { return Count(source); }
};

} // namespace Tolvan
