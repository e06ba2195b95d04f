#pragma once
// What the index container sees of a slice: a virtual destructor and 43
// operations, in this fixed order. The container holds every slice as a
// pointer to this interface and calls only these operations, mostly as
// jobs of its operation pool, the slices in parallel; queries come from
// its query pools, many at once.
//
// Every slice follows the same conventions (KeywordIndexEngine is the one
// implementation):
//   - refusals: KIEIndexNotStarted for work that needs a started slice,
//     KIEIndexReadOnly for changes of a slice started read-only,
//     KIEIndexAlreadyStarted for Start, DeleteIndex and DoRecovery of a
//     started slice, each with an empty text;
//   - failures: the operations that name a context in their failures
//     (the commit steps, document changes and loads, Flush, queries,
//     compaction and settings changes) write one ERROR line to the log
//     given to Initialize, the exception's text followed by
//     " : KeywordIndexEngine::" and the operation's name, and throw the
//     same exception on; a refusal is logged the same way.
// Initialize is called before any other operation.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Vorsk {
class LogCallInterface;
class LogEntryCallInterface;
} // namespace Vorsk

namespace VorskSecurity {
class NetworkID;
}

namespace Tolvan {

class CustomField;
class Document;
class IndexedDocument;
class IndexedDocumentWeight;
class KeywordIndexEngineConfig;
class KeywordIndexEngineStatistics;
class QueryCorrection;
class QueryException;
class RankingEngineConfig;
class RankingEngineConfigSourceInfo;
class ResultSummaries;
struct IdChange;
struct RankChange;
enum SortCriteria : std::int32_t;

class KEYWORDINDEXENGINE_EXPORT KeywordIndexEngineCallInterface {
public:
    using Identities = std::vector<VorskSecurity::NetworkID>;
    using CollectionIDs = Vorsk::FastVector<std::uint16_t>;
    // (container document id, collection id).
    using DocumentDeletions = std::vector<std::pair<std::uint32_t, std::uint16_t>>;
    using QueryCorrections = Vorsk::RefCountVector<QueryCorrection, Vorsk::SmartPtr<QueryCorrection>>;
    // (collection id, source id).
    using SourceInfoMap = std::map<std::pair<std::uint16_t, std::uint16_t>, RankingEngineConfigSourceInfo>;

    virtual ~KeywordIndexEngineCallInterface() = default;

    // ---- Lifecycle ----------------------------------------------------------------------
    virtual void Start(bool readOnly) = 0;
    // `interruptReader`: abandon the transaction being applied.
    virtual void Stop(bool interruptReader) = 0;
    virtual void DeleteIndex() = 0;
    // Where failures are logged. Not owned: its owner keeps it counted (held
    // by a SmartPtr) for as long as the slice may log.
    virtual void Initialize(Vorsk::LogCallInterface* log) = 0;

    // ---- Commit and document changes ------------------------------------------------------
    virtual void PreCommit() = 0;
    virtual void Commit() = 0;
    // `direction`: complete an interrupted commit (true) or roll it back.
    virtual void DoRecovery(bool direction) = 0;
    virtual void AddDocument(const Vorsk::SmartPtrToConst<Document>& document, std::uint32_t documentID) = 0;
    virtual void DeleteDocuments(const DocumentDeletions& documents) = 0;

