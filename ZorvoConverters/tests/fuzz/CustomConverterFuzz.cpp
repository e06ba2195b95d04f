// The custom converter over arbitrary bytes, with a fixed script that
// copies the document to the intermediate document: the detection and the
// converter it picks see arbitrary data. The first byte says whether the
// rest is handed over deflated (the script then reads the inflated copy). Conversion failures are the
// library's exceptions; anything else escapes and is a finding.

#include "../ConvertersTestConversion.h"
#include "../ConvertersTestDeflate.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>

#include <Platform/Utf8.h>

#include "VorskScratchDirectory.h"

#include <cstdlib>
#include <string>

namespace {

// A private folder for the script, the spilled buffers and the script
// host's locks, made once per process and removed when it exits (made
// before the factory, it outlives it).
const std::string& Folder()
{
    static const Vorsk::Testing::ScratchDirectory folder;
    static const bool prepared = [] {
        setenv("KYTO_RUNTIME_DIR", folder.Path().c_str(), 1);
        folder.Create("copy.js", "var input = PreConversion.InputData;\n"
                                 "PreConversion.OutputData.PutBytes(new VBArray(input.GetBytes(input.GetSize()))"
                                 ".toArray());\n");
        return true;
    }();
    static_cast<void>(prepared);
    return folder.Path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ZorvoConverters::Testing;
    if (size == 0)
        return 0;
    static const Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory> factory(
        new ZorvoConvertersNS::ConvertersFactory(Folder(), nullptr));
    static const Vorsk::SmartPtrToConst<BaseConverter> converter = factory->CreateConverter(
        VorskCOM::ScriptFile(Platform::WidenUtf8(Folder() + "/copy.js"), u"JScript"), VorskCOM::ScriptFile());
    const std::string document(reinterpret_cast<const char*>(data) + 1, size - 1);
    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output, 4096);
    const bool compressed = (data[0] & 1) != 0;
    Conversion conversion(device, compressed ? Deflated(document) : document);
    conversion.compressed = compressed;
    conversion.uri = u"file:///fuzz/document.bin";
    try {
        conversion.Run(*converter);
    } catch (const ZorvoConvertersNS::Exception&) {
        return 0;
    }
    if (device.GetDocumentInfo()->FileType() != u"bin")
        std::abort();
    return 0;
}
