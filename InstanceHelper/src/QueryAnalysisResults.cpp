#include <InstanceHelper/QueryAnalysisResults.h>

#include <VorskBase/VorskBinaryStream.h>

#include <cstdint>

namespace Tolvan {

namespace {

void WriteFieldExpressions(Vorsk::BinaryStream& stream, const std::vector<FieldExpression>& expressions)
{
    stream << static_cast<std::uint32_t>(expressions.size());
    for (const FieldExpression& expression : expressions)
        stream << expression.fieldName << expression.comparison << expression.value;
}

void ReadFieldExpressions(Vorsk::BinaryStream& stream, std::vector<FieldExpression>& expressions)
{
    std::uint32_t count = 0;
    stream >> count;
    expressions.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        FieldExpression& expression = expressions.emplace_back();
        stream >> expression.fieldName >> expression.comparison >> expression.value;
    }
}

// The distance leads on the wire.
void WriteNearExpressions(Vorsk::BinaryStream& stream, const std::vector<NearExpression>& expressions)
{
    stream << static_cast<std::uint32_t>(expressions.size());
    for (const NearExpression& expression : expressions)
        stream << expression.distance << expression.left << expression.right;
}

void ReadNearExpressions(Vorsk::BinaryStream& stream, std::vector<NearExpression>& expressions)
{
    std::uint32_t count = 0;
    stream >> count;
    expressions.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        NearExpression& expression = expressions.emplace_back();
        stream >> expression.distance >> expression.left >> expression.right;
    }
}

} // namespace

ResultParseQuery::~ResultParseQuery() = default;
ResultExpandedQuery::~ResultExpandedQuery() = default;
ResultDidYouMean::~ResultDidYouMean() = default;

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultParseQuery& result)
{
    stream << result.m_MandatoryTerms << result.m_OptionalTerms << result.m_ExcludedTerms << result.m_ExactPhrases;
    WriteFieldExpressions(stream, result.m_FieldExpressions);
    WriteNearExpressions(stream, result.m_NearExpressions);
    return stream << result.m_QueryException;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultParseQuery& result)
{
    stream >> result.m_MandatoryTerms >> result.m_OptionalTerms >> result.m_ExcludedTerms >> result.m_ExactPhrases;
    ReadFieldExpressions(stream, result.m_FieldExpressions);
    ReadNearExpressions(stream, result.m_NearExpressions);
    return stream >> result.m_QueryException;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultExpandedQuery& result)
{
    return stream << result.ExpandedQuery();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultExpandedQuery& result)
{
    std::u16string query;
    stream >> query;
    result.ExpandedQuery(query);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultDidYouMean& result)
{
    return stream << result.QueryCorrection();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultDidYouMean& result)
{
    return stream >> result.m_Corrections;
}

} // namespace Tolvan
