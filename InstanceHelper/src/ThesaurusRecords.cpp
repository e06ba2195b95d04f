#include <InstanceHelper/ThesaurusRecords.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

ResultLoadThesaurus::~ResultLoadThesaurus() = default;

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestLoadThesaurus& request)
{
    return stream << request.PhysicalIndexID();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestLoadThesaurus& request)
{
    std::uint16_t physical = 0;
    stream >> physical;
    request.PhysicalIndexID(physical);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestSaveThesaurus& request)
{
    return stream << static_cast<const RequestLoadThesaurus&>(request) << request.ThesaurusAsXML();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestSaveThesaurus& request)
{
    return stream >> static_cast<RequestLoadThesaurus&>(request) >> request.m_ThesaurusAsXML;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultLoadThesaurus& result)
{
    stream << static_cast<const ResultDefaultCommand&>(result);
    if (!result.GetResultError().Error())
        stream << result.ThesaurusAsXML() << static_cast<std::int32_t>(result.StemmingType());
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultLoadThesaurus& result)
{
    stream >> static_cast<ResultDefaultCommand&>(result);
    if (!result.GetResultError().Error()) {
        std::int32_t type = 0;
        stream >> result.m_ThesaurusAsXML >> type;
        result.m_StemmingType = static_cast<VorskLanguage::Language::StemmingType>(type);
    }
    return stream;
}

} // namespace Tolvan
