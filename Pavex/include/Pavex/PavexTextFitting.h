#pragma once
// Cutting texts: the n-th piece of a delimited text, the last occurrence of
// a text, and a caption shortened to a width or to a number of lines with
// "..." when it does not fit (widths measured with the canvas's font).

#include <Pavex/PavexCanvas.h>

#include <cstdint>
#include <string>

namespace Pavex {

// The index-th piece (from 1) of the text cut at every occurrence of the
// delimiter, matched without case; 0 or past the last piece: "".
PAVEX_EXPORT std::string GetToken(std::int32_t index, const std::string& text, const std::string& delimiter);
// The 1-based position of the last character of the last occurrence of sub; 0 for none.
PAVEX_EXPORT std::int32_t LastPos(const std::string& sub, const std::string& text);
// The longest beginning of the text that fits in the width; with
// breakAtWord cut back after the last blank when a word was cut.
PAVEX_EXPORT std::string ShortenToWidth(const std::string& text, Canvas& canvas, std::int32_t width, bool breakAtWord);
// The text, or a shortened one ending with "...", that fits in `lines`
// lines of the width (the pieces of the lines joined, for word-wrapped drawing).
PAVEX_EXPORT std::string FitTextToLines(const std::string& text, Canvas& canvas, std::int32_t width, std::int32_t lines);

} // namespace Pavex
