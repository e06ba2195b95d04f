#pragma once
// The web crawler's alias table, "WebCrawler.adb" in the crawler's database
// folder with its version file "WebCrawler.avs" (version 3): per source,
// the URIs found to be aliases of other documents, with the caption,
// depth and dates they had.
//
// Stored value (fixed part 12 bytes): URICaption (string), Depth (u32),
// ModifiedDate (i32), RetrievedDate (i32).
//
// Changes belong to the tree's transaction (PreCommit, Commit, Rollback);
// one thread at a time (the crawler's alias lock), iterations included.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/WebDBTable.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class WebDocument;

class CRAWLERS_EXPORT WebDBAlias {
public:
    struct DocumentInfo {
        std::string URICaption; // UTF-8
        std::uint32_t Depth = 0;
        Vorsk::DateTime ModifiedDate;
        Vorsk::DateTime RetrievedDate;

        friend bool operator==(const DocumentInfo&, const DocumentInfo&) = default;
    };
    struct CRAWLERS_EXPORT DocumentInfoTraits {
        static std::uint32_t Size(const DocumentInfo& info);
        static void Write(const DocumentInfo& info, std::uint8_t* buffer, std::uint32_t size);
        static std::uint32_t Read(DocumentInfo& info, const std::uint8_t* data, std::uint32_t size);
    };
    using Table = WebDBTable<DocumentInfo, DocumentInfoTraits>;
    // Dereferences to (key, value) as stored (UTF-8).
    using AliasIterator = Table::Iterator;

    static constexpr std::uint16_t VERSION = 3;

    // `folder` ends with a separator; raises WebBadAliasDBVersionException
    // when the version file names another version.
    WebDBAlias(const std::string& folder, std::uint32_t cacheKiB);
    ~WebDBAlias();
    WebDBAlias(const WebDBAlias&) = delete;
    WebDBAlias& operator=(const WebDBAlias&) = delete;

    // Inserts (source key, OriginalURI) with the document's caption, depth
    // and dates; a key already present keeps its value.
    void Add(const Vorsk::SmartPtr<WebDocument>& document);
    // Inserts the record; a key already present keeps its value (false).
    bool Add(const SourceKey& source, const std::u16string& uri, const DocumentInfo& info);

    bool Find(const SourceKey& source, const std::u16string& uri) const { return m_Table.Find(source, uri); }
    // Sets `position` on the record when found; else leaves it.
    bool Find(const SourceKey& source, const std::u16string& uri, AliasIterator& position)
    {
        return m_Table.Find(source, uri, position);
    }

    AliasIterator Begin(const SourceKey& source) { return m_Table.Begin(source); }
    AliasIterator End(const SourceKey& source) { return m_Table.End(source); }
    AliasIterator LowerBound(const SourceKey& source, const std::u16string& uri) { return m_Table.LowerBound(source, uri); }
    // Writes the (changed) value back at `position`; returns its new position.
    AliasIterator Update(const AliasIterator& position, const DocumentInfo& info) { return m_Table.Update(position, info); }

    // Removes the record at `position` and moves `position` to the one that
    // followed it.
    void Erase(AliasIterator& position) { m_Table.Erase(position); }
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
