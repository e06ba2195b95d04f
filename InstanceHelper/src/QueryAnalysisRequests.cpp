#include <InstanceHelper/QueryAnalysisRequests.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestParseQuery& request)
{
    return stream << request.Expression();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestParseQuery& request)
{
    std::u16string expression;
    stream >> expression;
    request.Expression(expression);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestExpandedQuery& request)
{
    return stream << request.Expression() << request.PhysicalIndexID();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestExpandedQuery& request)
{
    std::u16string expression;
    std::uint16_t physical = 0;
    stream >> expression >> physical;
    request.Expression(expression);
    request.PhysicalIndexID(physical);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestDidYouMean& request)
{
    return stream << request.Expression() << request.UseWildcards();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestDidYouMean& request)
{
    std::u16string expression;
    bool wildcards = false;
    stream >> expression >> wildcards;
    request.Expression(expression);
    request.UseWildcards(wildcards);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestWildcardsSupported& request)
{
    return stream << request.PhysicalIndexID();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestWildcardsSupported& request)
{
    std::uint16_t physical = 0;
    stream >> physical;
    request.PhysicalIndexID(physical);
    return stream;
}

} // namespace Tolvan
