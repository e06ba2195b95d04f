// Which servers are reached without the proxy.

#include <VorskNetworkProtocol/VorskInternetConfig.h>

#include <VorskNetworkHelper/VorskURI.h>

#include <VorskBase/VorskString.h>

#include <string_view>

namespace VorskNetwork {

namespace {

bool SameFolded(char16_t a, char16_t b) { return Vorsk::ToLower(a) == Vorsk::ToLower(b); }

// Whether `text` at `position` reads `part`, case ignored; false when
// `part` runs past the end of `text`.
bool MatchesAt(std::u16string_view text, std::size_t position, std::u16string_view part)
{
    if (position > text.size() || part.size() > text.size() - position)
        return false;
    for (std::size_t i = 0; i < part.size(); ++i)
        if (!SameFolded(text[position + i], part[i]))
            return false;
    return true;
}

// Where `part` first occurs in `text` at or after `from`, case ignored.
std::size_t FindFolded(std::u16string_view text, std::u16string_view part, std::size_t from)
{
    for (std::size_t position = from; position + part.size() <= text.size(); ++position)
        if (MatchesAt(text, position, part))
            return position;
    return std::u16string_view::npos;
}

// The server name against a pattern in which "*" stands for any run of
// characters. Each segment between stars must follow the one before it,
// so "ab*bc" does not match "abc".
bool ServerMatches(std::u16string_view server, std::u16string_view pattern)
{
    std::size_t star = pattern.find(u'*');
    if (star == std::u16string_view::npos)
        return server.size() == pattern.size() && MatchesAt(server, 0, pattern);
    const std::u16string_view first = pattern.substr(0, star);
    if (!MatchesAt(server, 0, first))
        return false;
    std::size_t position = first.size();
    for (;;) {
        const std::size_t start = star + 1;
        star = pattern.find(u'*', start);
        if (star == std::u16string_view::npos)
            break;
        const std::u16string_view middle = pattern.substr(start, star - start);
        const std::size_t found = FindFolded(server, middle, position);
        if (found == std::u16string_view::npos)
            return false;
        position = found + middle.size();
    }
    // The last segment ends the name and starts no earlier than where the
    // segments before it ended.
    const std::u16string_view last = pattern.substr(pattern.rfind(u'*') + 1);
    return last.size() <= server.size() - position && MatchesAt(server, server.size() - last.size(), last);
}

// One exclusion against the URI's scheme and server.
bool ExclusionMatches(const URI& uri, std::u16string exclusion)
{
    Vorsk::StripBlanks(exclusion);
    if (exclusion.empty())
        return false;
    std::u16string_view pattern(exclusion);
    const std::size_t slashes = pattern.find(u"//");
    const bool hasScheme = slashes != std::u16string_view::npos;
    if (hasScheme) {
        // "http://..." or "http//...": the scheme must be the URI's.
        std::u16string_view scheme = pattern.substr(0, slashes);
        if (!scheme.empty() && scheme.back() == u':')
            scheme.remove_suffix(1);
        if (scheme.size() != uri.Scheme().size() || !MatchesAt(uri.Scheme(), 0, scheme))
            return false;
        pattern.remove_prefix(slashes + 2);
    }
    if (!pattern.empty() && pattern.back() == u'/')
        pattern.remove_suffix(1);
    // A scheme alone ("ftp://") takes every server of that scheme.
    if (hasScheme && pattern.empty())
        return true;
    return ServerMatches(uri.Server(), pattern);
}

} // namespace

bool InternetConfig::IsURIExcludedFromProxy(const URI& uri) const
{
    if (m_ProxyServer.empty())
        return true;
    for (const std::u16string& exclusion : m_ProxyExclusions)
        if (ExclusionMatches(uri, exclusion))
            return true;
    return false;
}

} // namespace VorskNetwork
