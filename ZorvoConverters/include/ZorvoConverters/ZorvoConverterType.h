#pragma once
// The converter kinds, shared by the converter factory, the conversion
// proxy's messages and the callers that choose a converter (the extension
// settings of the indexer). Stored and sent as 32-bit values; 5 and 6 are
// given to no converter, and 0 means that none was chosen.

#include <cstdint>

namespace ZorvoConvertersNS {

enum CONVERTER_TYPE_ENUM : std::int32_t {
    CONVERTER_TYPE_NONE = 0,
    CONVERTER_TYPE_VOID = 1,
    CONVERTER_TYPE_RECORD = 2,
    CONVERTER_TYPE_DOC = 3,
    CONVERTER_TYPE_HTML = 4,
    CONVERTER_TYPE_PDF = 7,
    CONVERTER_TYPE_PPT = 8,
    CONVERTER_TYPE_RTF = 9,
    CONVERTER_TYPE_TXT = 10,
    CONVERTER_TYPE_WP = 11,
    CONVERTER_TYPE_XLS = 12,
    CONVERTER_TYPE_XML = 13,
    CONVERTER_TYPE_ZIP = 14,
    CONVERTER_TYPE_VSD = 15,
    CONVERTER_TYPE_CUSTOM = 16,
};

} // namespace ZorvoConvertersNS
