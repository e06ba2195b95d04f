// The record converter through the pipeline over arbitrary bytes: a
// record stream, cut or not, or anything else. Only a cut record may fail
// (as a corrupted document); whatever converts writes at most the one body
// string, and a document without the record marker converts empty.

#include "../ConvertersTestConversion.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoRecordConverter.h>

#include <VorskXML/VorskXMLRecord.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ZorvoConverters::Testing;
    static const ZorvoConvertersNS::RecordConverter converter("");
    const std::string document(reinterpret_cast<const char*>(data), size);
    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output);
    Conversion conversion(device, document);
    conversion.uri = u"file:///fuzz/d.xml?d/r";
    const bool marked = size >= VorskXML::Record::MARKER_LENGTH &&
                        (std::memcmp(data, VorskXML::Record::MARKER_1_01, VorskXML::Record::MARKER_LENGTH) == 0 ||
                         std::memcmp(data, VorskXML::Record::MARKER_1_00, VorskXML::Record::MARKER_LENGTH) == 0);
    try {
        conversion.Run(converter);
    } catch (const ZorvoConvertersNS::CorruptedDocumentException&) {
        if (!marked)
            std::abort();
        return 0;
    }
    if (device.strings.size() > 1 || (device.strings.size() == 1 && device.strings[0].empty()))
        std::abort();
    if (!marked && (!device.strings.empty() || !device.GetDocumentInfo()->Title().empty() ||
                    device.GetDocumentInfo()->URI() != conversion.uri))
        std::abort();
    return 0;
}
