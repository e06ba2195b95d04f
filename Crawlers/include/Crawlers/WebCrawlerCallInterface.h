#pragma once
// The web crawler as its downloader and download workers see it: how a
// worker reports the outcome of each document. The web crawler is its only
// implementation.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/ISInfo.h>
#include <Crawlers/WebDocument.h>

#include <CrawlersEngine/CrawlerCallInterface.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskLogEntry.h>

#include <string>

namespace Tolvan {

class CRAWLERS_EXPORT WebCrawlerCallInterface : public CrawlerCallInterface {
public:
    // The document is new or changed, downloaded and analysed; `log` holds
    // its log entry.
    virtual void AddDownloadedDocument(const WebDocumentPtr& document, Vorsk::LogEntryCloser& log) = 0;
    // The download failed or timed out, robots rules refuse the document, a
    // redirection left the source's scope, or the source or the document's
    // kind is no longer crawled. `gone`: the server refused access (401) or
    // said the document is not there (404, 410), and an indexed copy leaves
    // the index at once; other failures (5xx, time-outs, no answer) keep it
    // until the crawler's retry limit.
    virtual void DeleteDocument(const WebDocumentPtr& document, bool gone) = 0;
    // The final URI is already known under another entry.
    virtual void DocumentIsAlias(const WebDocumentPtr& document) = 0;
    // The server's date or the checksum shows no change.
    virtual void DocumentNotChanged(const WebDocumentPtr& document) = 0;
    // The source's refresh was paused while the document waited.
    virtual void DownloadAborted(const WebDocumentPtr& document) = 0;
    // After a redirection: whether the final URI is still in scope.
    virtual bool IsDocumentSupported(const WebDocumentPtr& document) = 0;
    // Whether a redirection target must be fetched; `isAlias` tells that
    // it is known under another entry.
    virtual bool NeedToDownload(const ISInfoPtr& info, const std::u16string& uri, bool& isAlias) = 0;
    // The document's kind is excluded by its extension settings.
    virtual void UnsupportedDocumentType(const WebDocumentPtr& document) = 0;
    // Moves the document, and `holder`, to the current runtime record of
    // its source.
    virtual void UpdateDocumentISInfo(const WebDocumentPtr& document, ISInfoReadLocker& holder) const = 0;

protected:
    WebCrawlerCallInterface() = default;
    ~WebCrawlerCallInterface() override = default;
};

} // namespace Tolvan
