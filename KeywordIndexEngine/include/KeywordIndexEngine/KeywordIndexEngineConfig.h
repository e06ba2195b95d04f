#pragma once
// The settings of one index slice.
//
// KeywordIndexEngineConfig says which slice it is (physical index, mirror
// and slice ids), where its index files lie, the priorities of its threads,
// the cache and growth sizes of each of its stores, the optional stores and
// features it keeps, its stemmer and stop words, the fields that ranking or
// stemming ignore, the pinned documents of query texts and two query
// limits. The instance builds one per slice; the slice copies it into a
// KeywordIndexEngineInternalConfig, the counted form that the slice shares
// with every one of its index files, so that a change assigned into it is
// seen by all of them at once.
//
// Sizes are set in KiB and read in bytes. Every validation first brings
// out-of-range values to their bounds, then refuses (KIEInvalidConfiguration,
// message 12) a zero where one is not allowed; the clamped values stay
// either way. The constructors, the assignment, the stream reader, the size
// setters and the duplicate-factor setter validate.
//
// The record carries a recursive reader-writer lock for its holders:
// readers of a shared record hold ReadLock, writers WriteLock. The
// accessors, comparisons, copies and stream operators never take it; the
// lock itself is never copied, compared or streamed.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskBase/VorskVector.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskThread/VorskReadWriteSemaphore.h>
#include <VorskThread/VorskThread.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace Tolvan {

namespace Detail {

// The values of a slice's settings, apart from its lock, so that copies
// and assignments take them in one step.
struct KEYWORDINDEXENGINE_EXPORT KeywordIndexEngineConfigValues {
    // The sizes, in the order of their accessors and of the stream form.
    enum SizeSlot : std::uint32_t {
        LEXICON_FREQ_CACHE,
        LEXICON_NON_FREQ_CACHE,
        LEXICON_STRING_CF_CACHE,
        LEXICON_DOUBLE_CF_CACHE,
        LEXICON_LONG_CF_CACHE,
        LEXICON_DATE_CF_CACHE,
        WC_LEXICON_CACHE,
        WC_LEXICON_GROW,
        DOCUMENTS_INDEX_GROW,
        DOCUMENTS_INFO_GROW,
        TERMS_INDEX_GROW,
        TERMS_POSITIONS_GROW,
        TERMS_INFO_GROW,
        SMALL_TERMS_CACHE,
        SMALL_TERMS_INDEX_GROW, // the last size streamed before TransactionsKeep
        DOC_ID_INDEX_ID_CACHE,
        COLLECTIONS_INFO_GROW,
        COLLECTIONS_CACHE, // the last size streamed before DocumentLevelSecurity
        SECURITY_INDEX_CACHE,
        SECURITY_INFO_GROW,
        SECURITY_INFO_CACHE,
        QUERY_CACHE,
        SIZE_SLOT_COUNT
    };

    std::uint16_t m_PhysicalID = 0;
    std::uint16_t m_MirrorID = 0;
    std::uint16_t m_SliceID = 0;
    VorskThread::ThreadPriority::Priority m_IndexingPriority = VorskThread::ThreadPriority::NORMAL;
    VorskThread::ThreadPriority::Priority m_QueryPriority = VorskThread::ThreadPriority::HIGHEST;
    std::uint32_t m_DocumentDuplicateFactor = 85;
    std::array<std::uint32_t, SIZE_SLOT_COUNT> m_Sizes{};
    bool m_TransactionsKeep = false;
    bool m_DocumentLevelSecurity = true;
    std::u16string m_IndexFilesPath;
    std::u16string m_IDString;
    bool m_EnableWordCorrectorLexicon = false;
    bool m_EnableWildcards = false;
    // 4: none of the language library's stemmers.
    VorskLanguage::Language::StemmingType m_StemmingType = static_cast<VorskLanguage::Language::StemmingType>(4);
    VorskLanguage::StopWords m_StopWords;
    bool m_HighlightStopWords = true;
    std::set<std::string> m_RankingIgnoredField;
    std::set<std::string> m_StemmingIgnoredField;
    std::map<std::u16string, Vorsk::FastVector<std::uint32_t>> m_FixedResults;
    std::uint32_t m_MaximumTermsPerQuery = 16;
    std::uint32_t m_WildcardsNumberOfTerms = 16;
};

} // namespace Detail

