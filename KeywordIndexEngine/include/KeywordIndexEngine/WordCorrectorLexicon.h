#pragma once
// The word-corrector lexicon of a slice: every word its transactions
// deliver, with its number of occurrences, and did-you-mean corrections
// drawn from the frequent words.
//
// Files, in the slice's index files folder:
//   "WCLWordsId.ltr"  B-tree from the word (UTF-16, u16 count then the code
//                     units; code-unit order, the shorter first) to its id.
//                     Ids are dense (0, 1, 2, ...) and words never leave.
//   "WCLInfo.info"    growable file of 8-byte records, the record of id i
//                     at 8 * i: u32 occurrences, u32 the occurrences the
//                     word is registered under in the frequent-word index
//                     (0: not there). Past the end both are 0.
//   "WCLInfo.cor"     the frequent-word index: B-tree from WordCorrectorKey
//                     (first code unit, registered occurrences, id) to the
//                     word. A word stands there at most once, under its
//                     record's registered occurrences, and only when those
//                     are 32 or more. It is moved only when its occurrences
//                     have doubled or halved since it was placed, and
//                     leaves when they fall below 32.
//   "WCLInfo.trn"     the journal (compressed KIETransaction): u32 size of
//                     "WCLInfo.info" when the transaction began; batches
//                     (u32 0, u32 first id, u32 n of 1 to 8192, then the n
//                     records' new contents); u32 1 at the end.
//
// Transactions. AddWord and DeleteDocuments change the words map at once
// and collect the changes of occurrences in memory; PreCommit turns them
// into the journal's batches (re-keying frequent words as it goes) and
// pre-commits both maps; Commit commits the words map, replays the journal
// into the occurrence file (cut back first to the size it had when the
// transaction began, so a replay may run any number of times), deletes the
// journal and commits the frequent-word index. A Commit stopped by its
// flag, or killed, keeps the journal, and the next Commit completes it.
// Rollback drops every change since the last commit.
//
// Occurrences never go below 0: a deletion larger than the stored count
// leaves 0 (and more than 2^32 - 1 leaves 2^32 - 1).
//
// The total (every occurrence ever added) lives in memory and in the
// slice's information file (SaveInfo, LoadInfo: 8 bytes little-endian).
//
// Locks: the main lock guards the words map, the occurrence file, the
// pending changes, the journal and the total; the index lock guards the
// frequent-word index. Where both are held the main lock comes first.
// GetCorrection runs on query threads: it only tries the main lock, and
// answers "unknown, no correction" while a writer holds it.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskMem/VorskCriticalSection.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Tolvan {

class KeywordIndexEngineConfig;
class KIETransaction;

class KEYWORDINDEXENGINE_EXPORT WordCorrectorLexicon : public Vorsk::RefCounted {
public:
    static constexpr const char* WORDS_FILE_NAME = "WCLWordsId.ltr";
    static constexpr const char* INFO_BASE_NAME = "WCLInfo";
    static constexpr std::uint32_t PAGE_SIZE = 65536;
    // Words with at least this many occurrences stand in the frequent-word
    // index.
    static constexpr std::uint32_t FREQUENT_OCCURENCES = 32;
    // Records per journal batch (64 KiB).
    static constexpr std::uint32_t BATCH_RECORDS = 8192;
    // Words shorter than this are never corrected.
    static constexpr std::size_t MIN_CORRECTED_LENGTH = 4;
    // DeleteDocuments lets other users of the main lock in every so many
    // words.
    static constexpr std::uint32_t DELETE_YIELD_INTERVAL = 100;

    struct OccurencesData {
        std::uint32_t Occurences = 0;
        std::uint32_t RegisteredOccurences = 0;
    };
    static_assert(sizeof(OccurencesData) == 8);

    // Word -> occurrences to take away.
    using WordOccurences = std::map<std::u16string, std::uint32_t>;

    // Opens or creates the three data files with the configuration's cache
    // and grow sizes (read under its reader lock). The total starts at 0.
    WordCorrectorLexicon(const KeywordIndexEngineConfig& config, bool readOnly);
    ~WordCorrectorLexicon() override;

