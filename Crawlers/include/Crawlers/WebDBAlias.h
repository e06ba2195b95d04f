#pragma once
// The web crawler's alias table, "WebCrawler.adb" in the crawler's database
// folder with its version file "WebCrawler.avs" (version 3): per source,
// the URIs found to be aliases of other documents, with the caption,
// depth and dates they had. Runs, lookups, updates through iterators,
// erasure and transactions: WebDBTable.
//
// Stored value (fixed part 12 bytes): URICaption (string), Depth (u32),
// ModifiedDate (i32), RetrievedDate (i32).
//
// One thread at a time (the crawler's alias lock), iterations included.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/WebDBTable.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class WebDocument;

struct WebDBAliasDocumentInfo {
    std::string URICaption; // UTF-8
    std::uint32_t Depth = 0;
    Vorsk::DateTime ModifiedDate;
    Vorsk::DateTime RetrievedDate;

    friend bool operator==(const WebDBAliasDocumentInfo&, const WebDBAliasDocumentInfo&) = default;
};

struct CRAWLERS_EXPORT WebDBAliasDocumentInfoTraits {
    static std::uint32_t Size(const WebDBAliasDocumentInfo& info);
    static void Write(const WebDBAliasDocumentInfo& info, std::uint8_t* buffer, std::uint32_t size);
    static std::uint32_t Read(WebDBAliasDocumentInfo& info, const std::uint8_t* data, std::uint32_t size);
};

class CRAWLERS_EXPORT WebDBAlias : public WebDBTable<WebDBAliasDocumentInfo, WebDBAliasDocumentInfoTraits> {
public:
    using DocumentInfo = WebDBAliasDocumentInfo;
    using DocumentInfoTraits = WebDBAliasDocumentInfoTraits;
    // Dereferences to (key, value) as stored (UTF-8).
    using AliasIterator = Iterator;

    static constexpr std::uint16_t VERSION = 3;

    // `folder` ends with a separator; raises WebBadAliasDBVersionException
    // when the version file names another version.
    WebDBAlias(const std::string& folder, std::uint32_t cacheKiB);
    ~WebDBAlias();

    // Inserts (source key, OriginalURI) with the document's caption, depth
    // and dates; a key already present keeps its value.
    void Add(const Vorsk::SmartPtr<WebDocument>& document);
    // Inserts the record; a key already present keeps its value (false).
    bool Add(const SourceKey& source, const std::u16string& uri, const DocumentInfo& info);
};

} // namespace Tolvan
