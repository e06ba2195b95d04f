#pragma once
// The settings the instance hands the crawlers engine: where the
// source-information database lives, whether indexing is disabled, and one
// opaque configuration stream per crawler kind (written by the instance in
// that crawler's own format, read only by the crawler).
//
// Streams are counted and shared: every holder of a stream sees the read
// position another holder left. GetCrawlerConfig rewinds the stream it
// gives.

#include <CrawlersEngine/CrawlersEngineExport.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskRefCount.h>

#include <map>
#include <string>

namespace Tolvan {

// One crawler kind's configuration stream.
using CrawlerConfigStream = Vorsk::RefCount<Vorsk::BinaryStreamT<unsigned int>>;
// Crawler identifier (compared byte by byte) to its configuration stream.
using CrawlersConfigMap = std::map<std::string, CrawlerConfigStream>;

class CRAWLERSENGINE_EXPORT CrawlersEngineConfigCallInterface {
public:
    virtual ~CrawlersEngineConfigCallInterface() = default;

    // Stores a copy of the stream's bytes from its read position to its end
    // under the identifier; an identifier that has a stream keeps it.
    virtual void AddCrawlerConfig(const std::string& crawlerID, Vorsk::BinaryStreamT<unsigned int>& stream) = 0;
    // The folder of the database files, ending with "/".
    virtual const std::string& GetDBPath() const = 0;
    // The stored stream, shared and rewound to its start; empty for an
    // unknown identifier.
    virtual CrawlerConfigStream GetCrawlerConfig(const std::string& crawlerID) const = 0;
    // `map` becomes a copy of the configurations (the streams shared).
    virtual void GetCrawlersConfigMap(CrawlersConfigMap& map) const = 0;
    virtual bool GetIndexingDisabled() const = 0;
    virtual void SetIndexingDisabled(bool disabled) = 0;

protected:
    CrawlersEngineConfigCallInterface() = default;
    CrawlersEngineConfigCallInterface(const CrawlersEngineConfigCallInterface&) = default;
    CrawlersEngineConfigCallInterface& operator=(const CrawlersEngineConfigCallInterface&) = default;
};

} // namespace Tolvan
