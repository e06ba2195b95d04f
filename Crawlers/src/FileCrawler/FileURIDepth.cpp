#include <Crawlers/FileURIDepth.h>

#include "FileCrawlerText.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskString.h>

#include <algorithm>

namespace Tolvan {

namespace FileCrawling {
namespace {

std::uint32_t Slashes(const std::u16string& text, std::size_t from)
{
    return static_cast<std::uint32_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), u'/'));
}

// The depth of `uri` below the starting URI `start` (0: not below it).
std::uint32_t DepthBelow(const std::u16string& uri, const std::u16string& start)
{
    if (uri == start)
        return 1;
    if (!start.empty() && start.back() == u'/' && StartsWith(uri, start))
        return 1 + Slashes(uri, start.size());
    if (uri.size() > start.size() && StartsWith(uri, start) && uri[start.size()] == u'/')
        return Slashes(uri, start.size());
    return 0;
}

// Whether `start` names an item directly in the folder `uri` (a trailing
// '/' of `start` allowed).
bool OneLevelBelow(const std::u16string& start, const std::u16string& uri)
{
    std::u16string name;
    if (!uri.empty() && uri.back() == u'/' && StartsWith(start, uri))
        name = start.substr(uri.size());
    else if (start.size() > uri.size() && StartsWith(start, uri) && start[uri.size()] == u'/')
        name = start.substr(uri.size() + 1);
    else
        return false;
    if (!name.empty() && name.back() == u'/')
        name.pop_back();
    return !name.empty() && name.find(u'/') == std::u16string::npos;
}

} // namespace
} // namespace FileCrawling

std::vector<std::u16string>::const_iterator GetURIDepth(const std::u16string& uri,
                                                        const std::vector<std::u16string>& startingURIs,
                                                        bool recursive, std::uint32_t maximumDepth,
                                                        std::uint32_t& depth, bool caseSensitive)
{
    depth = 0;
    const std::u16string compared = caseSensitive ? uri : Vorsk::ToLower(uri);
    for (auto start = startingURIs.begin(); start != startingURIs.end(); ++start) {
        const std::u16string starting = caseSensitive ? *start : Vorsk::ToLower(*start);
        depth = FileCrawling::DepthBelow(compared, starting);
        if (depth == 1)
            return start;
        if (depth > 1) {
            if (recursive && (maximumDepth == 0 || depth <= maximumDepth))
                return start;
            continue;
        }
        if (FileCrawling::OneLevelBelow(starting, compared))
            return start;
    }
    return startingURIs.end();
}

void FileRefreshCustomData::Write(Vorsk::BinaryStreamBuf& buffer) const
{
    buffer.Clear();
    Vorsk::BinaryStream stream(buffer);
    stream << URI << StartingURI << static_cast<std::uint8_t>(Recursive) << static_cast<std::uint8_t>(ForceRefresh);
}

FileRefreshCustomData FileRefreshCustomData::Read(Vorsk::BinaryStreamBuf& buffer)
{
    FileRefreshCustomData data;
    Vorsk::BinaryStream stream(buffer);
    try {
        std::u16string uri;
        stream >> uri;
        data.URI = uri;
        std::u16string start;
        stream >> start;
        data.StartingURI = start;
        std::uint8_t flag = 1;
        stream >> flag;
        data.Recursive = flag != 0;
        stream >> flag;
        data.ForceRefresh = flag != 0;
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
        // What was read stays; the other fields keep their defaults.
    }
    return data;
}

} // namespace Tolvan
