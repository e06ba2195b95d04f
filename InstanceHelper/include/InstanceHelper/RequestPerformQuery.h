#pragma once
// The query request (code 1005): what the search object asks the instance
// to evaluate, in one of two forms. The normal form asks for a page of
// results (FirstResult, zero-based, and NumberOfResult); the
// document-count form (ExecuteDocumentCount) asks only for the number of
// matching documents.
//
// Wire, in order: Expression, AdvancedExpression (wide strings),
// Collections, CollectionIDs (u32 count, then wide strings), FirstResult,
// NumberOfResult (u32), PreferredLanguage (wide string), FilterDuplicates,
// Optimize (one byte each), OffsetLocalGMT (s32), SortCriteria (u32),
// DoNotLog (one byte), PhysicalIndexID (u16, 0xFFFF for none chosen),
// UseWildcards, ExecuteDocumentCount (one byte each). The reader replaces
// every field and grows the lists as their entries arrive.

#include <InstanceHelper/InstanceHelperExport.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {

class INSTANCEHELPER_EXPORT RequestPerformQuery {
public:
    static constexpr std::uint16_t NO_PHYSICAL_INDEX = 0xFFFF;

    const std::u16string& Expression() const noexcept { return m_Expression; }
    void Expression(const std::u16string& expression) { m_Expression = expression; }
    // A second expression that accompanies the first; empty when none.
    const std::u16string& AdvancedExpression() const noexcept { return m_AdvancedExpression; }
    void AdvancedExpression(const std::u16string& expression) { m_AdvancedExpression = expression; }
    // Names of the collections to search.
    const std::vector<std::u16string>& Collections() const noexcept { return m_Collections; }
    void Collections(const std::vector<std::u16string>& collections) { m_Collections = collections; }
    // Collection identifiers, as text.
    const std::vector<std::u16string>& CollectionIDs() const noexcept { return m_CollectionIDs; }
    void CollectionIDs(const std::vector<std::u16string>& ids) { m_CollectionIDs = ids; }
    std::uint32_t FirstResult() const noexcept { return m_FirstResult; }
    void FirstResult(std::uint32_t first) noexcept { m_FirstResult = first; }
    std::uint32_t NumberOfResult() const noexcept { return m_NumberOfResult; }
    void NumberOfResult(std::uint32_t count) noexcept { m_NumberOfResult = count; }
    const std::u16string& PreferredLanguage() const noexcept { return m_PreferredLanguage; }
    void PreferredLanguage(const std::u16string& language) { m_PreferredLanguage = language; }
    bool FilterDuplicates() const noexcept { return m_FilterDuplicates; }
    void FilterDuplicates(bool filter) noexcept { m_FilterDuplicates = filter; }
    bool Optimize() const noexcept { return m_Optimize; }
    void Optimize(bool optimize) noexcept { m_Optimize = optimize; }
    // The client's offset from UTC.
    std::int32_t OffsetLocalGMT() const noexcept { return m_OffsetLocalGMT; }
    void OffsetLocalGMT(std::int32_t offset) noexcept { m_OffsetLocalGMT = offset; }
    Tolvan::SortCriteria SortCriteria() const noexcept { return m_SortCriteria; }
    void SortCriteria(Tolvan::SortCriteria criteria) noexcept { m_SortCriteria = criteria; }
    // The instance does not log the query.
    bool DoNotLog() const noexcept { return m_DoNotLog; }
    void DoNotLog(bool doNotLog) noexcept { m_DoNotLog = doNotLog; }
    std::uint16_t PhysicalIndexID() const noexcept { return m_PhysicalIndexID; }
    void PhysicalIndexID(std::uint16_t id) noexcept { m_PhysicalIndexID = id; }
    bool UseWildcards() const noexcept { return m_UseWildcards; }
    void UseWildcards(bool use) noexcept { m_UseWildcards = use; }
    bool ExecuteDocumentCount() const noexcept { return m_ExecuteDocumentCount; }
    void ExecuteDocumentCount(bool count) noexcept { m_ExecuteDocumentCount = count; }

    // The document-count form as the search object sends it: DoNotLog set,
    // the first result and count 1, the oldest-first order, no advanced
    // expression, no wildcards, no filtering and no optimisation.
    static RequestPerformQuery DocumentCount(const std::u16string& expression,
                                             const std::vector<std::u16string>& collections,
                                             const std::vector<std::u16string>& collectionIds,
                                             const std::u16string& language, std::int32_t offsetLocalGMT,
                                             std::uint16_t physicalIndexId);

private:
    std::u16string m_Expression;
    std::u16string m_AdvancedExpression;
    std::vector<std::u16string> m_Collections;
    std::vector<std::u16string> m_CollectionIDs;
    std::uint32_t m_FirstResult = 0;
    std::uint32_t m_NumberOfResult = 0;
    std::u16string m_PreferredLanguage;
    bool m_FilterDuplicates = false;
    bool m_Optimize = false;
    std::int32_t m_OffsetLocalGMT = 0;
    Tolvan::SortCriteria m_SortCriteria = SORT_BY_RELEVANCE;
    bool m_DoNotLog = false;
    std::uint16_t m_PhysicalIndexID = NO_PHYSICAL_INDEX;
    bool m_UseWildcards = false;
    bool m_ExecuteDocumentCount = false;
};

INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestPerformQuery& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestPerformQuery& request);

} // namespace Tolvan
