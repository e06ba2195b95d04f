// The two stream forms of a document: the whole document, and what the
// conversion sends back.

#include <Tolvan/Document.h>

#include "TolvanStreamedSize.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>

#include <limits>

namespace Tolvan {

namespace {

// A buffer as its size and all its bytes; the read position ends at the
// end. A target that takes fewer bytes throws BinaryStreamPutEOFException.
void WriteDocumentBuffer(Vorsk::BinaryStream& stream, Vorsk::BinaryStreamBuf& buffer)
{
    const std::uint32_t size = buffer.Size();
    stream << size;
    if (size == 0)
        return;
    buffer.SeekG(0);
    if (buffer.Copy(stream, size) != size)
        throw Vorsk::BinaryStreamPutEOFException();
}

// Replaces the buffer's content with the next `count` bytes of the stream,
// read in pieces; data that ends before them throws
// BinaryStreamGetEOFException.
void ReadDocumentBuffer(Vorsk::BinaryStream& stream, Vorsk::BinaryStreamBuf& buffer)
{
    std::uint32_t count;
    stream >> count;
    buffer.Clear();
    if (count != 0 && stream.GetBuffer().Copy(buffer, count) != count)
        throw Vorsk::BinaryStreamGetEOFException();
    buffer.ClearEnd();
}

void WriteDocumentFields(Vorsk::BinaryStream& stream, const CustomFieldSet& fields)
{
    stream << static_cast<std::uint32_t>(fields.size());
    for (const CustomField& field : fields)
        stream << field;
}

// Inserts the fields as they arrive; a name equal (NoCase) to one already
// read is dropped.
void ReadDocumentFields(Vorsk::BinaryStream& stream, CustomFieldSet& fields)
{
    fields.clear();
    std::uint32_t count;
    stream >> count;
    CustomField field;
    auto hint = fields.end();
    for (std::uint32_t i = 0; i < count; ++i) {
        stream >> field;
        hint = std::next(fields.insert(hint, field));
    }
}

} // namespace

std::uint64_t Document::StreamedSize64() const
{
    using Detail::StreamedSize;
    // The dates, numbers, flags, the settings' fixed part and the field
    // count.
    constexpr std::uint64_t FIXED = 64;
    std::uint64_t size = FIXED + StreamedSize(m_URI) + StreamedSize(m_URICaption) + StreamedSize(m_PrintableURI) +
                         StreamedSize(m_ClickableURI) + StreamedSize(m_Title) + StreamedSize(m_ETag) +
                         m_ExtensionSettings.CustomConverterScript().GetStreamedSize();
    for (const CustomField& field : m_CustomFields)
        size += field.StreamedSize();
    size += m_DocumentSecurity.GetStreamedSize();
    size += 4;
    for (const std::u16string& link : m_ForwardLinks)
        size += StreamedSize(link);
    size += StreamedSize(m_OriginalURI);
    size += 16;
    for (const VorskFile::DiskBuffer* buffer : {&m_AttachmentBuffer, &m_PreProcessedData, &m_DocumentData, &m_DataToStore})
        size += buffer->Size();
    return size;
}

std::uint32_t Document::StreamedSize() const
{
    const std::uint64_t size = StreamedSize64();
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw Vorsk::BinaryStreamPutEOFException();
    return static_cast<std::uint32_t>(size);
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const Document& document)
{
    // A form that 32 bits cannot measure is refused before any byte.
    document.StreamedSize();
    stream << document.m_URI << document.m_URICaption << document.m_PrintableURI << document.m_ClickableURI
           << document.m_Title << document.m_ETag << document.m_ModifiedDate << document.m_IndexModifiedDate
           << document.m_RetrievedDate << document.m_Charset << document.m_CollectionID << document.m_SourceID
           << document.m_PhysicalIndexID << document.m_OriginalSize << document.m_State << document.m_Flags
           << document.m_StemmingType << document.m_CRC << document.m_DeleteCount << document.m_Depth
           << document.m_ExtensionSettings;
    WriteDocumentFields(stream, document.m_CustomFields);
    stream << document.m_DocumentSecurity;
    stream << static_cast<std::uint32_t>(document.m_ForwardLinks.size());
    for (const std::u16string& link : document.m_ForwardLinks)
        stream << link;
    stream << document.m_OriginalURI;
    WriteDocumentBuffer(stream, document.m_AttachmentBuffer);
    WriteDocumentBuffer(stream, document.m_PreProcessedData);
    WriteDocumentBuffer(stream, document.m_DocumentData);
    WriteDocumentBuffer(stream, document.m_DataToStore);
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, Document& document)
{
    stream >> document.m_URI >> document.m_URICaption >> document.m_PrintableURI >> document.m_ClickableURI >>
        document.m_Title >> document.m_ETag;
    Vorsk::DateTime modified;
    Vorsk::DateTime indexModified;
    Vorsk::DateTime retrieved;
    stream >> modified >> indexModified >> retrieved;
    document.m_ModifiedDate = modified;
    document.m_IndexModifiedDate = indexModified;
    document.m_RetrievedDate = retrieved;
    stream >> document.m_Charset >> document.m_CollectionID >> document.m_SourceID >> document.m_PhysicalIndexID >>
        document.m_OriginalSize >> document.m_State >> document.m_Flags >> document.m_StemmingType >>
        document.m_CRC >> document.m_DeleteCount >> document.m_Depth >> document.m_ExtensionSettings;
    ReadDocumentFields(stream, document.m_CustomFields);
    stream >> document.m_DocumentSecurity;
    // Links grow as they arrive: a claimed count allocates nothing.
    std::uint32_t links;
    stream >> links;
    document.m_ForwardLinks.clear();
    for (std::uint32_t i = 0; i < links; ++i) {
        std::u16string link;
        stream >> link;
        document.m_ForwardLinks.push_back(std::move(link));
    }
    stream >> document.m_OriginalURI;
    for (VorskFile::DiskBuffer* buffer :
         {&document.m_AttachmentBuffer, &document.m_PreProcessedData, &document.m_DocumentData, &document.m_DataToStore})
        buffer->Clear();
    ReadDocumentBuffer(stream, document.m_AttachmentBuffer);
    ReadDocumentBuffer(stream, document.m_PreProcessedData);
    ReadDocumentBuffer(stream, document.m_DocumentData);
    ReadDocumentBuffer(stream, document.m_DataToStore);
    return stream;
}

void Document::StreamInConvertedDocument(Vorsk::BinaryStream& stream) const
{
    stream << m_State << m_Flags << m_Title << m_ClickableURI << m_ModifiedDate;
    WriteDocumentBuffer(stream, m_AttachmentBuffer);
    WriteDocumentBuffer(stream, m_PreProcessedData);
    WriteDocumentBuffer(stream, m_DataToStore);
    WriteDocumentFields(stream, m_CustomFields);
}

void Document::StreamOutConvertedDocument(Vorsk::BinaryStream& stream)
{
    Vorsk::DateTime modified;
    stream >> m_State >> m_Flags >> m_Title >> m_ClickableURI >> modified;
    m_ModifiedDate = modified;
    ReadDocumentBuffer(stream, m_AttachmentBuffer);
    ReadDocumentBuffer(stream, m_PreProcessedData);
    ReadDocumentBuffer(stream, m_DataToStore);
    ReadDocumentFields(stream, m_CustomFields);
}

} // namespace Tolvan
