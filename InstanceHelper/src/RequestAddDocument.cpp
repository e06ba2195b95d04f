#include <InstanceHelper/RequestAddDocument.h>

#include <VorskBase/VorskBinaryStream.h>

#include <string>

VORSK_DEFINE_EXCEPTION(Tolvan::RequestAddDocument::DataTooLargeException)

namespace Tolvan {

RequestAddDocument::RequestAddDocument() : m_Data(std::string(), CHUNK_SIZE, MEMORY_LIMIT) {}

RequestAddDocument::~RequestAddDocument() = default;

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestAddDocument& request)
{
    stream << static_cast<const BaseRequestRefresh&>(request) << request.m_URI << request.m_ContentType
           << request.m_ModifiedDate.UTCTime() << request.m_Depth << request.m_OriginalSize << request.m_Recursive
           << request.m_ForceAdd << request.m_Commit;
    VorskFile::DiskBuffer& data = request.m_Data;
    data.SeekG(0);
    if (data.Copy(stream, data.Size()) != data.Size())
        throw Vorsk::BinaryStreamPutEOFException();
    return stream;
}

void RequestAddDocument::ReadFields(Vorsk::BinaryStream& stream)
{
    std::int32_t modified = 0;
    stream >> static_cast<BaseRequestRefresh&>(*this) >> m_URI >> m_ContentType >> modified >> m_Depth >>
        m_OriginalSize >> m_Recursive >> m_ForceAdd >> m_Commit;
    m_ModifiedDate = Vorsk::DateTime(modified);
}

void RequestAddDocument::ReadData(Vorsk::BinaryStream& stream)
{
    // Up to the limit into the buffer, then one byte more to memory only:
    // when it arrives the document is too large.
    m_Data.Clear();
    Vorsk::BinaryStreamBuf& source = stream.GetBuffer();
    if (source.Copy(m_Data, m_DataLimit) == m_DataLimit) {
        std::uint8_t probe = 0;
        if (source.Get(&probe, 1) == 1) {
            m_Data.Clear();
            const std::string limit = std::to_string(m_DataLimit);
            throw DataTooLargeException(u"The document is larger than the limit of " +
                                        std::u16string(limit.begin(), limit.end()) + u" bytes.");
        }
    }
    m_Data.SeekG(0);
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestAddDocument& request)
{
    request.ReadFields(stream);
    request.ReadData(stream);
    return stream;
}

} // namespace Tolvan
