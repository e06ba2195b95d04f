#pragma once
// The lexicon of one index slice: every indexed word (a term) gets a 32-bit
// term id, under which the slice's term postings (FileIndexedTerms) or
// small-term lists (FileSmallTerms) keep its documents; beside the terms it
// keeps the slice's custom-field values, the registry of the fields it has
// seen and the aliases of field names.
//
// Files, each a B-tree (pages of 65536 bytes, 4-byte fixed values) in the
// slice's index files folder, opened read-only with a read-only lexicon:
//   "Lexicon.ltr"       ordinary terms with at most 50 documents;
//   "Lexicon-Freq.ltr"  ordinary terms with more than 50, and small terms;
//                       both: key u16 length + term bytes, value the id;
//   "LexiconCFS.lcf"    string values: key u16 + name, u16 + value; value
//                       the value's term id (unique keys);
//   "LexiconCFD.lcf"    double values: key f64 value, u16 + name;
//   "LexiconCFL.lcf"    long values: key i32 value, u16 + name;
//   "LexiconCFT.lcf"    date values: key u32 seconds since 1970 UTC, u16 +
//                       name; the three numeric trees allow equal keys and
//                       hold one record per (field, value, document), the
//                       value being the document id.
// All little-endian. Terms order by their bytes (unsigned, the shorter
// first on a common prefix); value records by field name that way, then by
// value (strings by bytes, doubles numerically with NaN last, longs signed,
// dates unsigned), so one field's records are contiguous and sorted.
//
// Term ids: ordinary terms and string values share the counter from 0
// (ids below 3,000,000,000); small terms count from 3,000,000,000 (the
// small-term list id + 3,000,000,000). A counter that would reach
// 3,000,000,000, or wrap, raises KIETooManyDocuments before anything is
// stored (compaction renumbers). A term id never changes; a term moves
// between the two term trees as its postings cross 50 documents.
//
// Transactions: the postings and small-term files are driven through the
// lexicon's BeginTransaction, PreCommit, Commit, Rollback, RecoveryDone
// and ForceQuit, each tree taking part with its own two-phase commit in
// the order term trees, double, long, date and string values, postings,
// small terms. The counters and the field registry are not in the files:
// the slice saves them with SaveInfo in its information stream and loads
// them with LoadInfo at start.
//
// Threads: one writer (the slice's transaction reader) adds and commits
// while query threads look up. Each tree has its own lock, held for one
// lookup, insertion or commit step; the registry and the alias map have
// theirs. No operation holds two of them at once except RecoveryDone (the
// term lock, then the string-value lock) and a LexiconTermSource walk (the
// term lock, then the walker's own). The term counter is atomic, so the
// string values take ids under their own lock. Loading a term from the
// postings happens outside every lexicon lock.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/LexiconTermSource.h>
#include <KeywordIndexEngine/Term.h>
#include <KeywordIndexEngine/TransactionTermOperation.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>
#include <VorskLanguage/VorskWordsExtractor.h>
#include <VorskMem/VorskCriticalSection.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Vorsk {
class BitVector;
class DateTime;
class LogEntryCallInterface;
} // namespace Vorsk

namespace Tolvan {

class CustomField;
class FileIndexedDocuments;
class FileIndexedTerms;
class FileSmallTerms;
class KeywordIndexEngineInternalConfig;

namespace Detail {
class StringValueTree;
class DoubleValueTree;
class LongValueTree;
class DateValueTree;
} // namespace Detail

class KEYWORDINDEXENGINE_EXPORT Lexicon : public Vorsk::RefCounted, public LexiconTermSource {
public:
    // The comparison of a custom-field query (the query's EQUAL .. GREATEREQUAL).
    enum CustomFieldOperator : std::int32_t {
        OPERATOR_EQUAL = 0,
        OPERATOR_NOTEQUAL = 1,
        OPERATOR_LESS = 2,
        OPERATOR_LESSEQUAL = 3,
        OPERATOR_GREATER = 4,
        OPERATOR_GREATEREQUAL = 5,
    };

