// Link following: the links of an accepted page join the to-download table
// within the source's scope and path limits. Whether a queued link is ever
// fetched (crawling depth, documents already known) is decided when the
// dispatcher takes it.

#include <Crawlers/WebCrawler.h>

#include "WebCrawlerText.h"

#include <Crawlers/WebDBToDownloadURIs.h>

#include <VorskBTree/VorskBTreeExceptions.h>

namespace Tolvan {

void WebCrawler::AddURIsToDownload(const ISInfoPtr& info, const WebDocument& page)
{
    const WebCrawlerInformationSource& source = *info->source;
    const std::uint32_t depth = page.Depth() + 1;
    const std::vector<std::u16string>& links = page.ForwardLinks();
    const std::vector<std::u16string>& captions = page.LinkCaptions();
    std::vector<WebDBToDownloadURIs::DocumentInfo> kept;
    kept.reserve(links.size());
    for (std::size_t i = 0; i < links.size(); ++i) {
        // The tests see the key form; the record keeps the link as written.
        const std::u16string key = KeyForm(source, links[i]);
        const bool refused =
            (!source.SupportQuery() && key.find(u'?') != std::u16string::npos) ||
            (!source.IsURIAllowedNoCaseValidation(key) && !source.OutsideCrawling());
        if (refused) {
            LogFiltered(source, links[i]);
            continue;
        }
        if (ExceedsPathLimits(info->source, key))
            continue;
        kept.push_back({links[i], i < captions.size() ? captions[i] : links[i], depth,
                        static_cast<std::int32_t>(WebDocument::REFRESH_MODE_CRAWLED)});
    }
    if (kept.empty())
        return;

    const std::uint64_t limit = m_Limits.maxQueuedURIs;
    VorskThread::CriticalSectionLock lock(m_ToDownloadLock);
    for (const WebDBToDownloadURIs::DocumentInfo& link : kept) {
        // A site that makes up addresses would otherwise grow the table
        // without end.
        if (info->queuedURIs >= limit) {
            if (!info->queueLimitLogged.exchange(true) && m_Log)
                m_Log->AddEntry(WebText::With(CrawlersMessages::QUEUE_LIMIT_REACHED, source.Name(),
                                              WebText::Decimal(limit)),
                                Vorsk::LogEntryCallInterface::WARNING);
            return;
        }
        try {
            if (m_ToDownloadDB->AddURI(source.GetSourceKey(), link))
                ++info->queuedURIs;
        } catch (const VorskBTree::BTreeRecordTooLargeException&) {
            LogRecordTooLarge(m_ToDownloadDB->DBName(), link.URI);
        }
    }
}

} // namespace Tolvan
