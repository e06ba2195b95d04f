#pragma once
// The page's own word on its charset, for what the statistical detection
// leaves open.
//
// The web-page detection takes a UTF-8 declaration only in the http-equiv
// form (<meta http-equiv="Content-Type" content="text/html; charset=utf-8">)
// and otherwise judges the text it sees: a page whose text is ASCII but for
// a few characters comes out as Windows-1252. Most pages written since
// HTML5 declare their charset as <meta charset="utf-8">; the converter
// reads such a page as UTF-8 when its bytes are UTF-8, as a browser would,
// so that its title, meta data and the text past the detection's window
// keep their characters.

#include <ZorvoConverters/ZorvoConvertersExport.h>

#include <cstddef>
#include <string_view>

namespace ZorvoConvertersNS {

// Bytes of the page's head searched for the declaration.
inline constexpr std::size_t CHARSET_DECLARATION_WINDOW = 4096;

// Whether a meta element within the first CHARSET_DECLARATION_WINDOW bytes
// of `page` has a charset attribute naming UTF-8 ("utf-8" or "utf8", in any
// case, quoted or not, blanks around the value ignored). Comments are
// skipped; the first meta element with a charset attribute decides.
ZORVOCONVERTERS_EXPORT bool DeclaresUtf8MetaCharset(std::string_view page);

// Whether `bytes` are well-formed UTF-8 (no overlong form, surrogate or
// code point past U+10FFFF); a sequence cut by the end of `bytes` counts as
// well-formed, since `bytes` may be the start of a longer page.
ZORVOCONVERTERS_EXPORT bool IsUtf8Prefix(std::string_view bytes);

} // namespace ZorvoConvertersNS
