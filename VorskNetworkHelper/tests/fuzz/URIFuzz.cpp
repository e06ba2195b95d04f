// Parses arbitrary address texts and resolves arbitrary references against
// them: a refusal must be NetworkInvalidURIException, never a crash, and a
// parsed address must order irreflexively and equal its copy. The
// reference is also read as a robots text (Allow and Disallow lines, "*",
// "$", escapes) and asked about the address, and as one robots rule
// matched against its own bytes reversed, within the rule's step bound.
//
// Input: one flag byte (bit 0 unescaped, bit 1 case-sensitive, bit 2 read
// the text as UTF-16LE rather than UTF-8), then the address text, a LF and
// the reference.

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskRobotsParser.h>
#include <VorskNetworkHelper/VorskRobotsRule.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using VorskNetwork::NetworkInvalidURIException;
using VorskNetwork::URI;

std::u16string Wide(const std::string& bytes, bool utf16)
{
    std::u16string text;
    if (utf16) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8));
    } else {
        for (unsigned char c : bytes)
            text.push_back(c);
    }
    return text;
}

void Exercise(const URI& uri, const std::string& reference, const std::u16string& wideReference, bool unescaped)
{
    if (uri < uri || !(uri == uri) || uri.IsChild(uri))
        std::abort();
    const URI copy = uri;
    if (!(copy == uri) || copy.GetUnescapedURI() != uri.GetUnescapedURI())
        std::abort();

    std::string narrow;
    uri.GetEscapedURI(narrow, Vorsk::CHARSET_UTF8);
    uri.GetUnescapedURI(narrow, Vorsk::CHARSET_CP1252);
    std::u16string output;
    uri.MakeEscapedURI(Vorsk::CHARSET_UTF8, output);
    volatile std::size_t sizes = uri.GetEscapedURI().size() + uri.EscapedPath().size() + uri.EscapedQuery().size() +
                                 uri.Extension().size() + static_cast<std::size_t>(uri.Port());
    (void)sizes;

    uri.Combine(output, wideReference, unescaped);
    try {
        uri.CombineUnescaped(wideReference, output, unescaped);
    } catch (const NetworkInvalidURIException&) {
    }
    try {
        uri.CombineEscaped(reference, Vorsk::CHARSET_UTF8, output, unescaped);
    } catch (const NetworkInvalidURIException&) {
    }
    URI combined = uri;
    try {
        combined.CombineInPlace(wideReference, unescaped);
        if (combined < combined)
            std::abort();
        volatile bool related = combined.IsChild(uri) || uri.IsChild(combined) || combined == uri || uri < combined;
        (void)related;
    } catch (const NetworkInvalidURIException&) {
    }
    URI lowered = uri;
    lowered.ToLowerCase();

    const VorskNetwork::RobotsParser robots(reference);
    volatile bool allowed = robots.IsDownloadable(std::string("bot"), uri) && robots.IsDownloadable(u"*", uri);
    (void)allowed;

    // The reference read as one rule (wildcards, "$", escapes) against the
    // path's bytes, within its step bound.
    const VorskNetwork::RobotsRule rule(reference, false);
    std::string path(reference.rbegin(), reference.rend());
    std::size_t steps = 0;
    (void)rule.Matches(path, &steps);
    if (steps > (reference.size() + 1) * (path.size() + 1))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned flags = data[0];
    const bool unescaped = (flags & 1) != 0;
    const bool caseSensitive = (flags & 2) != 0;
    const bool utf16 = (flags & 4) != 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = rest.find('\n');
    const std::string text = rest.substr(0, split);
    const std::string reference = split == std::string::npos ? std::string() : rest.substr(split + 1);
    const std::u16string wideReference = Wide(reference, utf16);

    (void)URI::GetSchemeType(text, Vorsk::CHARSET_UTF8);
    std::u16string path = Wide(text, utf16);
    URI::CleanPath(path);

    try {
        Exercise(URI(Wide(text, utf16), unescaped, caseSensitive), reference, wideReference, unescaped);
    } catch (const NetworkInvalidURIException&) {
    }
    try {
        Exercise(URI(text, Vorsk::CHARSET_UTF8, unescaped, caseSensitive), reference, wideReference, unescaped);
    } catch (const NetworkInvalidURIException&) {
    }
    return 0;
}
