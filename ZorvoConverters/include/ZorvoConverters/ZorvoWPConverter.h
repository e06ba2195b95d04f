#pragma once
// WPConverter: WordPerfect 5.x and 6.x documents (converter type 11, file
// type "wp").
//
// A document starts with a 16-byte header, little-endian: signature
// FF 57 50 43, document area offset (u32), product type (1), file type
// (10), major version (0: the 5.x layout, any other: 6.x), minor version,
// encryption key (u16, 0 when not encrypted) and, for 6.x, the offset of
// the index header (u16, 0: right after the file header). The prefix index
// that follows (WPIndexArea) lists the packets; the document summary
// packet fills the document information (WPDocumentSummary), and the
// document area's text goes to the device through the version's text
// parser (WPTextParser). For 6.x documents the text of every general text
// packet (type 8) follows, each after a space, in index order.
//
// The conversion is one document, its strings in the font the parsers
// define; the HTML output takes the style class "wordPerfectDocument".
// A compressed input is first copied into a disk-spilling buffer, as the
// index needs seeks.
//
// Failures, after StartDocument and without EndDocument: a wrong signature,
// a damaged index and a document area offset at or past the end of the
// input throw CorruptedDocumentException; a product or file type that is
// not a WordPerfect document UnsupportedVersionException; an encrypted
// document EncryptedDocumentException (checked in that order). A short
// header and read errors of the index or of a 6.x summary throw the
// buffer's own exceptions. Read errors and damage inside the document area
// or a general text packet end the text quietly: the text sent stays, the
// remaining packets are skipped, and the document still ends.

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersExport.h>

#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

class ZORVOCONVERTERS_EXPORT WPConverter : public BaseConverter {
public:
    static constexpr std::uint32_t HEADER_SIZE = 16;
    static constexpr std::uint32_t SIGNATURE = 0x435057FF;
    static constexpr std::uint8_t PRODUCT_TYPE = 1;
    static constexpr std::uint8_t FILE_TYPE = 10;

    // `temporaryPath`: the folder of temporary files (UTF-8).
    explicit WPConverter(const std::string& temporaryPath);
    ~WPConverter() override;

protected:
    void vConvert(const ConvertParams& params) const override;
};

} // namespace ZorvoConvertersNS
