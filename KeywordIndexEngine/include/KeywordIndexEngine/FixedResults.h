#pragma once
// The fixed (pinned) results of one slice: documents an administrator put
// ahead of the other results of given queries. A pinned document is filed
// under the normal form of its query, so that queries that differ only in
// letter case, accents, word endings the slice's stemmer removes, or an
// explicit "and" find the same documents; for each pinned document (key:
// address, rank, collection, source) it keeps the in-slice ids under which
// the slice holds it, in the order recorded.
//
// Normal form: the query lower-cased, preprocessed and parsed as every
// stage does (unknown characters blanked), then printed with stems and
// every conjunction written "and" ('RUNNING Shoes' -> 'run and shoe' with a
// stemmer, 'running and shoes' without). A query the parser rejects, and an
// empty one, has none: it cannot be pinned and finds nothing.
//
// The id NO_DOCUMENT_ID stands for a pinned document the slice does not
// hold yet; UpdateFixedResultIndexDocID drops it, and the ids of documents
// the indexed-documents store no longer holds, when the document gets an id.
//
// Stream form (little-endian): u32 number of queries, then per query in
// order: the normal form (as a key's URI), u32 number n of pinned
// documents, n times (u16 rank, key with rank 1); then u32 number of
// documents, per document in key order: the key, u32 number m of ids, m
// u32 ids. A reader that meets the end of the data throws and keeps what
// it read.
//
// Threads: any thread may call any operation. Parsing and printing run
// outside the lock; lookups and the writer take a reader-writer lock.
// UpdateFixedResultIndexDocID asks the indexed-documents store under the
// write lock; the store never calls back.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/FixedResultDocumentKey.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Vorsk {
class BitVector;
}

namespace VorskLanguage {
class Language;
}

namespace Tolvan {

class FileIndexedDocuments;

class KEYWORDINDEXENGINE_EXPORT FixedResults : public Vorsk::RefCounted {
public:
    static constexpr std::uint32_t NO_DOCUMENT_ID = 0xFFFFFF;
    // Room a new id list starts with.
    static constexpr std::size_t INITIAL_IDS = 16;

    using IDList = Vorsk::FastVector<std::uint32_t>;
    // Rank -> pinned document (rank 1 in the key; the rank that counts is
    // the map's). Equal ranks keep the order they were added in.
    using RankedDocuments = std::multimap<std::uint16_t, FixedResultDocumentKey>;
    using QueryMap = std::map<std::u16string, RankedDocuments>;
    using DocumentMap = std::map<FixedResultDocumentKey, IDList>;

    // `stemmingType` is the slice's (a type without stemmer keys queries by
    // their base forms). `indexedDocuments` is the slice's pointer to its
    // store, read at each use; the slice outlives this object.
    FixedResults(std::int32_t stemmingType, const Vorsk::SmartPtr<FileIndexedDocuments>& indexedDocuments);
    ~FixedResults() override;

    FixedResults(const FixedResults&) = delete;
    FixedResults& operator=(const FixedResults&) = delete;

    // Pins the document (`uri`, `collectionID`, `sourceID`) held under
    // `documentID` (or NO_DOCUMENT_ID) to `query` at `rank`, after the
    // documents already pinned there at the same rank; pinning it twice
    // lists it twice. False, and nothing stored, when the query has no
    // normal form.
    bool AddFixedResult(const std::u16string& query, const std::u16string& uri, std::uint16_t rank,
                        std::uint32_t documentID, std::uint16_t collectionID, std::uint16_t sourceID);

    // Appends to `ids`, in ascending rank, the first id of each document
    // pinned to `query` that lies below `allowed`'s size with its bit set
    // (a document with none adds nothing; NO_DOCUMENT_ID never counts). True when `ids` is not empty
    // afterwards, whatever it held before.
    bool GetFixedResultsForQuery(const std::u16string& query, const Vorsk::BitVector& allowed, IDList& ids) const;

    // The document now also lives under `documentID`: at every rank it is
    // pinned at, its list loses NO_DOCUMENT_ID and the ids the store no
    // longer holds, and gains `documentID` when it lacks it.
    void UpdateFixedResultIndexDocID(const std::u16string& uri, std::uint32_t documentID, std::uint16_t collectionID,
                                     std::uint16_t sourceID);

    // Forgets every pinned document.
    void Clear();

    // Appends the normal form of `query` under `stemmingType` to `out`;
    // leaves `out` as it was when the query has none.
    static void GetPrintedQuery(const std::u16string& query, std::int32_t stemmingType, std::u16string& out);

    // Copies of the two maps, taken under the read lock (tests, tools).
    QueryMap GetQueries() const;
    DocumentMap GetDocuments() const;

    friend KEYWORDINDEXENGINE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                                     const FixedResults& results);
    friend KEYWORDINDEXENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                                     FixedResults& results);
    friend KEYWORDINDEXENGINE_EXPORT bool operator==(const FixedResults& left, const FixedResults& right);

private:
    static bool NormalForm(const std::u16string& query, const VorskLanguage::Language& language,
                           std::u16string& out);

    std::unique_ptr<VorskLanguage::Language> m_Language;
    QueryMap m_Queries;
    DocumentMap m_Documents;
    mutable VorskThread::ReadWriteSemaphore m_Lock;
    const Vorsk::SmartPtr<FileIndexedDocuments>& m_IndexedDocuments;
};

KEYWORDINDEXENGINE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const FixedResults& results);
KEYWORDINDEXENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, FixedResults& results);
// Equal maps, entry by entry in order. Takes the left read lock, then the
// right.
KEYWORDINDEXENGINE_EXPORT bool operator==(const FixedResults& left, const FixedResults& right);

using FixedResultsPtr = Vorsk::SmartPtr<FixedResults>;

} // namespace Tolvan
