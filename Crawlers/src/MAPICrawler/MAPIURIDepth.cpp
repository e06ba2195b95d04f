#include <Crawlers/MAPIURIDepth.h>

#include <Crawlers/FileURIDepth.h>

namespace Tolvan::MAPIStartingURIs {

std::vector<std::u16string>::const_iterator GetFolderDepth(const std::u16string& folderURI,
                                                           const std::vector<std::u16string>& startingURIs,
                                                           bool recursive, std::uint32_t maximumDepth,
                                                           std::uint32_t& depth, bool caseSensitive)
{
    const bool closed = !folderURI.empty() && folderURI.back() == u'/';
    return GetURIDepth(closed ? folderURI : folderURI + u'/', startingURIs, recursive, maximumDepth, depth,
                       caseSensitive);
}

std::vector<std::u16string> Others(const std::vector<std::u16string>& startingURIs,
                                   std::vector<std::u16string>::const_iterator covering)
{
    std::vector<std::u16string> others;
    for (auto start = startingURIs.begin(); start != startingURIs.end(); ++start)
        if (start != covering)
            others.push_back(*start);
    return others;
}

} // namespace Tolvan::MAPIStartingURIs
