#include <InstanceHelper/ResultFlag.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

ResultFlag::~ResultFlag() = default;

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultFlag& result)
{
    stream << static_cast<const ResultDefaultCommand&>(result);
    if (result.m_AfterError || !result.GetResultError().Error())
        stream << result.m_Flag;
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultFlag& result)
{
    stream >> static_cast<ResultDefaultCommand&>(result);
    if (result.m_AfterError || !result.GetResultError().Error())
        stream >> result.m_Flag;
    return stream;
}

} // namespace Tolvan
