#pragma once
// ZIPConverter: a ZIP archive becomes the list of its members' names, and
// every member an attached document that the caller converts in its turn.
//
// The text is each member's name as stored, one a line, in the order the
// ZIP reader lists them (by UTF-16 code units; folders left out). Each
// member goes to the device as a Document whose URI is the archive's URI,
// "?" and the member's name, whose file name is that name, with the
// member's date and original size and no converter bound (its type is
// detected from its content later). Names are lower-cased for the URI and
// file name unless bit 8 of the options says the document is
// case-sensitive. Nested archives are not opened here: they are
// attachments like any other member.
//
// Each member is taken from the attachment allowance of the document
// information (AttachmentAllowance: the levels, attachments and inflated
// bytes the crawled document the archive belongs to may still attach)
// before anything of it is inflated, with its declared size. The first
// member that passes a bound, and every member after it, is listed but not
// attached, and the allowance records the bound; the document ends
// normally with the members before it attached. An archive at the deepest
// level allowed (no level left) attaches nothing. The ZIP reader's own cap
// is set to the bytes the allowance leaves, so no member inflates past it.
//
// A member's data is one complete zlib stream (level 1, memory level 8, 15
// window bits) of the member's bytes; an empty member has no data at all.
// Members are inflated and compressed again in 64 KiB steps straight into
// the attachment's disk-spilling buffer, so memory stays bounded whatever
// the archive holds.
//
// A compressed input (readable forward only) is first copied into a
// disk-spilling buffer of the temporary folder, since the archive's
// directory lies at its end. Progress is reported on the share of the
// members' total original size done, only after it advanced by more than
// 1 % since the last report. An empty input sends no event at all.
//
// Errors of the ZIP reader and the compressor become the framework's:
// an unsupported method UnsupportedVersionException, an encrypted member
// EncryptedDocumentException, everything else (damage, records that share
// their entries) CorruptedDocumentException, all without text; the document is then not
// ended. Other exceptions (the stop flag's, a full device's) pass
// unchanged.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoBaseConverter.h>

#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

class ZORVOCONVERTERS_EXPORT ZIPConverter : public BaseConverter {
public:
    // The options bit of a case-sensitive document: member names keep
    // their case in the attachments' URIs and file names.
    static constexpr std::uint32_t OPTION_CASE_SENSITIVE = 8;
    // The compressor's work buffers: the step in which members move.
    static constexpr std::uint32_t WORK_BUFFER_SIZE = 65536;
    // The disk-spilling copy of a compressed input.
    static constexpr std::uint32_t COPY_CHUNK_SIZE = 4096;
    static constexpr std::uint32_t COPY_MEMORY_LIMIT = 32768;
    // The least advance of the done share between two progress reports.
    static constexpr double PROGRESS_STEP = 0.01;

    explicit ZIPConverter(const std::string& temporaryPath);
    ~ZIPConverter() override;

protected:
    void vConvert(const ConvertParams& params) const override;
};

} // namespace ZorvoConvertersNS
