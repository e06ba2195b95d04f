#pragma once
// The word counter of the layout-table tree: how many words a piece of page
// text holds, as the tree's cells count them.

#include <Kestrova/KestrovaExport.h>

#include <cstdint>
#include <string>

namespace KestrovaNS {

// The number of separator runs in `text` plus one when its last character is
// not a separator. The separators are the 14 characters "\n\t .,!()%$?*#|".
// A run at the very start counts too, so " word" counts 2 and "..." counts 1;
// an empty text counts 0. The text is read up to its first U+0000.
KESTROVA_EXPORT std::uint32_t CountWords(const std::u16string& text);

} // namespace KestrovaNS
