#pragma once
// The crawlers' errors.
//
// Texts come from the "CRAWLERS" catalogue
// (<WemboCrawlers/WemboCrawlersMessageIds.h>), which the library registers
// as "CrawlersMsg-I" when it loads. The three source-level errors carry no
// text: callers tell them apart by class. Copies keep the class and the
// text and share the message information (Crawlers/CrawlersExceptionMacros.h).

#include <Crawlers/CrawlersExceptionMacros.h>

namespace Tolvan {

// The base of the crawler errors; not raised as such.
CRAWLERS_DECLARE_ROOT_EXCEPTION(CrawlerException);

// The file crawler: live indexing could not be enabled for some addresses.
CRAWLERS_DECLARE_EXCEPTION(FileCrawlerException, CrawlerException);
// The mail-store crawler: its URI cache's version, mail-store errors.
CRAWLERS_DECLARE_EXCEPTION(MAPICrawlerException, CrawlerException);
// Declared for a news crawler; raised by no operation of this library.
CRAWLERS_DECLARE_EXCEPTION(NNTPCrawlerException, CrawlerException);

// A URI that the source does not serve (no text).
CRAWLERS_DECLARE_EXCEPTION(URINotSupportedBySourceException, CrawlerException);
// A source added under a key the crawler already holds (no text).
CRAWLERS_DECLARE_EXCEPTION(InformationSourceAlreadyExistsException, CrawlerException);
// A source key the crawler does not hold (no text).
CRAWLERS_DECLARE_EXCEPTION(InvalidInformationSourceException, CrawlerException);

// The web crawler: settings it cannot work with; the base of its stored
// data's version errors below.
CRAWLERS_DECLARE_EXCEPTION(WebCrawlerException, CrawlerException);
CRAWLERS_DECLARE_EXCEPTION(WebBadDownloaderConfigVersionException, WebCrawlerException);
CRAWLERS_DECLARE_EXCEPTION(WebBadCrawlerConfigVersionException, WebCrawlerException);
CRAWLERS_DECLARE_EXCEPTION(WebBadAliasDBVersionException, WebCrawlerException);
CRAWLERS_DECLARE_EXCEPTION(WebBadInProcessDBVersionException, WebCrawlerException);
CRAWLERS_DECLARE_EXCEPTION(WebBadNotIndexedDBVersionException, WebCrawlerException);
CRAWLERS_DECLARE_EXCEPTION(WebBadToDownloadURIsDBVersionException, WebCrawlerException);
// Declared for stores this library does not keep; raised by none of its operations.
CRAWLERS_DECLARE_EXCEPTION(WebBadSpoolerConfigVersionException, WebCrawlerException);
CRAWLERS_DECLARE_EXCEPTION(WebBadDownloadedURIsDBVersionException, WebCrawlerException);
CRAWLERS_DECLARE_EXCEPTION(WebBadProcessedDBVersionException, WebCrawlerException);
CRAWLERS_DECLARE_EXCEPTION(WebBadServersDBVersionException, WebCrawlerException);
CRAWLERS_DECLARE_EXCEPTION(WebBadSourcesToRefreshDBVersionException6, WebCrawlerException);

} // namespace Tolvan