    WordCorrectorLexicon(const WordCorrectorLexicon&) = delete;
    WordCorrectorLexicon& operator=(const WordCorrectorLexicon&) = delete;

    // Starts the journal with the occurrence file's size.
    void BeginTransaction();
    // The word occurs `occurences` more times. A new word gets the next id.
    void AddWord(const std::u16string& word, std::uint32_t occurences);
    // The words occur that many times less; unknown words are skipped. The
    // total does not change.
    void DeleteDocuments(const WordOccurences& words);
    // Writes the changes to the journal, closes it and pre-commits both
    // maps. When `stop` becomes true it returns early with the journal
    // open; the caller then rolls back.
    void PreCommit(const std::atomic<bool>& stop);
    // Applies the journal (when there is one) and commits both maps. When
    // `stop` becomes true before the journal's end, the journal is kept for
    // the next Commit.
    void Commit(const std::atomic<bool>& stop);
    void Rollback();
    void RecoveryDone() {}

    // True when `word` is known or shorter than 4 code units. `correction`
    // gets the suggested word, or is emptied: the most likely word among
    // the frequent ones beginning with the word's first code unit or a
    // compatible one, within a small did-you-mean distance and clearly more
    // frequent than the word itself. While the main lock is busy: false
    // and no correction.
    bool GetCorrection(const std::u16string& word, std::u16string& correction);

    // Compaction keeps every file; it only writes the total to the new
    // information stream, as SaveInfo does.
    void Shrink(const std::u16string& folder, Vorsk::BinaryStreamBuf& info, const std::atomic<bool>& stop);

    std::uint64_t GetDiskSpaceUsed() const;
    std::uint32_t GetNumberOfWords() const;
    std::int64_t GetNumberOfOccurence() const;
    void LoadInfo(Vorsk::BinaryStreamBuf& info);
    void SaveInfo(Vorsk::BinaryStreamBuf& info);

    // The stored record of `word` (zeros for an unknown word or one past
    // the file's end), and its id when known.
    bool GetOccurences(const std::u16string& word, OccurencesData& data, std::uint32_t* id = nullptr) const;
    // Calls `visit` for each entry of the frequent-word index in key order:
    // (first code unit, registered occurrences, id, word).
    template <class Visit>
    void ForEachFrequentWord(Visit visit) const;

private:
    // Tests hold the main lock through it, as a writer would.
    friend class WordCorrectorLexiconProbe;

    class WordsMap;
    class FrequentIndex;
    struct Files;
    struct PendingChange {
        std::u16string Word;
        std::int64_t Change = 0;
    };

    void OpenFiles();
    std::uint32_t FindOrAddWord(const std::u16string& word);
    void WriteCacheToTrn(const std::atomic<bool>& stop);
    void WriteBatch(std::uint32_t firstID, std::uint32_t count, const OccurencesData* records);
    void UpdateIndexData(Vorsk::BinaryStream& stream);
    void Register(const std::u16string& word, std::uint32_t id, OccurencesData& record);
    bool ReadRecord(std::uint32_t id, OccurencesData& data) const;
    void VisitFrequentWords(void (*visit)(void* context, std::uint16_t first, std::uint32_t occurences,
                                          std::uint32_t id, const std::u16string& word),
                            void* context) const;

    bool m_ReadOnly;
    std::string m_Folder;
    std::uint32_t m_CacheSize;
    std::uint32_t m_GrowSize;
    std::unique_ptr<Files> m_Files;
    std::map<std::uint32_t, PendingChange> m_Pending;
    mutable VorskThread::CriticalSection m_Lock{4000};
    mutable VorskThread::CriticalSection m_IndexLock{4000};
    std::unique_ptr<KIETransaction> m_Transaction;
    std::int64_t m_Total = 0;
};

template <class Visit>
void WordCorrectorLexicon::ForEachFrequentWord(Visit visit) const
{
    VisitFrequentWords(
        [](void* context, std::uint16_t first, std::uint32_t occurences, std::uint32_t id, const std::u16string& word) {
            (*static_cast<Visit*>(context))(first, occurences, id, word);
        },
        &visit);
}

} // namespace Tolvan
