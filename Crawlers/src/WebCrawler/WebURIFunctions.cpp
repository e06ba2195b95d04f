#include <Crawlers/WebURIFunctions.h>

#include <VorskBase/VorskString.h>

#include <string_view>

namespace Tolvan {

namespace {

constexpr std::u16string_view SCHEME_END = u"://";

// The start of the authority, or npos without "://".
std::size_t AuthorityStart(std::u16string_view uri)
{
    const std::size_t mark = uri.find(SCHEME_END);
    return mark == std::u16string_view::npos ? mark : mark + SCHEME_END.size();
}

std::u16string_view Host(std::u16string_view uri)
{
    const std::size_t start = AuthorityStart(uri);
    if (start == std::u16string_view::npos)
        return {};
    std::u16string_view authority = uri.substr(start);
    authority = authority.substr(0, authority.find(u'/'));
    const std::size_t at = authority.rfind(u'@');
    if (at != std::u16string_view::npos)
        authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == u'[') {
        const std::size_t close = authority.find(u']');
        return close == std::u16string_view::npos ? authority : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(u':'));
}

// Where the default page's name lies: [begin, end) is the last path segment
// before the query. False when the URI has no '/' before its query.
bool LastSegment(std::u16string_view uri, std::size_t& begin, std::size_t& end)
{
    end = uri.find(u'?');
    if (end == std::u16string_view::npos)
        end = uri.size();
    const std::size_t slash = uri.substr(0, end).rfind(u'/');
    if (slash == std::u16string_view::npos)
        return false;
    begin = slash + 1;
    return true;
}

bool IsDefaultPage(const std::set<std::u16string>& pages, const std::u16string& name)
{
    if (name.empty())
        return false;
    for (const std::u16string& page : pages) {
        if (Vorsk::WNoCase::IsEqual(page, name))
            return true;
    }
    return false;
}

} // namespace

void GetURIExtension(const std::u16string& uri, std::u16string& extension)
{
    extension.clear();
    const std::u16string_view text(uri);
    const std::size_t authority = AuthorityStart(text);
    if (authority == std::u16string_view::npos)
        return;
    const std::size_t path = text.find(u'/', authority);
    if (path == std::u16string_view::npos)
        return;
    std::size_t end = text.find(u'?', path);
    if (end == std::u16string_view::npos)
        end = text.size();
    // The path's first '/' lies in [path, end), so `dot` is always found.
    std::size_t dot = text.substr(0, end).find_last_of(u"./;");
    if (text[dot] == u';') {
        end = dot;
        dot = text.substr(0, end).find_last_of(u"./;");
    }
    if (text[dot] != u'.')
        return;
    extension.assign(text.substr(dot, end - dot));
    Vorsk::ToLowerInPlace(extension);
}

void GetURIServerName(const std::u16string& uri, std::u16string& serverName)
{
    serverName.assign(Host(uri));
}

bool URIHasServerName(const std::u16string& uri)
{
    return !Host(uri).empty();
}

bool SplitDefaultPage(const std::set<std::u16string>& pages, const std::u16string& uri, std::u16string& folder,
                      std::u16string& name)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!LastSegment(uri, begin, end)) {
        name.clear();
        return false;
    }
    name.assign(uri, begin, end - begin);
    if (!IsDefaultPage(pages, name)) {
        name.clear();
        return false;
    }
    folder.assign(uri, 0, begin);
    folder.append(uri, end, std::u16string::npos);
    return true;
}

bool DefaultPageFolder(const std::set<std::u16string>& pages, const std::u16string& uri, std::u16string& folder)
{
    std::u16string name;
    return SplitDefaultPage(pages, uri, folder, name);
}

} // namespace Tolvan
