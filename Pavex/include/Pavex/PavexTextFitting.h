#pragma once
// Cutting texts: the n-th piece of a delimited text, the last occurrence of
// a text, a caption shortened to a width or to a number of lines with "..."
// when it does not fit (widths measured with the canvas's font), and a
// command line cut into its program and arguments.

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

// Cuts a command line (as a program's "open" command stores it) into the
// executable and the argument text. The executable ends after the first
// ".EXE" (without case, one character more); else, with a double quote, at
// the next quote; else at the first blank after the last path separator
// ("\\" or "/"). Surrounding quotes and blanks are removed from both.
PAVEX_EXPORT void SplitCommandLine(const std::string& commandLine, std::string& executable, std::string& arguments);

} // namespace Pavex
