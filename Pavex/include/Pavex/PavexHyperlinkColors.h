#pragma once
// The browser's link colours, which colour resolution offers as the system
// colours clHyperlink, clHyperlinkVisited and clHyperlinkHover.
//
// Each is read once, on first use, from the user's hive: the key
// "Software\Microsoft\Internet Explorer\Settings", the text values "Anchor Color",
// "Anchor Color Visited" and "Anchor Color Hover" ("red,green,blue" in
// decimal). A missing key or value, another type, a missing part or a part
// that does not convert gives 0xFF0000 (pure blue).

#include <Pavex/PavexColors.h>

#include <string>

namespace Pavex {

PAVEX_EXPORT Color GetIEHyperlinkColor();
PAVEX_EXPORT Color GetIEHyperlinkVisitedColor();
PAVEX_EXPORT Color GetIEHyperlinkHoverColor();

// The RGB value of one setting text ("0,128,255" gives 0xFF8000).
PAVEX_EXPORT Color ParseLinkColorSetting(const std::string& text);
// Forgets the values read, so the next use reads them again.
PAVEX_EXPORT void ResetHyperlinkColors();

} // namespace Pavex
