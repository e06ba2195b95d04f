#pragma once
// The web crawler's catalogue texts ("CRAWLERS"), with their parameters in
// place: every occurrence of "%1" (and "%2") is replaced, the scan going on
// after each inserted text, so a parameter that holds "%1" is not replaced
// again. Texts with "%uri%" are used as they stand: it names the log
// entry's "uri" field.

#include <VorskBase/VorskMessageInfo.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <cstdint>
#include <string>

namespace Tolvan::WebText {

inline std::u16string Catalogue(std::int32_t id)
{
    return VORSK_MESSAGE(CrawlersMessages::MODULE, id)->GetMsg(false);
}

// The text with every "%1" replaced by `first` and every "%2" by
// `second`, in one pass over the catalogue text.
inline std::u16string With(std::int32_t id, const std::u16string& first, const std::u16string& second = u"%2")
{
    const std::u16string text = Catalogue(id);
    std::u16string result;
    result.reserve(text.size() + first.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == u'%' && at + 1 < text.size() && (text[at + 1] == u'1' || text[at + 1] == u'2')) {
            result += text[at + 1] == u'1' ? first : second;
            ++at;
        } else {
            result += text[at];
        }
    }
    return result;
}

inline std::u16string Decimal(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace Tolvan::WebText
