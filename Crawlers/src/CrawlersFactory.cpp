#include <Crawlers/CrawlersFactory.h>

#include <Crawlers/FileCrawler.h>
#include <Crawlers/MAPICrawler.h>
#include <Crawlers/WebCrawler.h>

namespace Tolvan {

namespace {

constexpr const char* KIND_IDS[CrawlersFactory::KIND_COUNT] = {
    CrawlersFactoryCallInterface::WEB_CRAWLER,
    CrawlersFactoryCallInterface::FILE_CRAWLER,
    CrawlersFactoryCallInterface::MAPI_CRAWLER,
};

std::size_t Slot(CrawlersFactory::Kind kind)
{
    return static_cast<std::size_t>(kind);
}

} // namespace

// Each crawler kind's own creator is plugged here as the library gains it.
CrawlersFactory::CrawlersFactory()
{
    Plug(Kind::Web, &WebCrawler::Create);
    Plug(Kind::File, &FileCrawler::Create);
    Plug(Kind::MAPI, &MAPICrawler::Create);
}

const char* CrawlersFactory::CrawlerID(Kind kind)
{
    return KIND_IDS[Slot(kind)];
}

void CrawlersFactory::Plug(Kind kind, Creator creator)
{
    m_Creators[Slot(kind)] = creator;
}

void CrawlersFactory::GetAllCrawlerID(std::vector<std::string>& ids) const
{
    ids.insert(ids.end(), std::begin(KIND_IDS), std::end(KIND_IDS));
}

CrawlerPtr CrawlersFactory::CreateCrawler(const std::string& id, Vorsk::BinaryStreamT<unsigned int>& config,
                                          CommandDispatcherCallInterface* dispatcher,
                                          const Vorsk::SmartPtr<Vorsk::LogCallInterface>& firstLog,
                                          const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog)
{
    for (std::size_t slot = 0; slot < KIND_COUNT; ++slot) {
        // std::string's equality compares the length, then the bytes.
        if (id == KIND_IDS[slot])
            return m_Creators[slot] != nullptr ? m_Creators[slot](config, dispatcher, firstLog, secondLog)
                                               : CrawlerPtr();
    }
    return CrawlerPtr();
}

} // namespace Tolvan
