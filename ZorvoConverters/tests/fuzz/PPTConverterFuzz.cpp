// The PowerPoint converter through the pipeline over arbitrary compound
// documents and document streams. Only the framework's exceptions may
// leave, and a failure sends no output; a conversion that ends gives one
// closed document of strings that each end with a line feed.

#include "XlsPptFuzzDocument.h"

#include <ZorvoConverters/ZorvoPPTConverter.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ZorvoConvertersNS::PPTConverter converter("");
    const std::string document = ZorvoConverters::Fuzzing::XlsPptFuzzDocument(data, size, u"PowerPoint Document");
    Vorsk::ByteStreamBuf output;
    ZorvoConverters::Testing::StructureDevice device(output);
    if (!ZorvoConverters::Fuzzing::XlsPptFuzzConvert(converter, document, u"file:///fuzz.ppt", device))
        return 0;
    for (const std::u16string& text : device.strings) {
        if (text.empty() || text.back() != u'\n')
            std::abort();
    }
    return 0;
}