class KEYWORDINDEXENGINE_EXPORT KeywordIndexEngineConfig : private Detail::KeywordIndexEngineConfigValues {
public:
    // The record's own priority scale, taken by one overload of each
    // priority setter: level n stands for the thread priority of the same
    // rank (lowest -2 ... highest 2, time critical 15).
    enum Priority : std::int32_t {
        LOWEST = 0,
        BELOW_NORMAL = 1,
        NORMAL = 2,
        ABOVE_NORMAL = 3,
        HIGHEST = 4,
        TIME_CRITICAL = 5,
    };

    using FieldNameSet = std::set<std::string>;
    // Query text -> the slice's pinned document ids, in pinned order.
    using FixedResultsMap = std::map<std::u16string, Vorsk::FastVector<std::uint32_t>>;

    // Upper bounds of the sizes, in bytes.
    static constexpr std::uint32_t MAX_LEXICON_CACHE_SIZE = 1073741824; // 1 GiB
    static constexpr std::uint32_t MAX_GROW_SIZE = 26214400;            // 25 MiB
    static constexpr std::uint32_t MAX_SMALL_CACHE_SIZE = 5242880;      // 5 MiB
    static constexpr std::uint32_t MAX_INFO_CACHE_SIZE = 20971520;      // 20 MiB
    static constexpr std::uint32_t MAX_QUERY_CACHE_SIZE = 268435456;    // 256 MiB
    static constexpr std::uint32_t MAX_DOCUMENT_DUPLICATE_FACTOR = 100;

    // Ids 0 and the defaults (security information cache 1 MiB).
    KeywordIndexEngineConfig();
    // The given ids and the defaults, but a security information cache of
    // 256 KiB.
    KeywordIndexEngineConfig(std::uint16_t physicalID, std::uint16_t mirrorID, std::uint16_t sliceID);
    // Every value; a fresh lock. Validates.
    KeywordIndexEngineConfig(const KeywordIndexEngineConfig& other);
    // Every value (nothing for itself); the lock stays. Validates.
    KeywordIndexEngineConfig& operator=(const KeywordIndexEngineConfig& other);
    virtual ~KeywordIndexEngineConfig();

    // Every value equal: stop words by their own equality, the field-name
    // sets and the pinned documents entry by entry.
    bool operator==(const KeywordIndexEngineConfig& other) const;
    bool operator!=(const KeywordIndexEngineConfig& other) const { return !(*this == other); }

    // Whether a running slice may take `other`: true when the ids, every
    // size but the query cache's, TransactionsKeep, DocumentLevelSecurity,
    // the folder, the id text, the word-corrector and wildcard switches, the
    // stemmer and the stop words are all equal. The priorities, the
    // duplicate factor, the query cache, HighlightStopWords, the ignored
    // fields, the pinned documents and the two query limits may differ.
    bool ValidRunningModifications(const KeywordIndexEngineConfig& other) const;

    void ReadLock() const { m_Lock.ReadLock(); }
    void ReadUnlock() const { m_Lock.ReadUnlock(); }
    void WriteLock() const { m_Lock.WriteLock(); }
    void WriteUnlock() const { m_Lock.WriteUnlock(); }

    // Runs `read` (taking the settings) under the reader lock and returns
    // what it returns.
    template <class Read>
    auto ReadLocked(Read read) const
    {
        ReadLock();
        struct Unlock {
            const KeywordIndexEngineConfig& config;
            ~Unlock() { config.ReadUnlock(); }
        } unlock{*this};
        return read(*this);
    }

    // ---- Identity and folder --------------------------------------------------

    std::uint16_t GetPhysicalID() const { return m_PhysicalID; }
    std::uint16_t GetMirrorID() const { return m_MirrorID; }
    std::uint16_t GetSliceID() const { return m_SliceID; }

    // The slice's name in log lines.
    const std::u16string& GetIDString() const { return m_IDString; }
    void SetIDString(const std::u16string& text) { m_IDString = text; }

    const std::u16string& GetIndexFilesPath() const { return m_IndexFilesPath; }
    // Stores the folder, then raises KIEInvalidIndexPath (message 15, the
    // folder as %1) when something that is not a folder has that name; the
    // value stays stored. A missing folder is accepted; nothing is created.
    void SetIndexFilesPath(const std::u16string& path);
    // The folder as UTF-8, the form file names are built from.
    std::string GetIndexFilesPathAsString() const;

