#pragma once
// Which starting address of a mail-store source covers an address, and at
// what depth: the reach rule that the crawlers share.
//
// The depth of an address below a starting address S is 1 when it is S
// itself; when S ends with "/", 1 plus the "/" that follow S in it; else,
// when "/" follows S in it, the "/" from there on; 0 otherwise (also for
// an address that merely begins with S's text). S covers the address at
// depth 1; at a greater depth when the source is recursive and its depth
// limit (0: none) allows it; at depth 0 when S lies one step below the
// address. Texts compare in lower case (Vorsk::ToLower) unless the source
// is case-sensitive.

#include <Crawlers/CrawlersExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan::MAPIStartingURIs {

// The first starting address that covers `uri`, or the end; `depth` is the
// depth below it (below the last one tried when none covers it).
CRAWLERS_EXPORT std::vector<std::u16string>::const_iterator
GetURIDepth(const std::u16string& uri, const std::vector<std::u16string>& startingURIs, bool recursive,
            std::uint32_t maximumDepth, std::uint32_t& depth, bool caseSensitive);

// The same for the address of a folder, as deep as the walk puts it: a
// starting folder at depth 1, each folder below one more (its address is
// taken with a closing "/", as an item inside it).
CRAWLERS_EXPORT std::vector<std::u16string>::const_iterator
GetFolderDepth(const std::u16string& folderURI, const std::vector<std::u16string>& startingURIs, bool recursive,
               std::uint32_t maximumDepth, std::uint32_t& depth, bool caseSensitive);

// All starting addresses but the one at `covering`, in their order.
CRAWLERS_EXPORT std::vector<std::u16string> Others(const std::vector<std::u16string>& startingURIs,
                                                   std::vector<std::u16string>::const_iterator covering);

} // namespace Tolvan::MAPIStartingURIs