    // ---- Loads and queries --------------------------------------------------------------------
    // Empty when the document is not there or the identities may not read
    // it. `isSliceID`: the id is the slice's own, not the container's.
    virtual Vorsk::SmartPtrToConst<IndexedDocument> LoadDocument(std::uint32_t documentID,
                                                                 const Identities& identities,
                                                                 bool isSliceID) const = 0;
    virtual void LoadDocumentAndHighlights(std::uint32_t documentID, const Identities& identities, bool isSliceID,
                                           const std::u16string& query, bool useWildcards,
                                           IndexedDocumentWeight& result) const = 0;
    // Appends the page of results; true when a result was dropped as a
    // near-duplicate of an earlier one.
    virtual bool PerformQuery(const std::u16string& expression, const std::u16string& advancedExpression,
                              const Identities& identities, const CollectionIDs& collections,
                              std::vector<IndexedDocumentWeight>& results, std::uint32_t firstResult,
                              std::uint32_t resultCount, std::int32_t offsetLocalGMT, bool filterDuplicates,
                              bool optimize, SortCriteria sort, const std::u16string& preferredLanguage,
                              bool useWildcards, std::uint32_t& totalResults, std::uint32_t& totalResultsFiltered,
                              double& elapsedSeconds, std::vector<std::u16string>& ignoredWords,
                              QueryCorrections& corrections, QueryException& queryError,
                              bool& optimized) const = 0;
    // PerformQuery whose results may come without their summaries: then
    // `summaries` writes them for the results the caller keeps, while the
    // slice lives and before it changes (within the caller's query). A
    // slice that builds its pages whole leaves `summaries` empty, as this
    // default does.
    virtual bool PerformQueryDeferringSummaries(
        const std::u16string& expression, const std::u16string& advancedExpression, const Identities& identities,
        const CollectionIDs& collections, std::vector<IndexedDocumentWeight>& results, std::uint32_t firstResult,
        std::uint32_t resultCount, std::int32_t offsetLocalGMT, bool filterDuplicates, bool optimize,
        SortCriteria sort, const std::u16string& preferredLanguage, bool useWildcards, std::uint32_t& totalResults,
        std::uint32_t& totalResultsFiltered, double& elapsedSeconds, std::vector<std::u16string>& ignoredWords,
        QueryCorrections& corrections, QueryException& queryError, bool& optimized,
        std::shared_ptr<const ResultSummaries>& summaries) const
    {
        summaries.reset();
        return PerformQuery(expression, advancedExpression, identities, collections, results, firstResult,
                            resultCount, offsetLocalGMT, filterDuplicates, optimize, sort, preferredLanguage,
                            useWildcards, totalResults, totalResultsFiltered, elapsedSeconds, ignoredWords,
                            corrections, queryError, optimized);
    }
    // A spelling correction of the query into the last entry of the list.
    // For identities that do not count every document
    // (FileSecurity::CountsEveryDocument), only the documents of
    // `collections` they may read count: a correction is proposed only with
    // words such a document holds, and only when the corrected query finds
    // one of them.
    virtual void PerformDidYouMean(const std::u16string& query, bool useWildcards, const Identities& identities,
                                   const CollectionIDs& collections, QueryCorrections& corrections) const = 0;

    // ---- Statistics and compaction --------------------------------------------------------------
    virtual void GetStatistics(KeywordIndexEngineStatistics& statistics) const = 0;
    virtual std::uint32_t GetPendingTransactions() const = 0;
    virtual void Shrink(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                        const Vorsk::FastVector<IdChange>& documentIDChanges) = 0;
    virtual void ApplyShrink() = 0;
    virtual void CancelShrink() = 0;
    virtual void DeleteShrink() = 0;

    // ---- Settings, fields and pinned results ----------------------------------------------------
    virtual void GetAvailableFieldsList(std::vector<CustomField>& fields) = 0;
    virtual void SetKeywordIndexEngineConfig(const KeywordIndexEngineConfig& config) = 0;
    virtual void SetRankingEngineConfig(const RankingEngineConfig& config) = 0;
    virtual void ListRankingEngineConfigSourceInfo(SourceInfoMap& sources) const = 0;
    virtual void AddRankingEngineConfigSourceInfo(std::uint16_t collectionID, std::uint16_t sourceID,
                                                  const RankingEngineConfigSourceInfo& info) = 0;
    virtual void RemoveRankingEngineConfigSourceInfo(std::uint16_t collectionID, std::uint16_t sourceID) = 0;
    virtual void UpdateRankingEngineConfigSourceInfo(std::uint16_t collectionID, std::uint16_t sourceID,
                                                     const RankingEngineConfigSourceInfo& info) = 0;
    virtual void UpdateDocumentsRank(const Vorsk::FastVector<RankChange>& ranks) = 0;
    virtual void AddFixedResult(const std::u16string& query, const std::u16string& address, std::uint16_t keyValue,
                                std::uint32_t documentID, std::uint16_t collectionID, std::uint16_t sourceID) = 0;
    virtual void ClearFixedResults() = 0;
    // Returns once every committed transaction is applied.
    virtual void Flush() = 0;
    virtual void ClearFieldAliases() = 0;
    virtual void AddFieldAlias(const std::u16string& alias, const std::u16string& field) = 0;
    // 255: no such field.
    virtual std::uint8_t GetCustomFieldType(const std::string& field) const = 0;
    virtual bool IsCustomFieldRankable(const std::string& field) const = 0;
    virtual void AddSupportedCollection(std::uint16_t collectionID) = 0;
    virtual void RemoveSupportedCollection(std::uint16_t collectionID) = 0;

    // ---- Recovery, disk and names ---------------------------------------------------------------
    // Throws KIECannotDoRecoveryIndexIsReadOnly when a recovery is needed.
    virtual void CheckForRecovery() const = 0;
    virtual std::u16string GetHostName() const = 0;
    virtual std::uint64_t GetDiskSpaceUsed() const = 0;
    virtual bool HasEnoughFreeSpaceToShrink() const = 0;
    virtual std::u16string GetIndexFilesPath() const = 0;
    // The slice's words that match the wildcard term, in term id order, at
    // most the wildcard limit of them; for identities that do not count
    // every document, only words that a document of `collections` they may
    // read holds, in byte order.
    virtual void ExpandWildcardTerm(const std::u16string& term, const Identities& identities,
                                    const CollectionIDs& collections, std::vector<std::u16string>& terms) const = 0;
};

} // namespace Tolvan
