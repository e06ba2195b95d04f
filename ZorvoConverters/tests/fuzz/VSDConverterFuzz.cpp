// The Visio converter, and with it the OLE property reader, through the
// pipeline over arbitrary compound documents. Only the framework's
// exceptions may leave; a document that opens gives exactly one string,
// its URI.

#include "../ConvertersTestConversion.h"

#include <ZorvoConverters/ZorvoVSDConverter.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ZorvoConverters::Testing;
    static const ZorvoConvertersNS::VSDConverter converter("");
    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output);
    const std::u16string uri = u"file:///fuzz.vsd";
    if (!FuzzConversion(converter, device, std::string(reinterpret_cast<const char*>(data), size), uri))
        return 0;
    if (device.strings.size() != 1 || device.strings[0] != uri)
        std::abort();
    // Title, author and every field came through the record's setters.
    const auto& info = *device.GetDocumentInfo();
    for (auto field = info.FieldBegin(); field != info.FieldEnd(); ++field) {
        if (field->first.empty())
            std::abort();
    }
    return 0;
}
