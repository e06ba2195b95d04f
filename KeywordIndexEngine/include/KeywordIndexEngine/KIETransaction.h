#pragma once
// The journal file of every store of a slice, of the container's URI store
// and of the slice transactions.
//
// A journal is a 12-byte header written raw (version 200403111, the body
// length, the resume point; u32 little-endian each) followed by its body:
// the bytes written through GetStream(), either as they are or, for a
// compressed journal, as one zlib stream (deflate level 1, memory level 8,
// window bits 15) of 64 KiB input blocks, each ended with a sync flush.
// From a single write of 64 KiB or more on (a large term list), the rest
// of the body is deflated in 256 KiB pieces on COMPRESSIONTHREADS worker
// threads, each piece with the 32 KiB before it as preset dictionary and
// ended with a sync flush: still one zlib stream, read the same way.
// The body length of a compressed journal is its uncompressed size; 0 for
// a plain one. The file grows ahead in chunks of 6164480 bytes (doubling
// from 64 KiB while less is set aside: CFileGrowT), reserved beyond its
// end, and is cut back to its logical size when closed.
//
// Calling order: Open(false), writes, Close; later Open(true), NeedResume
// and Resume, reads, optionally SaveStateForResume, Close; Clear when done.
// A Close after writing ends with the file written to the disk, so a
// journal closed by a pre-commit is durable before any later step relies
// on it. An object is used by one thread at a time.
//
// A journal that was abandoned without Close keeps the header written when
// it was opened (body length 0); reading one cut anywhere ends in
// BinaryStreamGetEOFException or, inside the compressed body,
// CompressionCorruptedStreamException.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskFile/VorskCFileBuffer.h>
#include <VorskFile/VorskCFileGrow.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tolvan {

namespace Detail {
class JournalDeflateBuffer;
class CountingICompressedBuffer;
} // namespace Detail

class KEYWORDINDEXENGINE_EXPORT KIETransaction {
public:
    static constexpr std::uint32_t VERSION = 200403111; // A7 E8 F1 0B on disk
    static constexpr std::uint32_t HEADER_SIZE = 12;
    static constexpr std::uint32_t GROW_INCREMENT = 6164480;
    static constexpr std::uint32_t COMPRESSION_BLOCK_SIZE = 65536;

    // Memory buffers between the streams and the file, in bytes, read when
    // a journal is built. 0 (the default) leaves a compressed journal
    // without one, its 64 KiB compression blocks being what batches the
    // file accesses, and gives a plain journal PLAIN_BUFFER_SIZE bytes, so
    // that its small records do not each cost a system call.
    static std::uint32_t TRANSACTIONREADBUFFERSIZE;
    static std::uint32_t TRANSACTIONWRITEBUFFERSIZE;
    static constexpr std::uint32_t PLAIN_BUFFER_SIZE = 65536;
    // The threads that deflate a large compressed body, read when a
    // journal is built (at most the processors there are); 0 deflates
    // every body on the writing thread.
    static unsigned COMPRESSIONTHREADS;

    // `fileName` is UTF-8. Touches no file.
    KIETransaction(const std::string& fileName, bool compressed);
    // Closes the file when open, without finishing a compressed body or
    // rewriting the header: an abandoned journal looks abandoned.
    ~KIETransaction();

    KIETransaction(const KIETransaction&) = delete;
    KIETransaction& operator=(const KIETransaction&) = delete;

    // Reading: opens the existing file (shared for reading) and reads the
    // header; a version other than 200403111 raises
    // KIEInvalidIndexVersionException (message 16, the value found and the
    // one required, in decimal) and leaves the file open in read mode. A
    // file shorter than the header raises BinaryStreamGetEOFException.
    // Writing: creates or empties the file (exclusive) and writes the
    // header 200403111, 0, 0. Either way the streams start at offset 12.
    void Open(bool forReading);
    // Writing: finishes the compressed body, rewrites the header with the
    // body length, closes the file (cut to its logical size, on disk).
    // Reading: leaves the file as it was, except that a saved resume point
    // is written into the header.
    void Close();

    // Records where reading stands (in memory; Close makes it durable):
    // the uncompressed bytes read from a compressed body, or the file
    // position of the next unread byte of a plain one. A position that does
    // not fit 32 bits is refused: nothing is recorded and false returned,
    // so that the next reading starts at the beginning.
    bool SaveStateForResume();
    bool NeedResume() const { return m_ResumePoint != 0; }
    // Continues reading at the recorded point and clears it in the header
    // on disk, so that a point is used once. Nothing happens without one.
    void Resume();

    // Closes the file when open, drops the buffers' memory, deletes the file.
    void Clear();
    // Drops the memory of the file buffers.
    void ClearMemory();
    // The file exists as a regular file.
    bool Exists() const;
    bool IsOpen() const { return m_File.IsOpen(); }
    bool IsCompressed() const { return m_Compressed; }
    const std::string& GetFileName() const { return m_FileName; }
    // The file's size as last recorded (the reserved size while it grows);
    // 0 when it does not exist.
    std::uint32_t GetDiskSpaceUsed() const;

    // The reading stream in read mode, else the writing stream.
    Vorsk::BinaryStream& GetStream();
    VorskFile::CFileGrowT<unsigned int>& GetTransactionFile() { return m_File; }

    // The header's body length (read mode: as read; write mode: 0 until
    // Close).
    std::uint32_t GetBodyLength() const { return m_BodyLength; }
    // Fraction of the body read so far, 0 to 1 (0 for a compressed body of
    // length 0).
    double GetBytesReadPct() const;
    // In read mode, the body bytes not yet read: of a compressed body as
    // its header's length tells, of a plain one up to the end of the file.
    // Readers check the counts and lengths they read against it before
    // they trust them.
    std::uint64_t GetBytesLeft() const;
    // Raises BinaryStreamGetEOFException when fewer than `bytes` are left.
    void CheckBytesLeft(std::uint64_t bytes) const;

private:
    void WriteHeader();
    void ResetReadState();

    std::string m_FileName;
    bool m_ReadMode = false;
    bool m_Compressed;
    VorskCompression::ZLib m_Decompressor;
    VorskFile::CFileGrowT<unsigned int> m_File;
    VorskFile::OCFileBufferT<unsigned int> m_OutputFileBuffer;
    std::unique_ptr<Detail::JournalDeflateBuffer> m_OutputCompressed;
    Vorsk::BinaryStream m_WriteStream;
    VorskFile::ICFileBufferT<unsigned int> m_InputFileBuffer;
    std::unique_ptr<Detail::CountingICompressedBuffer> m_InputCompressed;
    Vorsk::BinaryStream m_ReadStream;
    std::uint32_t m_BodyLength = 0;
    std::uint32_t m_ResumePoint = 0;
};

} // namespace Tolvan
