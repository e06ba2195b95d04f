#pragma once
// A mail-store source: the common source settings under the mail-store
// crawler's identifier ("MAPICRAWLER2.0"), with nothing of its own. The
// crawler keeps a copy of every source it is given, and each refresh
// command keeps its own.
//
// Built from its settings, a mail-store source is always case-sensitive
// (entry identifiers and names are compared as they are); a copy of another
// source keeps that source's case rule.

#include <Crawlers/CrawlersExport.h>

#include <CrawlersEngine/InformationSource.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class CRAWLERS_EXPORT MAPIInformationSource : public InformationSource {
public:
    // `unused` stands where other sources take their case rule; it is dropped.
    MAPIInformationSource(std::uint16_t id, const std::u16string& name, const URIList& startingURIs,
                          std::uint16_t linkedCollectionID, std::uint16_t physicalIndexID,
                          const std::u16string& linkedCollectionName, bool summarizeDocuments,
                          bool beautifyDocuments, bool filterDuplicate, bool unused, bool generateHTML,
                          bool indexMeta, bool indexSecurity, bool recursive,
                          VorskLanguage::Language::StemmingType stemmingType, SourcePriority priority,
                          std::uint32_t crawlingDepth, bool verbose);
    MAPIInformationSource(const MAPIInformationSource& other) = default;
    // Every setting of `other` as it is, its crawler identifier and case rule included.
    explicit MAPIInformationSource(const InformationSource& other);
    MAPIInformationSource& operator=(const MAPIInformationSource& other) = default;
    ~MAPIInformationSource() override;

    // A mail-store source has no settings of its own: writes nothing.
    void Data(Vorsk::BinaryStream& stream) const override;
};

using MAPIInformationSourcePtr = Vorsk::SmartPtr<MAPIInformationSource>;

} // namespace Tolvan
