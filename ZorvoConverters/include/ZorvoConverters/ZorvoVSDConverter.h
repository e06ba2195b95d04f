#pragma once
// VSDConverter: Visio drawings, which are compound documents. The drawing's
// pages and shapes are not read: the converter copies the document's
// summary properties into the device's document information
// (DocumentInfo::ExtractOLEFields) and writes the document's URI as its
// only text.
//
// The document is opened before any output event, so a failure leaves the
// device without a document start: input that is no compound document
// (shorter than 512 bytes, or without the signature) ends with
// UnsupportedVersionException, a damaged one with
// CorruptedDocumentException, both without text. The log entry's progress
// reads 0.5 once the document is open. The stop flag is read before the
// properties are copied and again before the text is written; a raised
// flag leaves both out and sends no document start. A compressed input
// (readable forward only) is copied into a disk-spilling buffer of the
// temporary folder first, so a large drawing does not sit in memory.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoBaseConverter.h>

#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

class ZORVOCONVERTERS_EXPORT VSDConverter : public BaseConverter {
public:
    // The disk-spilling copy of a compressed input: what it keeps in memory.
    static constexpr std::uint32_t COPY_CHUNK_SIZE = 65536;
    static constexpr std::uint32_t COPY_MEMORY_LIMIT = 1024 * 1024;

    explicit VSDConverter(const std::string& temporaryPath);
    ~VSDConverter() override;

protected:
    void vConvert(const ConvertParams& params) const override;
};

} // namespace ZorvoConvertersNS