    // ---- Priorities and duplicates ----------------------------------------------

    VorskThread::ThreadPriority::Priority GetIndexingPriority() const { return m_IndexingPriority; }
    void SetIndexingPriority(VorskThread::ThreadPriority::Priority priority) { m_IndexingPriority = priority; }
    // A level outside 0..5 raises KIEInvalidConfiguration (message 12) and
    // leaves the priority as it was.
    void SetIndexingPriority(Priority level) { m_IndexingPriority = ThreadPriorityOf(level); }

    VorskThread::ThreadPriority::Priority GetQueryPriority() const { return m_QueryPriority; }
    void SetQueryPriority(VorskThread::ThreadPriority::Priority priority) { m_QueryPriority = priority; }
    void SetQueryPriority(Priority level) { m_QueryPriority = ThreadPriorityOf(level); }

    // Percent; more than 100 becomes 100.
    std::uint32_t GetDocumentDuplicateFactor() const { return m_DocumentDuplicateFactor; }
    void SetDocumentDuplicateFactor(std::uint32_t percent);

    // ---- Sizes: read in bytes, set in KiB -------------------------------------------
    // A setter stores the value times 1024, brought down to the size's upper
    // bound, then validates. A zero raises message 12 (and stays stored)
    // except for the collections cache and the query cache.

