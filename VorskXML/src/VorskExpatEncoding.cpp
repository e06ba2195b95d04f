#include "VorskExpatEncoding.h"

#include <VorskCharset/VorskConv.h>

#include <Platform/Utf8.h>

#include <cstdint>

namespace VorskXML::Detail {

int XMLCALL FillUnknownEncoding(void* /*data*/, const XML_Char* name, XML_Encoding* info)
{
    namespace Conv = VorskCharset::Conv;
    const Vorsk::CHARSET id = Conv::CharsetID(Platform::WidenUtf8(name));
    if (id <= 0 || !Conv::IsImplemented(id) || Conv::IsWCCS(id))
        return XML_STATUS_ERROR;
    const Conv::ConversionFunction toUtf16 = Conv::MbToWcConversionFunction(id);
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        std::uint8_t unit[4] = {};
        std::uint32_t consumed = 0;
        std::uint32_t produced = 0;
        toUtf16(&byte, 1, consumed, unit, sizeof unit, produced, false, true);
        // A byte that is not a whole character alone: a multi-byte charset.
        if (consumed != 1 || produced != 2)
            return XML_STATUS_ERROR;
        const int character = unit[0] | (unit[1] << 8);
        // A byte the charset leaves undefined reads as a space in the
        // library; expat refuses a high byte that maps to ASCII, so such a
        // byte stands for the control character of its own value, as the
        // Windows conversion gives it.
        info->map[b] = b >= 0x80 && character < 0x80 ? b : character;
    }
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

} // namespace VorskXML::Detail
