// The analysis of a downloaded page over any page bytes and base URI. The
// first byte gives the length of the base URI (Latin-1 text) that follows;
// the rest is the page. The links kept are absolute http or https
// addresses, each with a caption, at most MAX_LINKS_PER_PAGE of them.

#include <Crawlers/ISInfo.h>
#include <Crawlers/WebCrawlerInformationSource.h>
#include <Crawlers/WebDocument.h>
#include <Crawlers/WebPageAnalysis.h>
#include <Crawlers/WebURIFunctions.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskCore/VorskLogEntry.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

class FuzzSource : public Tolvan::InformationSource {
public:
    FuzzSource()
        : InformationSource(1, u"Site", {u"http://www.example.com/"}, 1, 1, u"Collection", "WebCrawler", true, false,
                            true, false, false, true, true, static_cast<VorskLanguage::Language::StemmingType>(1),
                            Tolvan::PRIORITY_NORMAL, 0, true, true)
    {
    }
    void Data(Vorsk::BinaryStream&) const override {}
};

const Tolvan::ISInfoPtr& Info()
{
    static const Tolvan::ISInfoPtr info = [] {
        Tolvan::WebSourceSettings settings;
        settings.DefaultPages = {u"index.html"};
        return Tolvan::ISInfoPtr(new Tolvan::ISInfo(
            Tolvan::ISInfo::Idle, Tolvan::SourceInfoDB::RefreshInfoRecordPtr(nullptr),
            Tolvan::WebCrawlerInformationSourcePtr(new Tolvan::WebCrawlerInformationSource(FuzzSource(), settings))));
    }();
    return info;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t baseLength = data[0] < size - 1 ? data[0] : size - 1;
    const std::u16string base(data + 1, data + 1 + baseLength);
    const std::string_view page(reinterpret_cast<const char*>(data) + 1 + baseLength, size - 1 - baseLength);

    const Tolvan::WebDocumentPtr document(new Tolvan::WebDocument(base, Vorsk::DateTime(), Info(), 0, 0, 1));
    document->OriginalSize(static_cast<std::uint32_t>(page.size()));
    Vorsk::ByteStreamBuf body(page);
    Vorsk::LogEntryCloser closer(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry()));
    try {
        Tolvan::AnalysePage(document, body, std::string(), true, closer);
    } catch (const Vorsk::Exception&) {
        // Parser and charset errors are the page's; the analysis must not
        // crash on them.
        return 0;
    }
    const auto& links = document->ForwardLinks();
    if (links.size() != document->LinkCaptions().size() || links.size() > Tolvan::MAX_LINKS_PER_PAGE)
        std::abort();
    for (std::size_t i = 0; i < links.size(); ++i) {
        const std::u16string& link = links[i];
        if ((link.rfind(u"http://", 0) != 0 && link.rfind(u"https://", 0) != 0) || !Tolvan::URIHasServerName(link) ||
            document->LinkCaptions()[i].empty() || document->LinkCaptions()[i].size() > Tolvan::MAX_LINK_CAPTION)
            std::abort();
    }
    return 0;
}
