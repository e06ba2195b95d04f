// The PowerPoint converter through the pipeline over arbitrary compound
// documents and document streams. Only the framework's exceptions may
// leave, and a failure sends no output; a conversion that ends gives one
// closed document of strings that each end with a line feed.

#include "../ConvertersTestConversion.h"
#include "../XlsPptTestDevice.h"
#include "XlsPptFuzzDocument.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoPPTConverter.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ZorvoConverters::Testing;
    static const ZorvoConvertersNS::PPTConverter converter("");
    const std::string document = ZorvoConverters::Fuzzing::XlsPptFuzzDocument(data, size, u"PowerPoint Document");
    Vorsk::ByteStreamBuf output;
    StructureDevice device(output);
    Conversion conversion(device, document);
    conversion.uri = u"file:///fuzz.ppt";
    try {
        conversion.Run(converter);
    } catch (const ZorvoConvertersNS::FatalException&) {
        if (device.started)
            std::abort();
        return 0;
    }
    if (!device.started || !device.ended)
        std::abort();
    for (const std::u16string& text : device.strings) {
        if (text.empty() || text.back() != u'\n')
            std::abort();
    }
    return 0;
}
