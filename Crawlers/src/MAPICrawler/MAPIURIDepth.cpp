#include <Crawlers/MAPIURIDepth.h>

#include <VorskBase/VorskString.h>

#include <algorithm>
#include <string_view>

namespace Tolvan::MAPIStartingURIs {

namespace {

// The depth of `uri` below `start` (both already in the compared case).
std::uint32_t DepthBelow(std::u16string_view uri, std::u16string_view start)
{
    if (uri == start)
        return 1;
    if (!start.empty() && start.back() == u'/') {
        if (!uri.starts_with(start))
            return 0;
        return 1 + static_cast<std::uint32_t>(std::count(uri.begin() + start.size(), uri.end(), u'/'));
    }
    if (uri.size() > start.size() && uri.starts_with(start) && uri[start.size()] == u'/')
        return static_cast<std::uint32_t>(std::count(uri.begin() + start.size(), uri.end(), u'/'));
    return 0;
}

// Whether `start` is `uri` followed by one name: the starting address of a
// folder directly below the address.
bool StepBelow(std::u16string_view start, std::u16string_view uri)
{
    if (start.size() <= uri.size() || !start.starts_with(uri))
        return false;
    std::u16string_view name = start.substr(uri.size());
    if (uri.empty() || uri.back() != u'/') {
        if (name.front() != u'/')
            return false;
        name.remove_prefix(1);
    }
    return !name.empty() && name.find(u'/') == std::u16string_view::npos;
}

} // namespace

std::vector<std::u16string>::const_iterator GetURIDepth(const std::u16string& uri,
                                                        const std::vector<std::u16string>& startingURIs,
                                                        bool recursive, std::uint32_t maximumDepth,
                                                        std::uint32_t& depth, bool caseSensitive)
{
    depth = 0;
    const std::u16string compared = caseSensitive ? uri : Vorsk::ToLower(uri);
    for (auto start = startingURIs.begin(); start != startingURIs.end(); ++start) {
        const std::u16string startText = caseSensitive ? *start : Vorsk::ToLower(*start);
        depth = DepthBelow(compared, startText);
        if (depth == 1)
            return start;
        if (depth > 1) {
            if (recursive && (maximumDepth == 0 || depth <= maximumDepth))
                return start;
            continue;
        }
        if (StepBelow(startText, compared))
            return start;
    }
    return startingURIs.end();
}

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
