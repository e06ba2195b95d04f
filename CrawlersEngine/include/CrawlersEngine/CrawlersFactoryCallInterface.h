#pragma once
// Creates the crawlers by their identifiers. The crawlers library
// implements it; the crawlers engine asks it for every identifier and
// creates one crawler of each kind.

#include <CrawlersEngine/CrawlerCallInterface.h>
#include <CrawlersEngine/CrawlersEngineExport.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <string>
#include <vector>

namespace Tolvan {

class CommandDispatcherCallInterface;

class CRAWLERSENGINE_EXPORT CrawlersFactoryCallInterface {
public:
    static constexpr char WEB_CRAWLER[] = "WebCrawler";
    static constexpr char FILE_CRAWLER[] = "FILECRAWLER2.0";
    static constexpr char MAPI_CRAWLER[] = "MAPICRAWLER2.0";

    virtual ~CrawlersFactoryCallInterface() = default;

    // Appends the identifiers of every crawler kind.
    virtual void GetAllCrawlerID(std::vector<std::string>& ids) const = 0;
    // The crawler of that identifier (compared byte by byte) built from its
    // configuration stream, the dispatcher and the two logs; empty for an
    // identifier the factory does not know.
    virtual CrawlerPtr CreateCrawler(const std::string& id, Vorsk::BinaryStreamT<unsigned int>& config,
                                     CommandDispatcherCallInterface* dispatcher,
                                     const Vorsk::SmartPtr<Vorsk::LogCallInterface>& firstLog,
                                     const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog) = 0;

protected:
    CrawlersFactoryCallInterface() = default;
    CrawlersFactoryCallInterface(const CrawlersFactoryCallInterface&) = default;
    CrawlersFactoryCallInterface& operator=(const CrawlersFactoryCallInterface&) = default;
};

} // namespace Tolvan