    // The registry entry of one field: its value type code (0 string,
    // 1 double, 2 date, 3 long, 4 the document-id system field) and the
    // largest document id given with one of its values (0 when none).
    struct CustomFieldInfo {
        std::uint8_t Type = 0;
        std::uint32_t MaxDocID = 0;

        bool operator==(const CustomFieldInfo&) const = default;
    };
    // By index field name, in byte order.
    using CustomFieldRegistry = std::map<std::string, CustomFieldInfo>;
    using AliasMap = std::map<std::string, std::string>;
    using Operations = Vorsk::FastVector<TransactionTermOperation>;
    using DocumentIDs = Vorsk::FastVector<std::uint32_t>;
    using Occurence = VorskLanguage::WordsExtractor::Occurence;

    static constexpr const char* NON_FREQUENT_FILE = "Lexicon.ltr";
    static constexpr const char* FREQUENT_FILE = "Lexicon-Freq.ltr";
    static constexpr const char* STRING_VALUES_FILE = "LexiconCFS.lcf";
    static constexpr const char* DOUBLE_VALUES_FILE = "LexiconCFD.lcf";
    static constexpr const char* LONG_VALUES_FILE = "LexiconCFL.lcf";
    static constexpr const char* DATE_VALUES_FILE = "LexiconCFT.lcf";
    static constexpr std::uint32_t PAGE_SIZE = 65536;

    static constexpr std::uint32_t FIRST_SMALL_TERM_ID = 3000000000U;
    // Not a term id: "not yet known" to AddDocumentsForTerm, and the answer
    // of AddCustomField for values that are no terms.
    static constexpr std::uint32_t NO_TERM_ID = 0xFFFFFFFF;
    // The document id that AddCustomField takes for "no document".
    static constexpr std::uint32_t NO_DOCUMENT = 0xFFFFFF;
    // A term with more documents than this lives in the frequent tree.
    static constexpr std::uint32_t FREQUENT_LIMIT = 50;
    // The registry's type of the document-id system field.
    static constexpr std::uint8_t DOCUMENT_ID_TYPE = 4;

    // Opens (or creates) the six files of the slice. Any of the three
    // stores may be null: terms then have no postings (LoadTerm finds
    // nothing to load), small terms no lists, and document-id values no
    // validation (no document-id term is built). Registers the fields of
    // the document-id type, as "@" + their index name.
    Lexicon(const KeywordIndexEngineInternalConfig& config, Vorsk::SmartPtr<FileIndexedTerms> postings,
            Vorsk::SmartPtr<FileSmallTerms> smallTerms, Vorsk::SmartPtr<FileIndexedDocuments> documents,
            bool readOnly);
    ~Lexicon() override;

    Lexicon(const Lexicon&) = delete;
    Lexicon& operator=(const Lexicon&) = delete;

    // ---- Terms ------------------------------------------------------------------

    // The term's id; a new term takes the next small-term id (`small`) or
    // the next term id and goes to the frequent tree when `count` is above
    // 50 (every small term does), else to the other. `added` tells whether
    // the term was new. A term whose record is too large for a tree raises
    // the tree's BTreeRecordTooLargeException.
    std::uint32_t AddTerm(const std::string& term, std::uint32_t count, bool small, bool& added);
    // The term's committed postings (with positions when asked), or null
    // when the lexicon does not know the term (or has no postings). A term
    // beginning with "@" is first resolved through the alias map.
    Vorsk::SmartPtrToConst<Term> LoadTerm(const std::string& term, bool withPositions) const;
    // The committed number of documents of the term, read from its record
    // alone (no postings loaded); 0 for a term the lexicon does not know.
    std::uint32_t GetNumberOfDocuments(const std::string& term) const;
    // Hands the term's operations to the postings (`termID` NO_TERM_ID:
    // the id comes from AddTerm with the operation count) and moves the
    // term to the other tree when its document count crossed 50. Returns
    // the id.
    std::uint32_t AddDocumentsForTerm(const std::string& term, const Operations& operations, std::uint32_t termID);
    // The small-term form: the term (a new one takes a small-term id) gets
    // the documents in its list.
    void AddDocumentsForTerm(const std::string& term, const DocumentIDs& documentIDs);
    // The documents of a small term (the name resolved through the alias
    // map, looked up in the frequent tree only) into a new bit set in
    // `out`; `out` stays as it was for an unknown term.
    void GetDocumentsListForSmallTerm(const std::string& term, Vorsk::RefCount<Vorsk::BitVector>& out) const;
    // The positions of a loaded term in one document (FileIndexedTerms).
    bool GetOccurencesForDocument(const Vorsk::SmartPtrToConst<Term>& term, std::uint32_t documentID,
                                  Vorsk::SmartPtr<Occurence>& occurence, const DocIDWeightStruct*& cursor) const;

