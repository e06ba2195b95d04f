#pragma once
// Values shared by the output devices' parameter records, the style
// registries and the page writer.
//
// Numeric fields are unsigned 32-bit, and NOT_SET (0xFFFFFFFF) means that
// the converter gave no value. Colours are 24-bit RGB with red in the
// lowest byte (0x00BBGGRR).

#include <cstdint>

namespace ZorvoConvertersNS {

// The value of an unset size, position, colour or id.
inline constexpr std::uint32_t NOT_SET = 0xFFFFFFFF;

// Horizontal alignment of a paragraph or a cell.
enum AlignmentTypes : std::uint32_t {
    ALIGN_NONE = 1,
    ALIGN_LEFT = 2,
    ALIGN_RIGHT = 3,
    ALIGN_CENTER = 4,
    ALIGN_JUSTIFY = 5,
};

// Vertical alignment of a cell.
enum VerticalAlignmentTypes : std::uint32_t {
    VERT_ALIGN_NONE = 1,
    VERT_ALIGN_TOP = 2,
    VERT_ALIGN_BOTTOM = 3,
    VERT_ALIGN_MIDDLE = 4,
};

} // namespace ZorvoConvertersNS
