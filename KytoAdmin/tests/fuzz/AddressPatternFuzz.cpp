// The normalisation of address patterns over arbitrary texts, for every
// source scheme, with the input read as UTF-16 and as Latin-1 bytes: the
// result is empty or begins with its source's prefix, and nothing escapes.

#include <KytoAdmin/AddressPatternText.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool BeginsWithoutCase(const std::u16string& text, const std::u16string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    struct Scheme {
        std::u16string name;
        std::u16string prefixes[2];
    };
    static const Scheme SCHEMES[] = {{u"web", {u"http://", u"https://"}},
                                     {u"FILES", {u"file://", u"file://"}},
                                     {u"exchange", {u"mapi://", u"mapi://"}},
                                     {u"other", {u"://", u"://"}}};
    std::u16string wide(size / 2, u'\0');
    for (std::size_t i = 0; i + 1 < size; i += 2)
        wide[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    const std::u16string bytes(data, data + size);
    for (const Scheme& scheme : SCHEMES) {
        for (const std::u16string* text : {static_cast<const std::u16string*>(&wide), &bytes}) {
            const std::u16string stored = KytoAdmin::NormalizeAddressPattern(*text, scheme.name);
            if (!stored.empty() && !BeginsWithoutCase(stored, scheme.prefixes[0]) &&
                !BeginsWithoutCase(stored, scheme.prefixes[1]))
                std::abort();
        }
    }
    return 0;
}
