#pragma once
// The reader of ZIP archives: lists the archived files with their sizes and
// dates and extracts stored and deflated entries into a binary stream or
// into files below a directory.
//
// Supported: single-disk archives with 32-bit sizes and offsets (no ZIP64),
// the methods stored (0) and deflated (8), no encryption. The archive is any
// random-access buffer; it stays with its owner, who keeps it alive and
// unchanged while the extractor is used, since extraction reads it again.
//
// Names: "./" at the start is dropped (so "./a.txt" is "a.txt"); a name
// ending in "/" is a folder and is not listed; names are UTF-8 when the
// entry's flag 11 says so, code page 850 otherwise. Lookups are exact and
// case-sensitive; of two records with one name the later one counts.
//
// Everything extracted is checked: data is cut at the entry's declared size
// and must reach it, and its CRC-32 must match, else
// CompressionCorruptedStreamException (whatever was written stays in a
// stream; a file is removed). What an extractor may write in total, across
// its extractions from one attached archive, is capped (SetExtractionLimit;
// CompressionSizeLimitException before anything of an entry that would
// pass the cap is written), so no archive expands without bound. Offsets
// that point outside the archive make it corrupt when it is attached, and
// so do central directory records that share a local header or whose
// entries (local header to the end of the data) overlap: each record must
// stand for bytes of its own, or a few kilobytes could name the same
// gigabyte again and again.
//
// Extraction below a directory places an entry's file at the directory plus
// the entry's name, '/' and '\' both separating folders. It refuses (false)
// names that could land elsewhere or that no file can carry: absolute names,
// drive names ("c:..."), names with a ".." component or a NUL character,
// names of folders. It never follows a symbolic link, nor writes into
// anything but a regular file, below the directory: a link, a device or a
// folder standing where a file or a folder of the entry goes makes it
// refuse. ExtractAllFiles skips refused entries, and an entry whose file
// another entry of the same call wrote already ("a/b" and "a\b").

#include <VorskCompression/VorskCompressionExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCompression/VorskCompressionExceptions.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Vorsk {
class DateTime;
}

namespace VorskFile {
template <class C>
class PathT;
}

namespace VorskCompression {

// Extracting an entry would pass the extractor's cap on the bytes it writes.
VORSK_DECLARE_EXCEPTION(CompressionSizeLimitException, CompressionException);

class VORSKCOMPRESSION_EXPORT ZipExtractor {
public:
    // What one extractor writes at most from one archive, unless set.
    static constexpr std::uint64_t DEFAULT_EXTRACTION_LIMIT = std::uint64_t(1) << 30;

    // No archive, no entries.
    ZipExtractor();
    // SetZipBuffer(archive).
    explicit ZipExtractor(Vorsk::BinaryStreamBuf& archive);
    ~ZipExtractor();

    ZipExtractor(const ZipExtractor&) = delete;
    ZipExtractor& operator=(const ZipExtractor&) = delete;

    // Drops the previous archive's entries and reads this one's. An archive
    // without entries opens as empty. Throws
    // CompressionCorruptedStreamException when no end record lies in the
    // last 65559 bytes, when a record is cut short or lacks its signature,
    // when an entry's data lies outside the archive, or when two records'
    // entries overlap;
    // CompressionFileEncryptedException for an encrypted entry. After a
    // failure the extractor holds no archive.
    void SetZipBuffer(Vorsk::BinaryStreamBuf& archive);

    // The names of the files, in order of their UTF-16 code units; replaces
    // the vector's content.
    void ListFiles(std::vector<std::u16string>& names) const;
    // The uncompressed size; 0 for a name not in the archive.
    std::uint32_t GetOriginalFileSize(const std::u16string& name) const;
    // The modification time as local time of this machine (MS-DOS fields,
    // out-of-range fields clamped); the value 0 for a name not in the
    // archive. A time that cannot be represented throws
    // Vorsk::DateTimeInvalidException.
    Vorsk::DateTime GetFileLastModDate(const std::u16string& name) const;

    // Writes the entry's bytes into the stream's buffer at its write
    // position; false when the name is not in the archive. Throws
    // CompressionNotSupportedCompressionMethodException for a method other
    // than stored or deflated, CompressionCorruptedStreamException for data
    // that fails to decode or does not match the entry's size and CRC-32.
    bool ExtractFile(const std::u16string& name, Vorsk::BinaryStream& stream) const;
    // Writes the entry into its file below `directory`, which is created
    // when missing, as are the entry's folders; an existing file is
    // replaced. False when the name is not in the archive or is refused.
    // Besides the stream form's errors, system failures throw the file
    // library's exceptions (FileCannotCreateException for a folder,
    // FileCannotOpenException for the file, WriteErrorException for its
    // data).
    bool ExtractFile(const std::u16string& name, const VorskFile::PathT<char16_t>& directory) const;
    // Every entry, in name order, as ExtractFile does.
    void ExtractAllFiles(const VorskFile::PathT<char16_t>& directory) const;

    // The sum of the uncompressed sizes of all central directory records
    // read (folders and replaced records included), modulo 2^32.
    std::uint32_t TotalOriginalFilesSize() const { return m_TotalOriginalSize; }

    // The cap on the bytes written by extractions from the attached
    // archive, and what they wrote so far (SetZipBuffer starts it at 0).
    void SetExtractionLimit(std::uint64_t bytes) { m_ExtractionLimit = bytes; }
    std::uint64_t GetExtractionLimit() const { return m_ExtractionLimit; }
    std::uint64_t GetExtractedSize() const { return m_ExtractedSize; }

private:
    struct Entry;
    using EntryMap = std::map<std::u16string, Vorsk::SmartPtr<Entry>>;

    void ReadArchiveInfo();
    // The position of the end of central directory record.
    std::uint32_t GetEndOfDirCentralHeaderPosition() const;
    // Reads the records into the entries, and every record (folders and
    // replaced records too) into `records`.
    void ReadCentralDirectory(std::uint32_t offset, std::uint16_t count, std::vector<Vorsk::SmartPtr<Entry>>& records);
    const Entry* Find(const std::u16string& name) const;
    // Throws CompressionSizeLimitException when the entry would pass the cap.
    void Reserve(const Entry& entry) const;
    // Decodes the entry into `target`, checking size and CRC-32.
    void Extract(const Entry& entry, Vorsk::BinaryStreamBuf& target) const;
    // False when the entry is refused.
    bool ExtractBelow(const Entry& entry, const std::string& directory, const std::vector<std::string>& components) const;

    std::uint32_t m_EndRecordPosition = 0;
    std::uint16_t m_EntryCount = 0;
    std::uint32_t m_CentralDirectoryOffset = 0;
    EntryMap m_Entries;
    Vorsk::BinaryStreamBuf* m_Archive = nullptr;
    std::uint32_t m_TotalOriginalSize = 0;
    std::uint64_t m_ExtractionLimit = DEFAULT_EXTRACTION_LIMIT;
    mutable std::uint64_t m_ExtractedSize = 0;
};

} // namespace VorskCompression
