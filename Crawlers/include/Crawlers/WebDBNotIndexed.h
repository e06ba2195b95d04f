#pragma once
// The web crawler's not-indexed table, "WebCrawler.ndb" in the crawler's
// database folder with its version file "WebCrawler.nvs" (version 4): per
// source, the URIs that were processed but are not in the index, with the
// number of refreshes that failed since. Runs, lookups, updates through
// iterators, erasure and transactions: WebDBTable.
//
// Stored value (fixed part 14 bytes): URICaption (string), CRC (u32),
// DeleteCount (u16), Depth (u32), VisitDate (i32).
//
// One thread at a time (the crawler's not-indexed lock), iterations included.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/WebDBTable.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class WebDocument;

struct WebDBNotIndexedDocumentInfo {
    std::string URICaption; // UTF-8
    std::uint32_t CRC = 0;
    // Failed refreshes; 0 when the record is added.
    std::uint16_t DeleteCount = 0;
    std::uint32_t Depth = 0;
    // The add, then the last failed refresh.
    Vorsk::DateTime VisitDate;

    friend bool operator==(const WebDBNotIndexedDocumentInfo&, const WebDBNotIndexedDocumentInfo&) = default;
};

struct CRAWLERS_EXPORT WebDBNotIndexedDocumentInfoTraits {
    static std::uint32_t Size(const WebDBNotIndexedDocumentInfo& info);
    static void Write(const WebDBNotIndexedDocumentInfo& info, std::uint8_t* buffer, std::uint32_t size);
    static std::uint32_t Read(WebDBNotIndexedDocumentInfo& info, const std::uint8_t* data, std::uint32_t size);
};

class CRAWLERS_EXPORT WebDBNotIndexed
    : public WebDBTable<WebDBNotIndexedDocumentInfo, WebDBNotIndexedDocumentInfoTraits> {
public:
    using DocumentInfo = WebDBNotIndexedDocumentInfo;
    using DocumentInfoTraits = WebDBNotIndexedDocumentInfoTraits;

    static constexpr std::uint16_t VERSION = 4;

    // `folder` ends with a separator; raises WebBadNotIndexedDBVersionException
    // when the version file names another version.
    WebDBNotIndexed(const std::string& folder, std::uint32_t cacheKiB);
    ~WebDBNotIndexed();

    // Inserts (source key, OriginalURI) with the document's caption,
    // checksum and depth, a delete count of 0 and the current time as visit
    // date; a key already present keeps its value. `position` (when given)
    // is set on the record.
    void Add(const Vorsk::SmartPtr<WebDocument>& document);
    void Add(const Vorsk::SmartPtr<WebDocument>& document, Iterator& position);
    // The same from the fields (for documents a transaction removed from
    // the index).
    void Add(const SourceKey& source, const std::u16string& uri, const std::u16string& caption, std::uint32_t crc,
             std::uint32_t depth);
    void Add(const SourceKey& source, const std::u16string& uri, const std::u16string& caption, std::uint32_t crc,
             std::uint32_t depth, Iterator& position);
};

} // namespace Tolvan
