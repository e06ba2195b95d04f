#pragma once
// The analysis of a downloaded page: its URI cleaned of path parameters,
// and for an HTML body its character set, the robots META tag and the
// links with their captions.
//
// Links keep only http and https addresses: a link with any other scheme
// is dropped before it is combined with the base (the URI class reads an
// unknown scheme as a relative path); "javascript:", "mailto:" and "mail:"
// links are the page's bad links. At most MAX_LINKS_PER_PAGE links are
// kept, of the first MAX_ANALYSED_BYTES of the page (as parsed: after a
// conversion of its charset): the parse tree of a page costs about twenty
// times its bytes, so a larger page is analysed up to the bound, and its
// links beyond are not followed.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/WebDocument.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskCharset/VorskCharsetID.h>
#include <VorskCore/VorskLogEntry.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tolvan {

inline constexpr std::uint32_t MAX_LINKS_PER_PAGE = 10000;
inline constexpr std::size_t MAX_ANALYSED_BYTES = 4 * 1024 * 1024;
// Captions are cut to this many UTF-16 code units.
inline constexpr std::size_t MAX_LINK_CAPTION = 1024;

// Removes every path parameter (a ';' and the rest of its path segment)
// before the query; the query is left as it is.
CRAWLERS_EXPORT void RemovePathParameters(std::u16string& text);

// Finds the character set of an HTML body and the buffer to parse. False
// (charset 1252) when the body is not HTML. The parse buffer is the body
// itself for an 8-bit charset; a body whose charset is not found becomes
// US-ASCII (20127) in a new buffer, bytes above 127 made '?' and control
// characters spaces; a wide charset is converted to UTF-8 (65001) in a new
// buffer. New buffers keep 32768 bytes in memory and spill to
// `tempDirectory`. The parse buffer is rewound.
CRAWLERS_EXPORT bool DetectPageCharset(Vorsk::BinaryStreamBuf& body, const std::string& tempDirectory,
                                       std::unique_ptr<Vorsk::BinaryStreamBuf>& converted,
                                       Vorsk::BinaryStreamBuf*& parseBuffer, Vorsk::CHARSET& charset);

// Analyses the document's downloaded `body`: cleans its URI, and for an
// HTML body sets its Charset, applies the robots META tag when the source
// obeys it (IndexIt, and the comment of `closer`'s entry), and fills
// ForwardLinks and LinkCaptions with the absolute links, default pages
// adding their folder form. With `verbose`, the kept and the bad links go
// to the entry's "links" and "badlinks" fields, separated by '\'.
CRAWLERS_EXPORT void AnalysePage(const WebDocumentPtr& document, Vorsk::BinaryStreamBuf& body,
                                 const std::string& tempDirectory, bool verbose, Vorsk::LogEntryCloser& closer);

} // namespace Tolvan
