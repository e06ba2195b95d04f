#pragma once
// Which starting address of a mail-store source covers the address of a
// folder, and at what depth: the crawlers' reach rule (Tolvan::GetURIDepth)
// applied to folders as the walk counts them.

#include <Crawlers/CrawlersExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan::MAPIStartingURIs {

// The first starting address that covers the folder `folderURI`, or the
// end; `depth` is as deep as a walk of that starting folder puts it: 1 for
// the starting folder, one more for each folder below (the address is taken
// with a closing "/", as an item inside it).
CRAWLERS_EXPORT std::vector<std::u16string>::const_iterator
GetFolderDepth(const std::u16string& folderURI, const std::vector<std::u16string>& startingURIs, bool recursive,
               std::uint32_t maximumDepth, std::uint32_t& depth, bool caseSensitive);

// All starting addresses but the one at `covering`, in their order.
CRAWLERS_EXPORT std::vector<std::u16string> Others(const std::vector<std::u16string>& startingURIs,
                                                   std::vector<std::u16string>::const_iterator covering);

} // namespace Tolvan::MAPIStartingURIs
