#pragma once
// VoidConverter: converts nothing of a document's content. The document it
// writes holds one string, the document's URI, so that a document of a
// kind no reader serves still reaches the index under its name. Only the
// input, stop and post-conversion steps of the pipeline run for it.

#include <ZorvoConverters/ZorvoBaseConverter.h>

#include <string>

namespace ZorvoConvertersNS {

class VoidConverter : public BaseConverter {
public:
    explicit VoidConverter(const std::string& temporaryPath);
    ~VoidConverter() override;

protected:
    // For the converters that write the void document until their reader
    // replaces them: their own type, file type and switches.
    VoidConverter(CONVERTER_TYPE_ENUM converterType, const std::u16string& fileType,
                  const std::string& temporaryPath, bool summaryStep, bool languageDetection, bool excerptStep,
                  bool shingleExtraction, bool inputDecompression, bool interruptibleInput,
                  bool postConversionStep);

    // A document titled with the URI holding the URI alone; the input is
    // never read.
    void vConvert(const ConvertParams& params) const override;
};

} // namespace ZorvoConvertersNS
