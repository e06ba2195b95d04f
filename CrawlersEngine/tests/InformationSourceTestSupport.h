#pragma once
// A concrete information source for the tests: the instance's own source
// classes come later, and the engine uses only the InformationSource part.

#include <CrawlersEngine/InformationSource.h>

#include <Tolvan/SourceKey.h>
#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskLanguage/VorskLanguage.h>

#include <string>

namespace Tolvan::Testing {

class TestSource : public InformationSource {
public:
    // Source (2, 3, 7) "Share" of collection "Collection", summarised,
    // duplicates filtered, meta indexed, stemming 1.
    explicit TestSource(const URIList& uris, const std::string& crawlerID = "FILECRAWLER2.0",
                        const SourceKey& key = SourceKey(2, 3, 7))
        : InformationSource(key.GetSourceID(), u"Share", uris, key.GetCollectionID(), key.GetPhysicalIndexID(),
                            u"Collection", crawlerID, true, false, true, false, false, true, true,
                            static_cast<VorskLanguage::Language::StemmingType>(1), PRIORITY_NORMAL, 5, true, false)
    {
    }
    void Data(Vorsk::BinaryStream&) const override {}
};

} // namespace Tolvan::Testing