    // ---- Transactions -------------------------------------------------------------

    void BeginTransaction();
    // The first phase of the trees that the transaction changed (the
    // frequent tree and every later step skipped once `stop` is set), then
    // the postings' and small terms'.
    void PreCommit(const std::atomic<bool>& stop);
    // The second phase in the same order; `progress` (may be null) is set
    // to 0.05 after the term trees, then 0.10, 0.15, 0.20, 0.25 after the
    // double, long, date and string trees, and moves on with the postings.
    void Commit(const std::atomic<bool>& stop, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress);
    void Rollback();
    // Ends recovery: the small-term lists count their lists.
    void RecoveryDone() override;
    void ForceQuit() const;

    // ---- The slice information stream -------------------------------------------------

    // u32 next term id, u32 next small-term id, u32 entry count, then per
    // registry entry of a type other than 4, in name order: the name (u16
    // length, or FF FF and a u32 length, then the bytes), the type byte and
    // the u32 largest document id.
    void SaveInfo(Vorsk::BinaryStreamBuf& buffer) const;
    // Replaces the counters and the registry by the stream's (a name read
    // twice keeps its first entry; the document-id fields are registered
    // again first). A stream that ends early raises the stream's end-of-
    // data error; what was read before it stays (the counters once both
    // are read, the registry partly filled).
    void LoadInfo(Vorsk::BinaryStreamBuf& buffer);

    // The six files' sizes.
    std::uint64_t GetDiskSpaceUsed() const;
    std::uint32_t GetNextTermID() const { return m_NextTermID.load(); }
    std::uint32_t GetNextSmallTermID() const { return m_NextSmallTermID.load(); }
    // The records of the two term trees and the string-value tree: one per
    // term id given out, ordinary and small (ids are never taken back
    // outside a compaction, which numbers them densely again).
    std::uint64_t GetStoredTermCount() const;

    // ---- Custom fields ------------------------------------------------------------------

    // Keeps the field's value for `documentID` (NO_DOCUMENT: none) under
    // its index field name and registers the field. A string value is a
    // term: the answer is its id (a new value takes the next term id); any
    // other type answers NO_TERM_ID, and doubles, longs and dates are kept
    // as one record per document (types beyond 3 keep nothing). A name
    // registered with another type raises KIEInvalidCustomField (14, the
    // name without its first character), a document id above NO_DOCUMENT
    // std::out_of_range; neither stores anything.
    std::uint32_t AddCustomField(const CustomField& field, std::uint32_t documentID);
    // The postings of a string value ("docid" and "sysdocid": the
    // document-id term of the value "index+mirror+slice+document" when
    // those are this slice's and the document is valid), or null.
    Vorsk::SmartPtrToConst<Term> LoadCustomField(const std::string& name, const std::string& value,
                                                 bool withPositions) const;
    // The documents whose value of the field (its name resolved through
    // the alias map) compares to the field's value as `op` says, in a new
    // bit set of the field's largest document id + 2 bits (the id clamped
    // to 24 bits) handed to `out`. For a date, [field value, end] is the
    // interval EQUAL matches and NOTEQUAL excludes, `end` what LESSEQUAL
    // and GREATER compare with. A string or document-id field gives a clear
    // set. An unregistered name raises KIEInvalidCustomField (13).
    void GetDocumentsListForCustomField(const CustomField& field, const Vorsk::DateTime& end, CustomFieldOperator op,
                                        Vorsk::RefCountToConst<Vorsk::BitVector>& out) const;
    // The same with the end date 0 (doubles and longs).
    void GetDocumentsListForCustomField(const CustomField& field, CustomFieldOperator op,
                                        Vorsk::RefCountToConst<Vorsk::BitVector>& out) const;
    // Appends one field per registered field of type 0 to 3, in name
    // order, with the default value of its type (" ", 0.0, date 0, 0).
    void GetCustomFieldsList(std::vector<CustomField>& fields) const;
    // The registered type of the name (resolved through the alias map), or
    // 255.
    std::uint8_t GetCustomFieldType(const std::string& name) const;
    // Every registered field name and every alias.
    void GetCustomFieldsNameList(std::set<std::string>& names) const;
    // A copy of the registry.
    CustomFieldRegistry GetCustomFieldRegistry() const;

