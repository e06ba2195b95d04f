#include <InstanceHelper/RequestPerformQuery.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

RequestPerformQuery RequestPerformQuery::DocumentCount(const std::u16string& expression,
                                                       const std::vector<std::u16string>& collections,
                                                       const std::vector<std::u16string>& collectionIds,
                                                       const std::u16string& language, std::int32_t offsetLocalGMT,
                                                       std::uint16_t physicalIndexId)
{
    RequestPerformQuery request;
    request.Expression(expression);
    request.Collections(collections);
    request.CollectionIDs(collectionIds);
    request.FirstResult(1);
    request.NumberOfResult(1);
    request.PreferredLanguage(language);
    request.OffsetLocalGMT(offsetLocalGMT);
    request.SortCriteria(SORT_BY_DATE_OLDEST_FIRST);
    request.DoNotLog(true);
    request.PhysicalIndexID(physicalIndexId);
    request.ExecuteDocumentCount(true);
    return request;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestPerformQuery& request)
{
    return stream << request.Expression() << request.AdvancedExpression() << request.Collections()
                  << request.CollectionIDs() << request.FirstResult() << request.NumberOfResult()
                  << request.PreferredLanguage() << request.FilterDuplicates() << request.Optimize()
                  << request.OffsetLocalGMT() << request.SortCriteria() << request.DoNotLog()
                  << request.PhysicalIndexID() << request.UseWildcards() << request.ExecuteDocumentCount();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestPerformQuery& request)
{
    std::u16string expression, advanced, language;
    std::vector<std::u16string> collections, collectionIds;
    std::uint32_t first = 0, count = 0;
    bool filter = false, optimize = false, doNotLog = false, wildcards = false, documentCount = false;
    std::int32_t offset = 0;
    SortCriteria criteria = SORT_BY_RELEVANCE;
    std::uint16_t physical = 0;
    stream >> expression >> advanced >> collections >> collectionIds >> first >> count >> language >> filter >>
        optimize >> offset >> criteria >> doNotLog >> physical >> wildcards >> documentCount;
    request.Expression(expression);
    request.AdvancedExpression(advanced);
    request.Collections(collections);
    request.CollectionIDs(collectionIds);
    request.FirstResult(first);
    request.NumberOfResult(count);
    request.PreferredLanguage(language);
    request.FilterDuplicates(filter);
    request.Optimize(optimize);
    request.OffsetLocalGMT(offset);
    request.SortCriteria(criteria);
    request.DoNotLog(doNotLog);
    request.PhysicalIndexID(physical);
    request.UseWildcards(wildcards);
    request.ExecuteDocumentCount(documentCount);
    return stream;
}

} // namespace Tolvan
