#pragma once
// The console's own pictures, drawn here as rows of characters: the row
// icons (16 x 16; 0 done, 1 running, 2 important, 3 warning, 4 error) and
// the tool bar's glyphs (16 x 16; 0 copy, 1 connect, 2 scroll lock). The
// magenta of the rows is transparent.

#include <Pavex/PavexGraphics.h>

namespace KytoConsole {

const Pavex::TImageList& Images();
const Pavex::TImageList& ToolbarImages();

} // namespace KytoConsole
