#pragma once
// The document a spreadsheet or presentation fuzz target converts: an
// input that starts with the compound-document signature is taken as it
// stands (the storage reader and the converter both see the mutations);
// any other input becomes the named stream of a fresh compound document,
// so the mutations reach the records. Inputs too large for the tests'
// writer give an empty document. The conversion's outcome is checked the
// same way for both.

#include "../ConvertersTestConversion.h"
#include "../XlsPptTestDevice.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>

#include "../../../VorskFile/tests/OLETestSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace ZorvoConverters::Fuzzing {

inline std::string XlsPptFuzzDocument(const std::uint8_t* data, std::size_t size, const std::u16string& stream)
{
    static const std::string SIGNATURE("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.compare(0, SIGNATURE.size(), SIGNATURE) == 0)
        return bytes;
    if (size > 48 * 1024)
        return std::string();
    VorskFile::Testing::CompoundDocumentWriter writer;
    writer.AddStream(stream, bytes);
    return writer.Build();
}

// Converts `document` onto `device`: false when one of the framework's
// exceptions ended the conversion (which must have sent no output), true
// when it ended with a closed document.
inline bool XlsPptFuzzConvert(const ZorvoConvertersNS::BaseConverter& converter, const std::string& document,
                              const std::u16string& uri, Testing::StructureDevice& device)
{
    Testing::Conversion conversion(device, document);
    conversion.uri = uri;
    try {
        conversion.Run(converter);
    } catch (const ZorvoConvertersNS::FatalException&) {
        if (device.started)
            std::abort();
        return false;
    }
    if (!device.started || !device.ended)
        std::abort();
    return true;
}

} // namespace ZorvoConverters::Fuzzing
