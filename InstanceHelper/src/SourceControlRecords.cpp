#include <InstanceHelper/SourceControlRecords.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskString.h>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace Tolvan {

BaseRequestRefresh::~BaseRequestRefresh() = default;

SourceKey BaseRequestRefresh::GetSourceKey() const
{
    // Parts 3, 5 and 7 of the non-empty parts.
    std::uint16_t ids[3] = {};
    std::size_t part = 0, found = 0;
    std::size_t start = 0;
    while (start < m_SourceID.size() && found < 3) {
        std::size_t end = m_SourceID.find(u'/', start);
        if (end == std::u16string::npos)
            end = m_SourceID.size();
        if (end > start) {
            ++part;
            if (part == 3 || part == 5 || part == 7)
                ids[found++] =
                    static_cast<std::uint16_t>(Vorsk::StringToInt(m_SourceID.data() + start, end - start, 10));
        }
        start = end + 1;
    }
    if (found < 3)
        return SourceKey();
    return SourceKey(ids[0], ids[1], ids[2]);
}

ResultGetSourceInfo::ResultGetSourceInfo() : m_SourceInfo(CHUNK_SIZE) {}
ResultGetSourceInfo::~ResultGetSourceInfo() = default;
ResultValidateURI::~ResultValidateURI() = default;

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const BaseRequestRefresh& record)
{
    return stream << record.SourceID();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, BaseRequestRefresh& record)
{
    std::u16string id;
    stream >> id;
    record.SourceID(id);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestRefreshSource& record)
{
    return stream << static_cast<const BaseRequestRefresh&>(record) << record.ForceRefresh();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestRefreshSource& record)
{
    bool force = false;
    stream >> static_cast<BaseRequestRefresh&>(record) >> force;
    record.ForceRefresh(force);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestRefreshURI& record)
{
    return stream << static_cast<const BaseRequestRefresh&>(record) << record.URI() << record.Recursive()
                  << record.ForceRefresh() << record.Commit();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestRefreshURI& record)
{
    std::u16string uri;
    bool recursive = false, force = false, commit = false;
    stream >> static_cast<BaseRequestRefresh&>(record) >> uri >> recursive >> force >> commit;
    record.URI(uri);
    record.Recursive(recursive);
    record.ForceRefresh(force);
    record.Commit(commit);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestDeleteURI& record)
{
    return stream << static_cast<const BaseRequestRefresh&>(record) << record.URI() << record.Recursive()
                  << record.Commit();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestDeleteURI& record)
{
    std::u16string uri;
    bool recursive = false, commit = false;
    stream >> static_cast<BaseRequestRefresh&>(record) >> uri >> recursive >> commit;
    record.URI(uri);
    record.Recursive(recursive);
    record.Commit(commit);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestEnableLiveIndexing& record)
{
    return stream << static_cast<const BaseRequestRefresh&>(record) << record.Enable();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestEnableLiveIndexing& record)
{
    bool enable = false;
    stream >> static_cast<BaseRequestRefresh&>(record) >> enable;
    record.Enable(enable);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestUpdateURIInitialValue& record)
{
    return stream << record.URI() << record.InitialValue();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestUpdateURIInitialValue& record)
{
    std::u16string uri;
    float value = 0;
    stream >> uri >> value;
    record.URI(uri);
    record.InitialValue(value);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestValidateURI& record)
{
    return stream << record.URI() << record.ValidateURI();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestValidateURI& record)
{
    std::u16string uri;
    bool validate = false;
    stream >> uri >> validate;
    record.URI(uri);
    record.ValidateURI(validate);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestRefreshCustomConverter& record)
{
    return stream << record.Name();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestRefreshCustomConverter& record)
{
    std::u16string name;
    stream >> name;
    record.Name(name);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultGetSourceInfo& record)
{
    stream << static_cast<const ResultDefaultCommand&>(record);
    if (!record.GetResultError().Error()) {
        VorskFile::MemoryBuffer& info = record.m_SourceInfo;
        info.SeekG(0);
        if (info.Copy(stream, info.Size()) != info.Size())
            throw Vorsk::BinaryStreamPutEOFException();
    }
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultGetSourceInfo& record)
{
    stream >> static_cast<ResultDefaultCommand&>(record);
    record.m_SourceInfo.Clear();
    if (!record.GetResultError().Error())
        stream.GetBuffer().Copy(record.m_SourceInfo, std::numeric_limits<std::uint32_t>::max());
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultValidateURI& record)
{
    stream << static_cast<const ResultDefaultCommand&>(record);
    if (!record.GetResultError().Error())
        stream << record.IsFile() << record.IsValid() << record.OriginalURI();
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultValidateURI& record)
{
    stream >> static_cast<ResultDefaultCommand&>(record);
    if (!record.GetResultError().Error())
        stream >> record.m_IsFile >> record.m_IsValid >> record.m_OriginalURI;
    return stream;
}

} // namespace Tolvan
