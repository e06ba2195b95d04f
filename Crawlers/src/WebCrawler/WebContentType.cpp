#include <Crawlers/WebContentType.h>

namespace Tolvan {

std::string MediaTypeOf(std::string_view contentType)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    contentType = contentType.substr(0, contentType.find(';'));
    while (!contentType.empty() && isBlank(contentType.front()))
        contentType.remove_prefix(1);
    while (!contentType.empty() && isBlank(contentType.back()))
        contentType.remove_suffix(1);
    std::string type(contentType);
    // ASCII only: a token's characters are ASCII, and other bytes stay as
    // they are (they match no entry).
    for (char& c : type) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return type;
}

} // namespace Tolvan
