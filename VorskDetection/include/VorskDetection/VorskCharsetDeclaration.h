#pragma once
// The page's own word on its charset: <meta charset="..."> or
// <meta http-equiv="Content-Type" content="text/html; charset=...">, as a
// browser honours it before guessing; and whether bytes are UTF-8, which a
// UTF-8 declaration must match. The web-page detection and the converters
// judge pages by these.

#include <VorskDetection/VorskDetectionExport.h>

#include <VorskCharset/VorskCharsetID.h>

#include <cstddef>
#include <string_view>

namespace VorskDetection {

// Bytes of the page's head searched for the declaration.
inline constexpr std::size_t DECLARED_CHARSET_WINDOW = 4096;

// The charset the first meta element with a charset declaration within the
// first DECLARED_CHARSET_WINDOW bytes of `page` names (comments skipped;
// names compared without regard to case), when the charset library
// converts it; 0 for none, for a name it does not know and for the wide
// charsets (a page read as bytes cannot be in them). ISO-8859-1, US-ASCII
// and their aliases name Windows-1252, which such pages are written in.
VORSKDETECTION_EXPORT Vorsk::CHARSET DeclaredCharset(std::string_view page);

// Whether `bytes` are well-formed UTF-8 (no overlong form, surrogate or
// code point past U+10FFFF); a sequence cut by the end counts as
// well-formed, since `bytes` may be the start of a longer page.
VORSKDETECTION_EXPORT bool IsUtf8Start(std::string_view bytes);

} // namespace VorskDetection
