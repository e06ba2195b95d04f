#pragma once
// The web crawler's not-indexed table, "WebCrawler.ndb" in the crawler's
// database folder with its version file "WebCrawler.nvs" (version 4): per
// source, the URIs that were processed but are not in the index, with the
// number of refreshes that failed since.
//
// Stored value (fixed part 14 bytes): URICaption (string), CRC (u32),
// DeleteCount (u16), Depth (u32), VisitDate (i32).
//
// Changes belong to the tree's transaction (PreCommit, Commit, Rollback);
// one thread at a time (the crawler's not-indexed lock), iterations included.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/WebDBTable.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class WebDocument;

class CRAWLERS_EXPORT WebDBNotIndexed {
public:
    struct DocumentInfo {
        std::string URICaption; // UTF-8
        std::uint32_t CRC = 0;
        // Failed refreshes; 0 when the record is added.
        std::uint16_t DeleteCount = 0;
        std::uint32_t Depth = 0;
        // The add, then the last failed refresh.
        Vorsk::DateTime VisitDate;

        friend bool operator==(const DocumentInfo&, const DocumentInfo&) = default;
    };
    struct CRAWLERS_EXPORT DocumentInfoTraits {
        static std::uint32_t Size(const DocumentInfo& info);
        static void Write(const DocumentInfo& info, std::uint8_t* buffer, std::uint32_t size);
        static std::uint32_t Read(DocumentInfo& info, const std::uint8_t* data, std::uint32_t size);
    };
    using Table = WebDBTable<DocumentInfo, DocumentInfoTraits>;
    using Iterator = Table::Iterator;

    static constexpr std::uint16_t VERSION = 4;

    // `folder` ends with a separator; raises WebBadNotIndexedDBVersionException
    // when the version file names another version.
    WebDBNotIndexed(const std::string& folder, std::uint32_t cacheKiB);
    ~WebDBNotIndexed();
    WebDBNotIndexed(const WebDBNotIndexed&) = delete;
    WebDBNotIndexed& operator=(const WebDBNotIndexed&) = delete;

    // Inserts (source key, OriginalURI) with the document's caption,
    // checksum and depth, a delete count of 0 and the current time as visit
    // date; a key already present keeps its value. `position` (when given)
    // is set on the record.
    void Add(const Vorsk::SmartPtr<WebDocument>& document);
    void Add(const Vorsk::SmartPtr<WebDocument>& document, Iterator& position);
    // The same from the fields: (source, uri) with the caption, checksum and depth, a delete
    // count of 0 and the current time as visit date; a key already present
    // keeps its value. `position` (when given) is set on the record.
    void Add(const SourceKey& source, const std::u16string& uri, const std::u16string& caption, std::uint32_t crc,
             std::uint32_t depth);
    void Add(const SourceKey& source, const std::u16string& uri, const std::u16string& caption, std::uint32_t crc,
             std::uint32_t depth, Iterator& position);

    bool Find(const SourceKey& source, const std::u16string& uri) const { return m_Table.Find(source, uri); }
    // Sets `position` on the record when found; else leaves it.
    bool Find(const SourceKey& source, const std::u16string& uri, Iterator& position)
    {
        return m_Table.Find(source, uri, position);
    }

    Iterator Begin(const SourceKey& source) { return m_Table.Begin(source); }
    Iterator End(const SourceKey& source) { return m_Table.End(source); }
    Iterator LowerBound(const SourceKey& source, const std::u16string& uri) { return m_Table.LowerBound(source, uri); }
    // Writes the (changed) value back at `position`; returns its new position.
    Iterator Update(const Iterator& position, const DocumentInfo& info) { return m_Table.Update(position, info); }

    // Removes the record at `position` and moves `position` to the one that
    // followed it.
    void Erase(Iterator& position) { m_Table.Erase(position); }
    void Erase(const SourceKey& source) { m_Table.Erase(source); }
    void Erase(const SourceKey& source, const std::u16string& uri) { m_Table.Erase(source, uri); }

    void PreCommit() { m_Table.PreCommit(); }
    void Commit() { m_Table.Commit(); }
    void Rollback() { m_Table.Rollback(); }
    void Clear() { m_Table.Clear(); }
    const std::u16string& DBName() const { return m_Table.DBName(); }
    std::uint64_t GetDiskSpaceUsed() const { return m_Table.GetDiskSpaceUsed(); }

private:
    Table m_Table;
};

} // namespace Tolvan
