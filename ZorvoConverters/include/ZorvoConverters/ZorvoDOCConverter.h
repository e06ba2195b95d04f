#pragma once
// DOCConverter: Word 97-2003 documents, which are compound documents whose
// "WordDocument" stream starts with the file information block (FIB) and
// whose table stream ("0Table" or "1Table", as the FIB says) holds the
// piece table: the list of text runs ("pieces") that make up the document's
// character positions, each either Windows-1252 bytes or UTF-16LE units
// somewhere in the "WordDocument" stream.
//
// The text is every character position of the piece table, in order (the
// main text, then footnotes, headers, comments, endnotes and text boxes),
// sent between one document start (class "wordDocument") and its end as
// strings of at most MAX_STRING_UNITS UTF-16 units. Paragraph, line, page
// and section marks become line feeds, cell and row marks and tabs become
// tabs, the non-breaking hyphen a hyphen and the non-breaking space a
// blank; object anchors, the optional hyphen and the like are dropped, as
// are field instructions (their results are kept, nested fields included).
// No character attributes are set. The document's summary properties go
// into the device's document information (DocumentInfo::ExtractOLEFields).
//
// Failures, all before any output event: input that is no compound
// document, and Word 95 and older documents (FIB version below
// FIRST_SUPPORTED_NFIB) end with UnsupportedVersionException; encrypted or
// obfuscated ones with EncryptedDocumentException; a missing stream, a
// damaged FIB or a piece table outside its stream with
// CorruptedDocumentException. A piece that points outside the
// "WordDocument" stream is skipped, the rest of the text kept.
//
// Every count and offset read from the file is checked against the stream
// it points into before use. The two streams are copied into disk-spilling
// buffers, the piece table is held as the bytes the file gives it (so it is
// bounded by the table stream's size) and the text is decoded in blocks of
// READ_BLOCK_SIZE bytes. A compressed input (readable forward only) is
// copied into a disk-spilling buffer of the temporary folder first. The
// stop flag is read between blocks.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoBaseConverter.h>

#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

class ZORVOCONVERTERS_EXPORT DOCConverter : public BaseConverter {
public:
    // The first FIB version of Word 97.
    static constexpr std::uint16_t FIRST_SUPPORTED_NFIB = 0x00C1;
    // The longest string handed to the device: 512 KiB of UTF-16.
    static constexpr std::uint32_t MAX_STRING_UNITS = 256 * 1024;
    // Bytes of a piece decoded at once.
    static constexpr std::uint32_t READ_BLOCK_SIZE = 65536;
    // The disk-spilling copies (of a compressed input and of the two
    // streams): what each keeps in memory.
    static constexpr std::uint32_t COPY_CHUNK_SIZE = 65536;
    static constexpr std::uint32_t COPY_MEMORY_LIMIT = 1024 * 1024;

    explicit DOCConverter(const std::string& temporaryPath);
    ~DOCConverter() override;

protected:
    void vConvert(const ConvertParams& params) const override;
};

} // namespace ZorvoConvertersNS
