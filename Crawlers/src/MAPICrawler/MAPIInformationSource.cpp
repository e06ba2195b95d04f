#include <Crawlers/MAPIInformationSource.h>

#include <Crawlers/MAPICrawler.h>

namespace Tolvan {

MAPIInformationSource::MAPIInformationSource(
    std::uint16_t id, const std::u16string& name, const URIList& startingURIs, std::uint16_t linkedCollectionID,
    std::uint16_t physicalIndexID, const std::u16string& linkedCollectionName, bool summarizeDocuments,
    bool beautifyDocuments, bool filterDuplicate, bool /*unused*/, bool generateHTML, bool indexMeta,
    bool indexSecurity, bool recursive, VorskLanguage::Language::StemmingType stemmingType, SourcePriority priority,
    std::uint32_t crawlingDepth, bool verbose)
    : InformationSource(id, name, startingURIs, linkedCollectionID, physicalIndexID, linkedCollectionName,
                        MAPICrawler::CrawlerID(), summarizeDocuments, beautifyDocuments, filterDuplicate,
                        /*caseSensitive=*/true, generateHTML, indexMeta, indexSecurity, stemmingType, priority,
                        crawlingDepth, recursive, verbose)
{
}

MAPIInformationSource::MAPIInformationSource(const InformationSource& other) : InformationSource(other) {}

MAPIInformationSource::~MAPIInformationSource() = default;

void MAPIInformationSource::Data(Vorsk::BinaryStream& /*stream*/) const {}

} // namespace Tolvan
