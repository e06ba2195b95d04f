#pragma once
// The crawlers engine's settings record and its stream form.
//
// Stream form (the binary stream encoding):
//   database path                 narrow string
//   indexing disabled             1 byte
//   N                             u32
//   N entries, identifiers in ascending byte order:
//     identifier                  narrow string
//     S                           u32, bytes of the configuration
//     the S bytes                 the stream's whole content
//
// A reader fills each configuration as its bytes arrive, never on the
// claimed S alone; data that ends early raises BinaryStreamGetEOFException
// and the record keeps the path, the flag and the entries read before.
// Copies of a record share the configuration streams.

#include <CrawlersEngine/CrawlersEngineConfigCallInterface.h>
#include <CrawlersEngine/CrawlersEngineExport.h>

#include <string>

namespace Tolvan {

class CRAWLERSENGINE_EXPORT CrawlersEngineConfig : public CrawlersEngineConfigCallInterface {
public:
    // The path followed by "/" unless it already ends with one; no crawler
    // configuration; indexing enabled.
    explicit CrawlersEngineConfig(const std::string& dbPath = std::string());
    CrawlersEngineConfig(const CrawlersEngineConfig& other) = default;
    // Takes the path exactly as the other gives it.
    explicit CrawlersEngineConfig(const CrawlersEngineConfigCallInterface& other);
    ~CrawlersEngineConfig() override;

    CrawlersEngineConfig& operator=(const CrawlersEngineConfig& other) = default;
    CrawlersEngineConfig& operator=(const CrawlersEngineConfigCallInterface& other);

    void AddCrawlerConfig(const std::string& crawlerID, Vorsk::BinaryStreamT<unsigned int>& stream) override;
    const std::string& GetDBPath() const override { return m_DBPath; }
    CrawlerConfigStream GetCrawlerConfig(const std::string& crawlerID) const override;
    void GetCrawlersConfigMap(CrawlersConfigMap& map) const override;
    bool GetIndexingDisabled() const override { return m_IndexingDisabled; }
    void SetIndexingDisabled(bool disabled) override { m_IndexingDisabled = disabled; }

    // A new empty stream over its own memory buffer of 1024-byte chunks.
    static CrawlerConfigStream NewConfigStream();

    friend CRAWLERSENGINE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                                 const CrawlersEngineConfig& config);
    friend CRAWLERSENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                                 CrawlersEngineConfig& config);

private:
    std::string m_DBPath;
    CrawlersConfigMap m_CrawlersConfig;
    bool m_IndexingDisabled = false;
};

CRAWLERSENGINE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const CrawlersEngineConfig& config);
CRAWLERSENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, CrawlersEngineConfig& config);

} // namespace Tolvan
