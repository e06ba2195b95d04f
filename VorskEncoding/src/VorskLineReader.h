#pragma once
// Cuts a source buffer into lines for the line-based decoders.

#include "VorskEncodingCommon.h"

#include <string>

namespace VorskEncoding::Detail {

// Calls `line(text, ending)` for each line of `source` (from its read
// position to its end): `text` without its line end, `ending` the line end
// as it stood ("\r\n", "\n", or empty for a last line without one). A CR is
// part of the line end only right before the LF. A line is held whole in
// memory before it is handed on, so memory follows the longest line.
template <class LineStep>
void ForEachLine(Vorsk::BinaryStreamBuf& source, LineStep&& line)
{
    std::string text;
    ForEachBlock(source, [&](const std::uint8_t* bytes, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (bytes[i] != '\n') {
                text.push_back(static_cast<char>(bytes[i]));
                continue;
            }
            if (!text.empty() && text.back() == '\r') {
                text.pop_back();
                line(text, std::string_view("\r\n"));
            } else {
                line(text, std::string_view("\n"));
            }
            text.clear();
        }
    });
    if (!text.empty())
        line(text, std::string_view());
}

} // namespace VorskEncoding::Detail