    std::uint32_t GetLexiconFreqCacheSize() const { return m_Sizes[LEXICON_FREQ_CACHE]; }
    void SetLexiconFreqCacheSize(std::uint32_t kib) { SetSize(LEXICON_FREQ_CACHE, kib); }
    std::uint32_t GetLexiconNonFreqCacheSize() const { return m_Sizes[LEXICON_NON_FREQ_CACHE]; }
    void SetLexiconNonFreqCacheSize(std::uint32_t kib) { SetSize(LEXICON_NON_FREQ_CACHE, kib); }
    std::uint32_t GetLexiconStringCFCacheSize() const { return m_Sizes[LEXICON_STRING_CF_CACHE]; }
    void SetLexiconStringCFCacheSize(std::uint32_t kib) { SetSize(LEXICON_STRING_CF_CACHE, kib); }
    std::uint32_t GetLexiconDoubleCFCacheSize() const { return m_Sizes[LEXICON_DOUBLE_CF_CACHE]; }
    void SetLexiconDoubleCFCacheSize(std::uint32_t kib) { SetSize(LEXICON_DOUBLE_CF_CACHE, kib); }
    std::uint32_t GetLexiconLongCFCacheSize() const { return m_Sizes[LEXICON_LONG_CF_CACHE]; }
    void SetLexiconLongCFCacheSize(std::uint32_t kib) { SetSize(LEXICON_LONG_CF_CACHE, kib); }
    std::uint32_t GetLexiconDateCFCacheSize() const { return m_Sizes[LEXICON_DATE_CF_CACHE]; }
    void SetLexiconDateCFCacheSize(std::uint32_t kib) { SetSize(LEXICON_DATE_CF_CACHE, kib); }
    std::uint32_t GetWCLexiconCacheSize() const { return m_Sizes[WC_LEXICON_CACHE]; }
    void SetWCLexiconCacheSize(std::uint32_t kib) { SetSize(WC_LEXICON_CACHE, kib); }
    std::uint32_t GetWCLexiconGrowSize() const { return m_Sizes[WC_LEXICON_GROW]; }
    void SetWCLexiconGrowSize(std::uint32_t kib) { SetSize(WC_LEXICON_GROW, kib); }
    std::uint32_t GetDocumentsIndexGrowSize() const { return m_Sizes[DOCUMENTS_INDEX_GROW]; }
    void SetDocumentsIndexGrowSize(std::uint32_t kib) { SetSize(DOCUMENTS_INDEX_GROW, kib); }
    std::uint32_t GetDocumentsInfoGrowSize() const { return m_Sizes[DOCUMENTS_INFO_GROW]; }
    void SetDocumentsInfoGrowSize(std::uint32_t kib) { SetSize(DOCUMENTS_INFO_GROW, kib); }
    std::uint32_t GetTermsIndexGrowSize() const { return m_Sizes[TERMS_INDEX_GROW]; }
    void SetTermsIndexGrowSize(std::uint32_t kib) { SetSize(TERMS_INDEX_GROW, kib); }
    std::uint32_t GetTermsPositionsGrowSize() const { return m_Sizes[TERMS_POSITIONS_GROW]; }
    void SetTermsPositionsGrowSize(std::uint32_t kib) { SetSize(TERMS_POSITIONS_GROW, kib); }
    std::uint32_t GetTermsInfoGrowSize() const { return m_Sizes[TERMS_INFO_GROW]; }
    void SetTermsInfoGrowSize(std::uint32_t kib) { SetSize(TERMS_INFO_GROW, kib); }
    std::uint32_t GetSmallTermsCacheSize() const { return m_Sizes[SMALL_TERMS_CACHE]; }
    void SetSmallTermsCacheSize(std::uint32_t kib) { SetSize(SMALL_TERMS_CACHE, kib); }
    std::uint32_t GetSmallTermsIndexGrowSize() const { return m_Sizes[SMALL_TERMS_INDEX_GROW]; }
    void SetSmallTermsIndexGrowSize(std::uint32_t kib) { SetSize(SMALL_TERMS_INDEX_GROW, kib); }
    std::uint32_t GetDocIdIndexIdCacheSize() const { return m_Sizes[DOC_ID_INDEX_ID_CACHE]; }
    void SetDocIdIndexIdCacheSize(std::uint32_t kib) { SetSize(DOC_ID_INDEX_ID_CACHE, kib); }
    std::uint32_t GetCollectionsInfoGrowSize() const { return m_Sizes[COLLECTIONS_INFO_GROW]; }
    void SetCollectionsInfoGrowSize(std::uint32_t kib) { SetSize(COLLECTIONS_INFO_GROW, kib); }
    std::uint32_t GetCollectionsCacheSize() const { return m_Sizes[COLLECTIONS_CACHE]; }
    void SetCollectionsCacheSize(std::uint32_t kib) { SetSize(COLLECTIONS_CACHE, kib); }
    std::uint32_t GetSecurityIndexCacheSize() const { return m_Sizes[SECURITY_INDEX_CACHE]; }
    void SetSecurityIndexCacheSize(std::uint32_t kib) { SetSize(SECURITY_INDEX_CACHE, kib); }
    std::uint32_t GetSecurityInfoGrowSize() const { return m_Sizes[SECURITY_INFO_GROW]; }
    void SetSecurityInfoGrowSize(std::uint32_t kib) { SetSize(SECURITY_INFO_GROW, kib); }
    std::uint32_t GetSecurityInfoCacheSize() const { return m_Sizes[SECURITY_INFO_CACHE]; }
    void SetSecurityInfoCacheSize(std::uint32_t kib) { SetSize(SECURITY_INFO_CACHE, kib); }
    std::uint32_t GetQueryCacheSize() const { return m_Sizes[QUERY_CACHE]; }
    void SetQueryCacheSize(std::uint32_t kib) { SetSize(QUERY_CACHE, kib); }

    // ---- Switches, language and query settings --------------------------------------

    // Whether the transaction reader keeps applied transaction files (in
    // the folder "Transactions") instead of deleting them; no setter.
    bool GetTransactionsKeep() const { return m_TransactionsKeep; }

    bool GetDocumentLevelSecurity() const { return m_DocumentLevelSecurity; }
    void SetDocumentLevelSecurity(bool value) { m_DocumentLevelSecurity = value; }
    bool GetEnableWordCorrectorLexicon() const { return m_EnableWordCorrectorLexicon; }
    void SetEnableWordCorrectorLexicon(bool value) { m_EnableWordCorrectorLexicon = value; }
    bool GetEnableWildcards() const { return m_EnableWildcards; }
    void SetEnableWildcards(bool value) { m_EnableWildcards = value; }

    // 4 (the default) is none of the language library's stemmers.
    VorskLanguage::Language::StemmingType GetStemmingType() const { return m_StemmingType; }
    void SetStemmingType(VorskLanguage::Language::StemmingType type) { m_StemmingType = type; }

