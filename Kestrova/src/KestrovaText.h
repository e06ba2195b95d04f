#pragma once
// The character tests the tree and its builder share.

#include <VorskCharset/VorskUnicode.h>

namespace KestrovaNS {

// White space of the character tables, or the no-break space.
inline bool IsBlank(char16_t c) noexcept
{
    return c == u'\u00A0' || VorskCharset::Unicode::IsRomanWhite(c);
}

} // namespace KestrovaNS
