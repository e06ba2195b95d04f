#pragma once
// The web crawler's in-process table, "WebCrawler.idb" in the crawler's
// database folder with its version file "WebCrawler.ivs" (version 5): the
// documents handed to the downloader and not finished yet, so that they can
// be rebuilt after a restart.
//
// Stored value (fixed part 6 bytes): URICaption (string), Depth (u32),
// RefreshMode (1 byte), Origin (1 byte); the one-byte fields hold the low
// 8 bits and read back sign-extended.
//
// Changes belong to the tree's transaction (PreCommit, Commit, Rollback);
// one thread at a time (the crawler's in-process lock), iterations included.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/WebDBTable.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class WebDocument;

class CRAWLERS_EXPORT WebDBInProcess {
public:
    struct DocumentInfo {
        std::string URICaption; // UTF-8
        std::uint32_t Depth = 0;
        std::int32_t RefreshMode = 0;
        // 0 to-download table, 1 alias table, 2 indexed document, 3 not-indexed table.
        std::int32_t Origin = 0;

        friend bool operator==(const DocumentInfo&, const DocumentInfo&) = default;
    };
    struct CRAWLERS_EXPORT DocumentInfoTraits {
        static std::uint32_t Size(const DocumentInfo& info);
        static void Write(const DocumentInfo& info, std::uint8_t* buffer, std::uint32_t size);
        static std::uint32_t Read(DocumentInfo& info, const std::uint8_t* data, std::uint32_t size);
    };
    using Table = WebDBTable<DocumentInfo, DocumentInfoTraits>;
    using Iterator = Table::Iterator;

    static constexpr std::uint16_t VERSION = 5;
    static constexpr std::uint32_t CACHE_KIB = 2048;

    // `folder` ends with a separator; raises WebBadInProcessDBVersionException
    // when the version file names another version.
    explicit WebDBInProcess(const std::string& folder);
    ~WebDBInProcess();
    WebDBInProcess(const WebDBInProcess&) = delete;
    WebDBInProcess& operator=(const WebDBInProcess&) = delete;

    // Inserts (source key, OriginalURI) with the document's caption, depth,
    // refresh mode and origin; a key already present keeps its value.
    void Add(const Vorsk::SmartPtr<WebDocument>& document);
    // Inserts the record; a key already present keeps its value (false).
    bool Add(const SourceKey& source, const std::u16string& uri, const DocumentInfo& info);
    bool Find(const SourceKey& source, const std::u16string& uri) const { return m_Table.Find(source, uri); }
    // By the document's source key and OriginalURI.
    bool Find(const Vorsk::SmartPtr<WebDocument>& document) const;

    // The whole table in key order.
    Iterator Begin() { return m_Table.GetMap().Begin(); }
    Iterator End() { return m_Table.GetMap().End(); }
    // Removes the record at `position`; returns the one that followed it.
    Iterator Erase(Iterator& position) { return m_Table.Erase(position); }
    void Erase(const SourceKey& source, const std::u16string& uri) { m_Table.Erase(source, uri); }
    void Erase(const Vorsk::SmartPtr<WebDocument>& document);

    std::uint32_t Size() const { return m_Table.GetMap().Size(); }
    // Counted along the source's run.
    std::uint32_t GetNbDocsForSource(const SourceKey& source) const { return m_Table.Count(source); }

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
