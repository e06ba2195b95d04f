#include <ZorvoConverters/ZorvoVoidConverter.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

namespace ZorvoConvertersNS {

VoidConverter::VoidConverter(const std::string& temporaryPath)
    : VoidConverter(CONVERTER_TYPE_VOID, std::u16string(), temporaryPath, false, false, false, false, true, true,
                    true)
{
}

VoidConverter::VoidConverter(CONVERTER_TYPE_ENUM converterType, const std::u16string& fileType,
                             const std::string& temporaryPath, bool summaryStep, bool languageDetection,
                             bool excerptStep, bool shingleExtraction, bool inputDecompression,
                             bool interruptibleInput, bool postConversionStep)
    : BaseConverter(converterType, fileType, temporaryPath, summaryStep, languageDetection, excerptStep,
                    shingleExtraction, inputDecompression, interruptibleInput, postConversionStep)
{
}

VoidConverter::~VoidConverter() = default;

void VoidConverter::vConvert(const ConvertParams& params) const
{
    OutputDevice::StartDocumentParams start{params.URI};
    params.Output.StartDocument(start);
    ConverterString uri(params.URI);
    params.Output.WriteString(uri);
    params.Output.EndDocument();
}

} // namespace ZorvoConvertersNS
