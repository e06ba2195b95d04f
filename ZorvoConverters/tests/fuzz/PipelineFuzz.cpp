// The conversion pipeline over arbitrary documents: a converter that passes
// its input on as UTF-16 text, with every switch on, small summary and
// shingle settings and sometimes a small output limit, so that detection,
// the summary step, the excerpt sentences and the shingles all run on
// whatever text arrives. The first byte chooses the settings; the rest is
// the document (bit 0x80 of the first byte: zlib-compressed by the target,
// so the inflating input is read too).

#include "../ConvertersTestConversion.h"
#include "../ConvertersTestDeflate.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ZorvoConverters::Testing;
    if (size == 0)
        return 0;
    const std::uint8_t settings = data[0];
    std::string document(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool compressed = (settings & 0x80) != 0;
    if (compressed)
        document = Deflated(document);

    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output, (settings & 0x40) != 0 ? 64 : 0);
    Conversion conversion(device, document);
    conversion.compressed = compressed;
    conversion.summarySize = 1 + (settings & 0x7);
    conversion.maxShingles = 1 + ((settings >> 3) & 0x7);
    conversion.stemming = static_cast<VorskLanguage::Language::StemmingType>(settings % 4);
    FunctionConverter converter([&](const BaseConverter::ConvertParams& params) {
        if ((settings & 0x20) != 0)
            params.Output.GetDocumentInfo()->Title(u"A title given by the document itself");
        PassThrough(params);
    });
    conversion.Run(converter);
    const ZorvoConvertersNS::DocumentInfo& info = *device.GetDocumentInfo();
    if (!info.LanguageHasBeenDetected() && (output.Size() != 0 || (settings & 0x20) != 0))
        std::abort();
    for (const auto& sentence : info.SummarySentences())
        if (sentence->Sentence().empty())
            std::abort();
    if (info.ShingleBag().Shingles().size() > conversion.maxShingles)
        std::abort();
    return 0;
}
