#pragma once
// Text functions over web addresses shared by the crawler, the downloader
// and its workers. Positions count UTF-16 code units; the authority is the
// text after the first "://" up to the next '/' (or the end). Every
// function stays within its text on any input.

#include <Crawlers/CrawlersExport.h>

#include <set>
#include <string>

namespace Tolvan {

// The extension of the last path segment, dot included, lower-cased; empty
// when the segment has none (a dot of an earlier segment does not count).
// A query ends the segment, and so does a path parameter (";...") after the
// extension. Empty without "://" or without a path.
CRAWLERS_EXPORT void GetURIExtension(const std::u16string& uri, std::u16string& extension);

// The host of the authority: what follows its last '@' up to the next ':'
// (a bracketed IPv6 literal up to its ']'), as written. Empty without "://".
CRAWLERS_EXPORT void GetURIServerName(const std::u16string& uri, std::u16string& serverName);

// The URI has "://" and a non-empty host.
CRAWLERS_EXPORT bool URIHasServerName(const std::u16string& uri);

// The default-page reduction. The name is the last path segment before the
// query; when it is one of `pages` (compared ignoring case), `name` gets it
// as written, `folder` the URI without it (query kept) and the answer is
// true; otherwise `name` is emptied, `folder` left alone, and the answer
// is false.
CRAWLERS_EXPORT bool SplitDefaultPage(const std::set<std::u16string>& pages, const std::u16string& uri,
                                      std::u16string& folder, std::u16string& name);
// The same test, giving only the folder form.
CRAWLERS_EXPORT bool DefaultPageFolder(const std::set<std::u16string>& pages, const std::u16string& uri,
                                       std::u16string& folder);

} // namespace Tolvan
