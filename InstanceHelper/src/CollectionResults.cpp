#include <InstanceHelper/CollectionResults.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

ResultEnumCollections::~ResultEnumCollections() = default;
ResultEnumCollectionsDescription::~ResultEnumCollectionsDescription() = default;

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultEnumCollections& result)
{
    stream << static_cast<const ResultDefaultCommand&>(result);
    if (!result.GetResultError().Error())
        stream << result.GetCollections();
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultEnumCollections& result)
{
    stream >> static_cast<ResultDefaultCommand&>(result);
    if (!result.GetResultError().Error())
        stream >> result.m_Collections;
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultEnumCollectionsDescription& result)
{
    stream << static_cast<const ResultDefaultCommand&>(result);
    if (!result.GetResultError().Error())
        stream << result.GetCollectionsDescription();
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultEnumCollectionsDescription& result)
{
    stream >> static_cast<ResultDefaultCommand&>(result);
    if (!result.GetResultError().Error())
        stream >> result.m_Descriptions;
    return stream;
}

} // namespace Tolvan
