/*
 * Holds a document's descriptive fields together with its content, and carries both through a
 * binary stream. The content lives in a disk-backed buffer created with the document, and
 * producers and readers work on that same buffer. The two stream operators are a pair: the fields,
 * then the content's size, then that many bytes, so a change to one needs the same change in the
 * other.
 */
#include <ZorvoConverters/ZorvoDocument.h>

#include "ZorvoStreamItem.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>
#include <VorskFile/VorskDiskBuffer.h>

#include <utility>

namespace ZorvoConvertersNS {

Document::Document(const std::string& temporaryPath)
    : m_Data(std::make_unique<VorskFile::DiskBuffer>(temporaryPath, DATA_CHUNK_SIZE, DATA_MEMORY_LIMIT))
{
}

Document::Document(const std::u16string& uri, const std::u16string& fileName,
                   const Vorsk::DateTime& lastModificationDate, const std::string& temporaryPath)
    : m_URI(uri),
      m_FileName(fileName),
      m_LastModificationDate(lastModificationDate),
      m_Data(std::make_unique<VorskFile::DiskBuffer>(temporaryPath, DATA_CHUNK_SIZE, DATA_MEMORY_LIMIT))
{
}

Document::~Document() = default;

// A const document still hands out its buffer for writing, and reading from it moves a position
// that all users of the document share.
Vorsk::BinaryStreamBuf& Document::CmpDocumentData() const
{
    return *m_Data;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const Document& document)
{
    Vorsk::BinaryStreamBuf& data = document.CmpDocumentData();
    const std::uint32_t size = data.Size();
    stream << document.URI() << document.FileName() << document.LastModificationDate() << document.OriginalSize()
           << document.BoundConverter() << size;
    if (size != 0) {
        // From the start whatever the producer or an earlier writer read.
        data.SeekG(0);
        // The size is already on the stream, so a shorter copy would make the reader take whatever
        // follows for content.
        if (data.Copy(stream, size) != size)
            throw Vorsk::BinaryStreamGetEOFException();
    }
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, Document& document)
{
    Detail::ReadItem(stream, document.m_URI);
    Detail::ReadItem(stream, document.m_FileName);
    Detail::ReadItem(stream, document.m_LastModificationDate);
    Detail::ReadItem(stream, document.m_OriginalSize);
    Detail::ReadItem(stream, document.m_BoundConverter);
    std::uint32_t size = 0;
    stream >> size;
    // Cleared even when the new size is 0, so a document read into twice keeps nothing of its
    // earlier content.
    document.m_Data->Clear();
    // The buffer's copy moves bounded blocks as the bytes arrive, so the
    // size read reserves nothing; bytes that never come end the read.
    if (size != 0 && stream.GetBuffer().Copy(*document.m_Data, size) != size)
        throw Vorsk::BinaryStreamGetEOFException();
    return stream;
}

} // namespace ZorvoConvertersNS
