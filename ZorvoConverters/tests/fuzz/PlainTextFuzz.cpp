// The plain-text converter through the pipeline over arbitrary bytes, with
// a small output limit when the first byte asks for one. Every string it
// writes must be clean UTF-16 and the passes few.

#include "../ConvertersTestConversion.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoTXTConverter.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ZorvoConverters::Testing;
    if (size == 0)
        return 0;
    static const ZorvoConvertersNS::TXTConverter converter("");
    const std::string document(reinterpret_cast<const char*>(data) + 1, size - 1);
    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output, (data[0] & 1) != 0 ? 64 : 0);
    Conversion conversion(device, document);
    try {
        conversion.Run(converter);
    } catch (const ZorvoConvertersNS::UnsupportedCharsetException&) {
        return 0;
    }
    if (document.empty() != device.events.empty())
        std::abort();
    if (device.strings.size() > document.size() / ZorvoConvertersNS::TXTConverter::PASS_SIZE + 1)
        std::abort();
    for (const std::u16string& string : device.strings) {
        if (string.empty())
            std::abort();
    }
    return 0;
}
