// The Word converter through the pipeline over arbitrary compound
// documents. Only the framework's exceptions may leave; a document that
// fails leaves the device without events, and one that converts is one
// document, its text free of field marks.

#include "../ConvertersTestConversion.h"

#include <ZorvoConverters/ZorvoDOCConverter.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ZorvoConverters::Testing;
    static const ZorvoConvertersNS::DOCConverter converter("");
    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output);
    if (!FuzzConversion(converter, device, std::string(reinterpret_cast<const char*>(data), size), u"file:///fuzz.doc"))
        return 0;
    if (device.events.empty() || device.events.front() != "start" || device.events.back() != "end")
        std::abort();
    for (const std::u16string& string : device.strings) {
        if (string.size() > ZorvoConvertersNS::DOCConverter::MAX_STRING_UNITS ||
            string.find_first_of(u"\x13\x14\x15") != std::u16string::npos)
            std::abort();
    }
    return 0;
}
