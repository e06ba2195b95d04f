// The WordPerfect converter through the pipeline over arbitrary bytes. The
// first byte steers: bit 0 sets a small output limit, bit 1 writes a valid
// header over the next bytes (signature, product and file type, no key) so
// that mutations reach the index, the summary and the text, and bit 2
// takes the 6.x layout in that header. Every conversion must end with the
// library's own exceptions or a complete document of clean strings.

#include "../ConvertersTestConversion.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoWPConverter.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ZorvoConverters::Testing;
    if (size == 0)
        return 0;
    static const ZorvoConvertersNS::WPConverter converter("");
    std::string document(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 2) != 0 && document.size() >= 16) {
        document.replace(0, 4, "\xFF"
                               "WPC");
        document[8] = 1;
        document[9] = 10;
        document[10] = (data[0] & 4) != 0 ? 2 : 0;
        document[12] = document[13] = 0;
    }
    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output, (data[0] & 1) != 0 ? 64 : 0);
    Conversion conversion(device, document);
    try {
        conversion.Run(converter);
    } catch (const ZorvoConvertersNS::Exception&) {
        return 0;
    }
    if (device.events.empty() || device.events.front() != "start" || device.events.back() != "end")
        std::abort();
    for (const std::u16string& string : device.strings) {
        if (string.empty())
            std::abort();
        for (const char16_t unit : string) {
            if (unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r')
                std::abort();
        }
    }
    return 0;
}