    // ---- Aliases (in memory; rebuilt by their owner after a start) ---------------------

    // "@" + alias -> "@" + field; an alias already present keeps its field.
    void AddCustomFieldAlias(const std::string& alias, const std::string& field);
    void ClearCustomFieldAliases();
    void GetCustomFieldAliases(AliasMap& aliases) const;
    // The field of an alias (with its "@"); false when it is none.
    bool GetFieldForAlias(const std::string& alias, std::string& field) const;

    // ---- Compaction ---------------------------------------------------------------------

    // Term ids (ordinary, small and string values), ascending.
    using TermIDs = Vorsk::FastVector<std::uint32_t>;
    // (old id, new id), ascending by the old id; an id without a pair keeps
    // its value.
    using IdPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

    // Writes a compacted copy of the lexicon into `folder` (created when
    // missing; lexicon files left there by an earlier attempt are replaced):
    // the terms and string values of `droppedTerms` and the numeric values
    // of `deletedDocuments` left out, term ids renumbered by `termMap` and
    // document ids by `documentMap`. The copy's counters are one above the
    // largest ordinary (string values included) and small-term ids it
    // holds, and its registry counts the new document ids; both go to
    // `info` in the SaveInfo form. Every field of this lexicon's registry
    // stays registered in the copy. `progress` (may be null) runs from its
    // value at the call to 1, which it reaches also when cancelled. A set
    // `cancel` skips the rest of the work, rolls the copy back to its last
    // intermediate commit and leaves `info` unwritten; an error leaves
    // `info` unwritten too. The folder of this lexicon itself is refused
    // (std::invalid_argument), as are lists out of order. The lexicon keeps
    // serving while it is copied: each source tree's lock is held only
    // while a batch of its records is read.
    void Shrink(const std::u16string& folder, Vorsk::BinaryStreamBuf& info, const DocumentIDs& deletedDocuments,
                const IdPairs& documentMap, const TermIDs& droppedTerms, const IdPairs& termMap,
                const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress, const std::atomic<bool>& cancel) const;

    // ---- LexiconTermSource ------------------------------------------------------------

    VorskThread::CriticalSection& GetWordMapsLock() override { return m_TermLock; }
    LexiconWordMap& GetFrequentWords() override { return *m_FrequentTerms; }
    LexiconWordMap& GetOtherWords() override { return *m_NonFrequentTerms; }

    // The id of a term, ordinary or small, without loading anything; false
    // for an unknown term.
    bool FindTermID(const std::string& term, std::uint32_t& id) const;

private:
    // The trees, in commit order.
    enum TreeSlot : std::uint8_t {
        NON_FREQUENT_TREE,
        FREQUENT_TREE,
        DOUBLE_TREE,
        LONG_TREE,
        DATE_TREE,
        STRING_TREE,
        TREE_COUNT,
    };

