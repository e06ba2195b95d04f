// The RTF converter through the pipeline over arbitrary bytes, with a small
// output limit when the first byte asks for one. A conversion ends with
// EndDocument or with CorruptedDocumentException (and then without it);
// every string is within the run bound and the document information's
// texts within theirs.

#include "../ConvertersTestConversion.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoRTFConverter.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ZorvoConverters::Testing;
    using ZorvoConvertersNS::RTFConverter;
    if (size == 0)
        return 0;
    static const RTFConverter converter("");
    const std::string document(reinterpret_cast<const char*>(data) + 1, size - 1);
    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output, (data[0] & 1) != 0 ? 64 : 0);
    Conversion conversion(device, document);
    bool corrupted = false;
    try {
        conversion.Run(converter);
    } catch (const ZorvoConvertersNS::CorruptedDocumentException&) {
        corrupted = true;
    }
    const bool ended = !device.events.empty() && device.events.back() == "end";
    if (ended == corrupted)
        std::abort();
    for (const std::u16string& string : device.strings) {
        if (string.empty() || string.size() > RTFConverter::MAX_RUN_SIZE)
            std::abort();
    }
    const ZorvoConvertersNS::DocumentInfo& info = *device.GetDocumentInfo();
    if (info.Title().size() > RTFConverter::MAX_INFO_VALUE_SIZE ||
        info.Author().size() > RTFConverter::MAX_INFO_VALUE_SIZE)
        std::abort();
    return 0;
}
