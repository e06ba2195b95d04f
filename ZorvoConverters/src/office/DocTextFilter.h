#pragma once
// The characters of a Word document's text as the index reads them.
// Paragraph (0x0D), line (0x0B) and page or section (0x0C) marks become
// line feeds; cell and row marks (0x07) and tabs tabs; the non-breaking
// hyphen (0x1E) a hyphen and the non-breaking space a blank. Picture and
// object anchors (0x01, 0x02, 0x08), annotation references (0x05) and the
// optional hyphen (0x1F) are dropped.
//
// A field is 0x13, its instruction, optionally 0x14 and its result, then
// 0x15; fields nest in either part. Instructions are dropped and results
// kept. The open fields are held as a stack of one bit each (in the
// instruction or past it) up to MAX_FIELD_DEPTH; fields opened deeper are
// only counted and their text dropped. A separator or an end with no field
// open is dropped. The state runs across calls, so a field may span
// pieces and blocks.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZorvoConvertersNS::Doc {

class DocTextFilter {
public:
    static constexpr std::uint32_t MAX_FIELD_DEPTH = 4096;

    static constexpr char16_t FIELD_BEGIN = 0x13;
    static constexpr char16_t FIELD_SEPARATOR = 0x14;
    static constexpr char16_t FIELD_END = 0x15;

    // Keeps, in place and in order, the characters of `units` that belong
    // to the text, as they become; how many there are.
    std::size_t Filter(char16_t* units, std::size_t count);

private:
    // Handles a unit below 0x20: what it becomes, or 0 to drop it.
    char16_t Control(char16_t unit);

    // One entry per open field within MAX_FIELD_DEPTH: true while in its
    // instruction.
    std::vector<bool> m_Fields;
    // Open fields in their instruction, and fields opened past the depth.
    std::uint32_t m_Instructions = 0;
    std::uint32_t m_Deeper = 0;
};

} // namespace ZorvoConvertersNS::Doc
