#pragma once
// Where a URI stands among a source's starting URIs, and the custom data a
// file refresh keeps in its refresh record.
//
// GetURIDepth decides whether a URI lies within reach of a starting URI S
// and at which depth: 1 for S itself or an item directly in it, one more
// for each folder between (a file three folders below S has depth 4). A
// deeper URI is in reach only for a recursive source whose crawling depth
// (0: no limit) admits its depth. A URI of which S lies one level below (a
// folder holding a starting URI) is in reach at depth 0. Unless
// case-sensitive, the texts are compared in lower case.
//
// FileRefreshCustomData, in the binary stream encoding: URI, starting URI
// (wide strings: empty for the refresh of a whole starting URI), recursive
// and force refresh (one byte each, 0 or 1). Read back into the defaults
// (empty, empty, true, false) field by field: data that ends early leaves
// the fields not reached at their defaults; a claimed string length
// reserves nothing before its characters arrive.

#include <Crawlers/CrawlersExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {

// The position of the first starting URI that serves `uri`, or the end of
// `startingURIs`; `depth` holds the depth below it (for no match, the value
// computed for the last starting URI).
CRAWLERS_EXPORT std::vector<std::u16string>::const_iterator GetURIDepth(const std::u16string& uri,
                                                                        const std::vector<std::u16string>& startingURIs,
                                                                        bool recursive, std::uint32_t maximumDepth,
                                                                        std::uint32_t& depth, bool caseSensitive);

struct CRAWLERS_EXPORT FileRefreshCustomData {
    std::u16string URI;
    std::u16string StartingURI;
    bool Recursive = true;
    bool ForceRefresh = false;

    bool operator==(const FileRefreshCustomData& other) const = default;

    // The stream form into `buffer` (emptied first).
    void Write(Vorsk::BinaryStreamBuf& buffer) const;
    // The fields read from `buffer`'s read position, as far as it goes.
    static FileRefreshCustomData Read(Vorsk::BinaryStreamBuf& buffer);
};

} // namespace Tolvan
