#include <InstanceHelper/HighlightQueryRecords.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

ResultHighlightQuery::~ResultHighlightQuery() = default;

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestHighlightQuery& request)
{
    stream << request.GetQuery() << static_cast<std::uint32_t>(request.GetPhysicalIndexID());
    WriteOptionalUserPrefs(stream, request.HasUserPrefs() ? &request.GetUserPrefs() : nullptr);
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestHighlightQuery& request)
{
    std::uint32_t physical = 0;
    stream >> request.m_Query >> physical;
    request.m_PhysicalIndexID = static_cast<std::uint16_t>(physical);
    request.m_HasUserPrefs = ReadOptionalUserPrefs(stream, request.m_UserPrefs);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultHighlightQuery& result)
{
    return stream << static_cast<const ResultDefaultCommand&>(result) << result.GetHighlightedQuery();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultHighlightQuery& result)
{
    return stream >> static_cast<ResultDefaultCommand&>(result) >> result.m_HighlightedQuery;
}

} // namespace Tolvan