    // A compaction's target: no postings, small terms or documents, read-write.
    explicit Lexicon(const KeywordIndexEngineInternalConfig& config);
    // The phases of Shrink: one term tree, the string values (both with
    // their term ids renumbered), or one numeric value tree (its document
    // ids renumbered), copied into the same tree of `target`.
    void ShrinkTerms(Lexicon& target, const LexiconWordMap& source, const TermIDs& dropped, const IdPairs& renumbering,
                     VorskThread::CriticalSection& lock, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                     const std::atomic<bool>& cancel) const;
    void ShrinkCustomFields(Lexicon& target, const Detail::StringValueTree& source, const TermIDs& dropped,
                            const IdPairs& renumbering, VorskThread::CriticalSection& lock,
                            const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                            const std::atomic<bool>& cancel) const;
    template <class Tree>
    void ShrinkNumberValues(Lexicon& target, const Tree& source, Tree& copy, TreeSlot slot, std::uint8_t type,
                            const DocumentIDs& deleted, const IdPairs& renumbering, VorskThread::CriticalSection& lock,
                            const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                            const std::atomic<bool>& cancel) const;
    // Registers the fields a phase copied (name, type, largest new
    // document id) in the target's registry.
    void RegisterShrunkFields(const CustomFieldRegistry& fields);

    // The name the alias map gives for `name`, or `name`.
    std::string GetCustomFieldAlias(const std::string& name) const;
    // Registers the name unless it is (no lock, no type check).
    void CreateCustomFieldInfo(const std::string& name, const CustomField& field, std::uint32_t documentID);
    void RegisterDocumentIDFields();
    void Load(bool readOnly);
    // The next term id, or small-term id, counted atomically.
    std::uint32_t TakeTermID();
    std::uint32_t TakeSmallTermID();
    // The id of the term in the frequent tree, then the other; under the
    // term lock.
    bool FindTerm(const std::string& term, std::uint32_t& id) const;
    Vorsk::SmartPtrToConst<Term> LoadDocumentIDTerm(const std::string& value) const;
    std::uint32_t AddStringValue(const std::string& name, const std::string& value);

    const KeywordIndexEngineInternalConfig& m_Config;
    Vorsk::SmartPtr<FileIndexedTerms> m_Postings;
    Vorsk::SmartPtr<FileSmallTerms> m_SmallTerms;
    Vorsk::SmartPtr<FileIndexedDocuments> m_Documents;

    std::atomic<std::uint32_t> m_NextTermID{0};
    std::atomic<std::uint32_t> m_NextSmallTermID{FIRST_SMALL_TERM_ID};

    std::unique_ptr<LexiconWordMap> m_NonFrequentTerms;
    std::unique_ptr<LexiconWordMap> m_FrequentTerms;
    mutable VorskThread::CriticalSection m_TermLock{4000};

    CustomFieldRegistry m_Registry;
    mutable VorskThread::CriticalSection m_RegistryLock{4000};
    AliasMap m_Aliases;
    mutable VorskThread::CriticalSection m_AliasLock{4000};

    std::unique_ptr<Detail::DoubleValueTree> m_DoubleValues;
    mutable VorskThread::CriticalSection m_DoubleLock{4000};
    std::unique_ptr<Detail::LongValueTree> m_LongValues;
    mutable VorskThread::CriticalSection m_LongLock{4000};
    std::unique_ptr<Detail::DateValueTree> m_DateValues;
    mutable VorskThread::CriticalSection m_DateLock{4000};
    std::unique_ptr<Detail::StringValueTree> m_StringValues;
    mutable VorskThread::CriticalSection m_StringLock{4000};

    // Whether a tree changed since its last PreCommit (each under its
    // tree's lock): an unchanged tree is not pre-committed, since even an
    // empty commit of a tree costs durable writes. Commit and Rollback
    // still reach every tree, so a commit prepared before a restart is
    // finished or dropped.
    std::array<bool, TREE_COUNT> m_Changed{};
};

} // namespace Tolvan
