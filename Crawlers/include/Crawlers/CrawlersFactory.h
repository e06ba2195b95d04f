#pragma once
// The crawlers factory: creates each crawler kind by its identifier
// ("WebCrawler", "FILECRAWLER2.0", "MAPICRAWLER2.0", compared byte for
// byte). The instance builds one and hands it to the crawlers engine.
//
// Each kind is built by its creator function. A factory starts with the
// library's own creators; a kind whose crawler the library does not build
// yet has none, and its identifier creates nothing, like an unknown one.
// Plug replaces a kind's creator before the factory is handed over; after
// that the factory is only read and may be called from any thread.

#include <Crawlers/CrawlersExport.h>

#include <CrawlersEngine/CrawlersFactoryCallInterface.h>

#include <array>
#include <cstddef>

namespace Tolvan {

class CRAWLERS_EXPORT CrawlersFactory : public CrawlersFactoryCallInterface {
public:
    // The crawler kinds, in the order GetAllCrawlerID lists them.
    enum class Kind { Web, File, MAPI };
    static constexpr std::size_t KIND_COUNT = 3;

    // Builds a crawler of one kind; its errors reach CreateCrawler's caller.
    using Creator = CrawlerPtr (*)(Vorsk::BinaryStreamT<unsigned int>& config,
                                   CommandDispatcherCallInterface* dispatcher,
                                   const Vorsk::SmartPtr<Vorsk::LogCallInterface>& firstLog,
                                   const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog);

    CrawlersFactory();

    // The identifier of a kind.
    static const char* CrawlerID(Kind kind);
    // Makes `creator` (null: none) build the crawlers of `kind`.
    void Plug(Kind kind, Creator creator);

    // Appends "WebCrawler", "FILECRAWLER2.0" and "MAPICRAWLER2.0", in that order.
    void GetAllCrawlerID(std::vector<std::string>& ids) const override;
    // The new crawler, or an empty pointer for an identifier of no kind or
    // of a kind without a creator. A creator's error goes through.
    CrawlerPtr CreateCrawler(const std::string& id, Vorsk::BinaryStreamT<unsigned int>& config,
                             CommandDispatcherCallInterface* dispatcher,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& firstLog,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog) override;

private:
    std::array<Creator, KIND_COUNT> m_Creators{};
};

} // namespace Tolvan
