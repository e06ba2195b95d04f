#include <InstanceHelper/QueryStatisticsRecords.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

RequestQueryStatistics::~RequestQueryStatistics() = default;
ResultQueryStatistics::~ResultQueryStatistics() = default;

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestQueryStatistics& request)
{
    return stream << request.GetBeginDate().UTCTime() << request.GetEndDate().UTCTime() << request.GetCollections()
                  << request.GetPhysicalIndexID();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestQueryStatistics& request)
{
    std::int32_t begin = 0, end = 0;
    stream >> begin >> end >> request.m_Collections >> request.m_PhysicalIndexID;
    request.m_BeginDate = Vorsk::DateTime(begin);
    request.m_EndDate = Vorsk::DateTime(end);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultQueryStatistics& result)
{
    stream << static_cast<const ResultDefaultCommand&>(result);
    if (!result.GetResultError().Error())
        stream << result.m_NumberOfQueries << result.m_NumberOfCorrectedQueries << result.m_NumberOfErroneousQueries
               << result.m_NumberOfUnsuccessfulQueries << result.m_AverageQueriesPerDay
               << result.m_AverageResponseTime << result.m_AverageKeywordCount << result.m_AverageResultCount
               << result.m_TopKeywords << result.m_TopCollections;
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultQueryStatistics& result)
{
    stream >> static_cast<ResultDefaultCommand&>(result);
    if (!result.GetResultError().Error())
        stream >> result.m_NumberOfQueries >> result.m_NumberOfCorrectedQueries >> result.m_NumberOfErroneousQueries >>
            result.m_NumberOfUnsuccessfulQueries >> result.m_AverageQueriesPerDay >> result.m_AverageResponseTime >>
            result.m_AverageKeywordCount >> result.m_AverageResultCount >> result.m_TopKeywords >>
            result.m_TopCollections;
    return stream;
}

} // namespace Tolvan
