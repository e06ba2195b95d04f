// The word counter of the layout-table tree.

#include <Kestrova/KestrovaWords.h>

namespace KestrovaNS {

namespace {

// These characters end a word; quotes, colons, hyphens and the no-break space do not, so
// "well-known" is one word.
bool IsWordSeparator(char16_t c) noexcept
{
    switch (c) {
    case u'\n': case u'\t': case u' ': case u'.': case u',': case u'!': case u'(':
    case u')': case u'%': case u'$': case u'?': case u'*': case u'#': case u'|':
        return true;
    default:
        return false;
    }
}

} // namespace

std::uint32_t CountWords(const std::u16string& text)
{
    // Text from the first null character on is not counted.
    std::size_t length = text.find(u'\0');
    if (length == std::u16string::npos)
        length = text.size();
    // Also keeps text[length - 1] below from wrapping to a huge index.
    if (length == 0)
        return 0;
    std::uint32_t words = 0;
    std::size_t i = 0;
    while (i < length) {
        if (!IsWordSeparator(text[i])) {
            ++i;
            continue;
        }
        ++words;
        while (i < length && IsWordSeparator(text[i]))
            ++i;
    }
    // Each run of separators counted the word before it; a word at the very end has no such run.
    // "a, b" gives one for ", " and one here.
    if (!IsWordSeparator(text[length - 1]))
        ++words;
    return words;
}

} // namespace KestrovaNS