    const VorskLanguage::StopWords& GetStopWords() const { return m_StopWords; }
    // The stop-word list's own assignment: a list that uses the built-in
    // words keeps none of its own.
    void SetStopWords(const VorskLanguage::StopWords& words) { m_StopWords = words; }
    bool GetHighlightStopWords() const { return m_HighlightStopWords; }
    void SetHighlightStopWords(bool value) { m_HighlightStopWords = value; }

    // Names of the custom fields that ranking, respectively stemming,
    // ignores; callers edit them through the non-const forms.
    const FieldNameSet& GetRankingIgnoredField() const { return m_RankingIgnoredField; }
    FieldNameSet& GetRankingIgnoredField() { return m_RankingIgnoredField; }
    const FieldNameSet& GetStemmingIgnoredField() const { return m_StemmingIgnoredField; }
    FieldNameSet& GetStemmingIgnoredField() { return m_StemmingIgnoredField; }

    const FixedResultsMap& GetFixedResults() const { return m_FixedResults; }
    FixedResultsMap& GetFixedResults() { return m_FixedResults; }

    // The two query limits; their setters do not validate, the next
    // validation refuses a zero.
    std::uint32_t GetMaximumTermsPerQuery() const { return m_MaximumTermsPerQuery; }
    void SetMaximumTermsPerQuery(std::uint32_t count) { m_MaximumTermsPerQuery = count; }
    std::uint32_t GetWildcardsNumberOfTerms() const { return m_WildcardsNumberOfTerms; }
    void SetWildcardsNumberOfTerms(std::uint32_t count) { m_WildcardsNumberOfTerms = count; }

    // Stream form, without version, marker or length: the three ids (2
    // bytes each), folder and id text, indexing and query priorities and
    // duplicate factor, the sizes up to the small-terms index growth,
    // TransactionsKeep, the sizes up to the collections cache,
    // DocumentLevelSecurity, the remaining four sizes, the word-corrector
    // and wildcard switches, the stemmer, the stop words in their own form,
    // HighlightStopWords, the two query limits, the two field-name sets and
    // the pinned documents (a count, then per query text in key order the
    // text, a count of ids and the ids). Integers at their width, sizes in
    // bytes. The reader replaces the sets and the map (a repeated name or
    // text keeps its first occurrence) and validates at the end, so an
    // out-of-range size comes back clamped and a zero one raises. Counts
    // never allocate ahead of the data: short data ends in
    // BinaryStreamGetEOFException.
    friend KEYWORDINDEXENGINE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                                     const KeywordIndexEngineConfig& config);
    friend KEYWORDINDEXENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                                     KeywordIndexEngineConfig& config);

private:
    // The thread priority of a level of the record's own scale.
    static VorskThread::ThreadPriority::Priority ThreadPriorityOf(Priority level);

    void SetSize(SizeSlot slot, std::uint32_t kib);
    // Clamps, then refuses unusable values (message 12).
    void ValidateConfig();

    mutable VorskThread::ReadWriteSemaphore m_Lock;
};

// The settings record a slice shares with its index files: the same record
// with an atomic reference count (0 after construction, never copied);
// the last Release deletes it.
class KEYWORDINDEXENGINE_EXPORT KeywordIndexEngineInternalConfig : public KeywordIndexEngineConfig {
public:
    KeywordIndexEngineInternalConfig() = default;
    explicit KeywordIndexEngineInternalConfig(const KeywordIndexEngineConfig& config)
        : KeywordIndexEngineConfig(config)
    {
    }
    KeywordIndexEngineInternalConfig(const KeywordIndexEngineInternalConfig& other)
        : KeywordIndexEngineConfig(other)
    {
    }
    KeywordIndexEngineInternalConfig& operator=(const KeywordIndexEngineInternalConfig& other)
    {
        KeywordIndexEngineConfig::operator=(other);
        return *this;
    }
    KeywordIndexEngineInternalConfig& operator=(const KeywordIndexEngineConfig& other)
    {
        KeywordIndexEngineConfig::operator=(other);
        return *this;
    }
    ~KeywordIndexEngineInternalConfig() override;

    std::int32_t NbRef() const noexcept { return m_RefCount; }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept;

private:
    Vorsk::SPRefCounter m_RefCount;
};

} // namespace Tolvan
