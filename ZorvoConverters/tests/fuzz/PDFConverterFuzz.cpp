// The PDF converter through the pipeline over arbitrary bytes. A document
// converts or ends in one of the converter's three fatal classes; every
// string it writes is a non-empty positioned line inside a page.

#include "../ConvertersTestConversion.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoPDFConverter.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Checks each string as it arrives.
class CheckingDevice : public ZorvoConverters::Testing::RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;

    void StartPage(const StartPageParams& params) override
    {
        if (inPage)
            std::abort();
        inPage = true;
        RecordingDevice::StartPage(params);
    }
    void EndPage() override
    {
        if (!inPage)
            std::abort();
        inPage = false;
        RecordingDevice::EndPage();
    }

    bool inPage = false;

protected:
    void vWriteString(const ZorvoConvertersNS::ConverterString& text, const std::u16string& link) override
    {
        if (!inPage || text.String().empty() || !text.HasPosition() || !std::isfinite(text.X()) ||
            !std::isfinite(text.FontSize()))
            std::abort();
        RecordingDevice::vWriteString(text, link);
    }
};

} // namespace

// Fontconfig, which poppler asks for substitutes of fonts a document does
// not embed, keeps what its first lookup builds for the process's life.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ZorvoConverters::Testing;
    static const ZorvoConvertersNS::PDFConverter converter("");
    const std::string document(reinterpret_cast<const char*>(data), size);
    Vorsk::ByteStreamBuf output;
    CheckingDevice device(output);
    Conversion conversion(device, document);
    try {
        conversion.Run(converter);
    } catch (const ZorvoConvertersNS::CorruptedDocumentException&) {
        return 0;
    } catch (const ZorvoConvertersNS::EncryptedDocumentException&) {
        return 0;
    } catch (const ZorvoConvertersNS::CopyProtectedDocumentException&) {
        return 0;
    }
    if (device.inPage)
        std::abort();
    return 0;
}
