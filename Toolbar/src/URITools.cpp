#include <ZorvoExplorerToolbar/URITools.h>

namespace Toolbar {

namespace URIToolsDetail {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace URIToolsDetail

std::string ExtractURIParent(std::string_view address)
{
    using URIToolsDetail::IsSeparator;
    // Positions count from 1 as the routine was written; 0 is "before the
    // first character".
    const std::size_t scheme = address.find("://");
    std::size_t start = scheme == std::string_view::npos ? 1 : scheme + 3 + 1;
    const std::size_t query = address.find('?');
    const std::size_t end = query == std::string_view::npos ? address.size() : query;
    while (start < end && IsSeparator(address[start - 1]))
        ++start;
    std::size_t position = end;
    while (position > 0 && IsSeparator(address[position - 1]))
        --position;
    // From the character before the one reached, back to the previous
    // separator (0 when there is none).
    std::size_t separator = position > 0 ? position - 1 : 0;
    while (separator > 0 && !IsSeparator(address[separator - 1]))
        --separator;
    if (start < separator)
        return std::string(address.substr(0, separator - 1));
    return std::string();
}

} // namespace Toolbar
