#pragma once
// RTFConverter: Rich Text Format documents, read in one pass by a reader of
// the library's own.
//
// The visible text goes to the device as flowing strings whose attribute
// bits say bold (1), italic (2) and underline (4); the device receives no
// paragraph, table or font events: paragraph and line ends, table rows and
// page breaks become line feeds, table cells and tabs become tab characters
// inside the text. The carriage returns and line feeds of the source never
// reach the text, and hidden, deleted and struck text is dropped with the
// line feeds emitted inside it. The result text of a HYPERLINK field carries
// the field's target as its link. The information group (title, author,
// subject, dates, counts...) and the user properties (typed: integer, real,
// date, boolean, text) fill the device's document information.
//
// The document's bytes are read in code page 1252 unless the header names
// `mac` (10000), `pc` (437), `pca` (850) or, with `ansicpg`, a Windows code
// page (874, 1250 to 1258, and the double-byte 932, 936, 949, 950, 1361);
// text in a font whose font-table entry declares a character set
// (`\fcharsetN`: 204 Cyrillic, 161 Greek, 238 Central European, 128
// Shift-JIS, 134 GBK, 136 Big5, 129 Hangul, ...) or a code page (`\cpgN`) is
// read in that code page instead. In a double-byte code page a lead byte and
// its trail byte, either written as a "\'" symbol, make one character.
// `\uN` characters are UTF-16 code units whatever the code page. A field's
// instruction is never text: a HYPERLINK instruction gives the link of the
// field's result (its address, and "#" and the place a `\l` switch names).
// An optional hyphen (`\-`) is nothing; a non-breaking one (`\_`) is "-".
//
// Failures: input without "{", a first control word other than exactly
// "rtf", data that ends inside a group, a group nested deeper than
// MAX_GROUP_DEPTH, and a `bin` count that is negative or runs past the data
// throw CorruptedDocumentException; the device has then received no
// EndDocument. The stop flag is tested at every group and control word,
// skipped groups included (StopException). Bytes after the brace that
// closes the document group are not read.
//
// Memory stays bounded whatever the input: a run of text between two
// control words is sent in strings of at most MAX_RUN_SIZE bytes of source,
// and the value of an information field or property, and a property's name,
// stop growing at MAX_INFO_VALUE_SIZE characters.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoBaseConverter.h>

#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

class ZORVOCONVERTERS_EXPORT RTFConverter : public BaseConverter {
public:
    // Deepest nesting of brace groups; one more level is a corrupted document.
    static constexpr std::uint32_t MAX_GROUP_DEPTH = 1000;
    // Longest run of source bytes sent as one string.
    static constexpr std::uint32_t MAX_RUN_SIZE = 512 * 1024;
    // Longest value of an information field or property, in UTF-16 units
    // (a property name: in UTF-8 bytes).
    static constexpr std::uint32_t MAX_INFO_VALUE_SIZE = 64 * 1024;

    explicit RTFConverter(const std::string& temporaryPath);
    ~RTFConverter() override;

protected:
    void vConvert(const ConvertParams& params) const override;
};

} // namespace ZorvoConvertersNS
