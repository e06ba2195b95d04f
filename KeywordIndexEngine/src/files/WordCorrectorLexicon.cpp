/*
 * Counts how often words occur and proposes a more common, similar word for a rare one. A words
 * map gives each word a dense id, a file holds one record of counts per id, and an index holds the
 * frequent words by first character and count. Changes collect in m_Pending; PreCommit turns them
 * into finished records in a journal, and Commit copies these into the file. m_Lock guards the
 * words, records, pending changes and total, m_IndexLock the frequent index; where both are held,
 * m_Lock is taken first.
 */
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/WordCorrectorKey.h>

#include "LexiconCrashPoints.h"
#include "SliceConfigReadLock.h"

#include <VorskBTree/VorskBTreeMap.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>
#include <VorskFile/VorskCFileGrow.h>
#include <VorskAlgo/VorskDidYouMeanEditDistance.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <limits>
#include <thread>
#include <vector>

namespace VorskBTree {

// The frequent-word index's key as its 10 stored bytes.
template <>
struct BTreeTraitsT<Tolvan::WordCorrectorKey> {
    static std::uint32_t Size(const Tolvan::WordCorrectorKey&) { return Tolvan::WordCorrectorKey::SIZE; }
    static void Write(const Tolvan::WordCorrectorKey& key, std::uint8_t* buffer, std::uint32_t) { key.Write(buffer); }
    static std::uint32_t Read(Tolvan::WordCorrectorKey& key, const std::uint8_t* data, std::uint32_t size)
    {
        // Checked before Read, which takes a bare pointer and cannot know how many bytes there
        // are.
        if (size < Tolvan::WordCorrectorKey::SIZE)
            Detail::ThrowEndOfData();
        key = Tolvan::WordCorrectorKey::Read(data);
        return Tolvan::WordCorrectorKey::SIZE;
    }
};

} // namespace VorskBTree

namespace Tolvan {

namespace Detail {

// Compares stored keys without decoding them. GetCorrection relies on this order to keep the words
// of one first character together, highest count first.
struct WordCorrectorKeyOrder {
    bool operator()(const VorskBTree::Record& a, const VorskBTree::Record& b) const
    {
        // Keys are fixed at 10 bytes; a shorter one (never stored) orders
        // first rather than being read past its end.
        if (a.KeySize < WordCorrectorKey::SIZE || b.KeySize < WordCorrectorKey::SIZE)
            return a.KeySize < b.KeySize;
        return WordCorrectorKey::Compare(a.Key, b.Key) < 0;
    }
};

} // namespace Detail

namespace {

using Testing::LexiconCrashPoint;
using Testing::ReachLexiconCrashPoint;


// Occurrences after a signed change, kept within 0 .. 2^32 - 1.
std::uint32_t ChangedOccurences(std::uint32_t occurences, std::int64_t change)
{
    // Signed 64-bit arithmetic keeps the sum from wrapping: 5 occurrences with a change of -8 come
    // to -3 and are stored as 0.
    const std::int64_t changed = static_cast<std::int64_t>(occurences) + change;
    if (changed < 0)
        return 0;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(changed, std::numeric_limits<std::uint32_t>::max()));
}

// Tags in the journal. BATCH is followed by a first id, a count and that many records;
// END_OF_JOURNAL is the last value. Both are stored on disk, so new values would make an existing
// journal unreadable.
constexpr std::uint32_t END_OF_JOURNAL = 1;
constexpr std::uint32_t BATCH = 0;
constexpr std::uint32_t COPY_PIECE = 32768;

} // namespace

// Word to id. A new word gets the map's size as its id and words are never erased here, so ids run
// from 0 without gaps.
class WordCorrectorLexicon::WordsMap : public VorskBTree::BTreeMap<std::u16string, std::uint32_t> {
public:
    using BTreeMap::BTreeMap;
};

// Holds words that reached FREQUENT_OCCURENCES, keyed by the count they were last registered with,
// which can differ from their present count.
class WordCorrectorLexicon::FrequentIndex
    : public VorskBTree::BTreeMap<WordCorrectorKey, std::u16string, Detail::WordCorrectorKeyOrder> {
public:
    using BTreeMap::BTreeMap;
};

struct WordCorrectorLexicon::Files {
    std::unique_ptr<WordsMap> Words;
    std::unique_ptr<FrequentIndex> Index;
    // The record of word `id` lies at id * sizeof(OccurencesData).
    std::unique_ptr<VorskFile::CFileGrowT<unsigned int>> Occurences;
    // Where the last word was found or placed; searches start there, since
    // words mostly arrive in ascending order.
    WordsMap::iterator Hint;
    bool HintValid = false;
};

WordCorrectorLexicon::WordCorrectorLexicon(const KeywordIndexEngineConfig& config, bool readOnly) : m_ReadOnly(readOnly)
{
    {
        const Detail::SliceConfigReadLock lock(config);
        m_Folder = config.GetIndexFilesPathAsString();
        m_CacheSize = config.GetWCLexiconCacheSize();
        m_GrowSize = config.GetWCLexiconGrowSize();
    }
    // A journal left from an earlier run is not replayed here; the next Commit does that.
    m_Transaction = std::make_unique<KIETransaction>(m_Folder + "/" + INFO_BASE_NAME + ".trn", true);
    OpenFiles();
}

WordCorrectorLexicon::~WordCorrectorLexicon() = default;

void WordCorrectorLexicon::OpenFiles()
{
    // Filled as a local object and handed to m_Files at the end, so an exception halfway leaves
    // m_Files as it was.
    auto files = std::make_unique<Files>();
    files->Words = std::make_unique<WordsMap>(m_Folder + "/" + WORDS_FILE_NAME, false, true, PAGE_SIZE, m_CacheSize,
                                              m_ReadOnly);
    // New words arrive in no order: full leaves share with a sibling.
    files->Words->SetSiblingSharing(true);
    files->Index = std::make_unique<FrequentIndex>(m_Folder + "/" + INFO_BASE_NAME + ".cor", true, false, PAGE_SIZE,
                                                   m_CacheSize / 3, m_ReadOnly);
    const std::string occurences = m_Folder + "/" + INFO_BASE_NAME + ".info";
    files->Occurences = std::make_unique<VorskFile::CFileGrowT<unsigned int>>(occurences, std::max(m_GrowSize, 8u),
                                                                              VorskFile::CFileBase::RANDOM);
    if (m_ReadOnly) {
        std::error_code error;
        // Read-only mode needs the file to exist, so a missing one is first created by opening it
        // once for writing.
        if (!std::filesystem::exists(occurences, error)) {
            VorskFile::CFileGrowT<unsigned int> probe(occurences, 8);
            probe.Open(VorskFile::CFileBase::MODE_READ_WRITE);
            probe.Close();
        }
        files->Occurences->Open(VorskFile::CFileBase::MODE_READ);
    } else {
        files->Occurences->Open(VorskFile::CFileBase::MODE_READ_WRITE);
    }
    m_Files = std::move(files);
}

// The caller holds m_Lock. A word gets its id at once but its record only on Commit, so an id past
// the file's end is normal: it yields a zero record and false.
bool WordCorrectorLexicon::ReadRecord(std::uint32_t id, OccurencesData& data) const
{
    auto& file = *m_Files->Occurences;
    const std::uint64_t offset = std::uint64_t(id) * sizeof(OccurencesData);
    if (offset + sizeof(OccurencesData) > file.Size()) {
        data = {};
        return false;
    }
    file.Seek(static_cast<unsigned int>(offset), VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
    file.Read(&data, sizeof data, 1, true);
    return true;
}

void WordCorrectorLexicon::BeginTransaction()
{
    m_Transaction->Open(false);
    const VorskThread::CriticalSectionLock lock(m_Lock);
    // Must be the first value in the journal: Commit reads it to set the file back to this size.
    m_Transaction->GetStream() << static_cast<std::uint32_t>(m_Files->Occurences->Size());
    m_Files->Hint = m_Files->Words->Begin();
    m_Files->HintValid = !m_Files->Hint.IsEnd();
}

// The caller holds m_Lock. The search starts at the previous word's position and may therefore
// miss a word that lies earlier; Insert then returns the existing entry and adds nothing. The id
// passed is the size before insertion, so the first word gets 0 and the second 1.
std::uint32_t WordCorrectorLexicon::FindOrAddWord(const std::u16string& word)
{
    WordsMap& words = *m_Files->Words;
    WordsMap::iterator at = m_Files->HintValid ? words.FindEx(m_Files->Hint, word) : words.Find(word);
    if (at.IsEnd())
        // Also finds a word that lies before the hint.
        at = words.Insert({word, words.Size()}).first;
    m_Files->Hint = at;
    m_Files->HintValid = true;
    return at->second;
}

// Changes only memory, apart from adding a new word to the map. The record in the file stays as it
// is until the journal is replayed.
void WordCorrectorLexicon::AddWord(const std::u16string& word, std::uint32_t occurences)
{
    const VorskThread::CriticalSectionLock lock(m_Lock);
    const std::uint32_t id = FindOrAddWord(word);
    auto [pending, created] = m_Pending.try_emplace(id);
    // The text is kept with the change because Register needs it later and the records hold only
    // numbers.
    if (created)
        pending->second.Word = word;
    pending->second.Change += occurences;
    m_Total += occurences;
}

void WordCorrectorLexicon::DeleteDocuments(const WordOccurences& deleted)
{
    // The loop works on its own copy, so changes to the caller's map cannot disturb it while the
    // lock is released.
    const WordOccurences words = deleted;
    m_Lock.Enter();
    WordsMap& map = *m_Files->Words;
    WordsMap::iterator start = map.Begin();
    std::uint32_t count = 0;
    try {
        for (const auto& [word, occurences] : words) {
            // FindEx only looks onward from the last word found, so a miss is checked with a full
            // search. Words unknown to the map are skipped.
            WordsMap::iterator at = start.IsEnd() ? map.Find(word) : map.FindEx(start, word);
            if (at.IsEnd())
                at = map.Find(word);
            if (!at.IsEnd()) {
                start = at;
                auto [pending, created] = m_Pending.try_emplace(at->second);
                if (created)
                    pending->second.Word = word;
                pending->second.Change -= occurences;
            }
            // Gives other threads a turn at the lock, first after word one and then once every
            // DELETE_YIELD_INTERVAL words. This is why the lock is handled by hand, with a catch
            // block to release it.
            if (count++ % DELETE_YIELD_INTERVAL == 0) {
                m_Lock.Leave();
                std::this_thread::yield();
                m_Lock.Enter();
            }
        }
    } catch (...) {
        m_Lock.Leave();
        throw;
    }
    m_Lock.Leave();
}

// Commit consumes the tag and UpdateIndexData the rest, so the order must match there.
void WordCorrectorLexicon::WriteBatch(std::uint32_t firstID, std::uint32_t count, const OccurencesData* records)
{
    Vorsk::BinaryStream& stream = m_Transaction->GetStream();
    stream << BATCH << firstID << count;
    stream.Write(records, count * static_cast<std::uint32_t>(sizeof(OccurencesData)));
}

// Brings the frequent index in line with a word's new count and notes in the record which count
// the index now uses. The record is changed in place, so this has to run before its batch is
// written. A word registered at 100 stays where it is while its count is 51 to 199 and frequent,
// which spares the index an update on every small change.
void WordCorrectorLexicon::Register(const std::u16string& word, std::uint32_t id, OccurencesData& record)
{
    // Widened so that doubling the registered count cannot wrap.
    const std::uint64_t occurences = record.Occurences;
    const std::uint64_t registered = record.RegisteredOccurences;
    if (occurences < FREQUENT_OCCURENCES && registered < FREQUENT_OCCURENCES)
        return;
    // A placed word moves only when its count has doubled or halved.
    if (occurences < 2 * registered && occurences > registered / 2 && occurences >= FREQUENT_OCCURENCES)
        return;
    const std::uint16_t first = word.empty() ? 0 : static_cast<std::uint16_t>(word[0]);
    const VorskThread::CriticalSectionLock lock(m_IndexLock);
    if (registered >= FREQUENT_OCCURENCES) {
        // The old key can be rebuilt only from the registered count, not from the current one. A
        // zero there then marks the word as not in the index.
        m_Files->Index->Erase(WordCorrectorKey{first, record.RegisteredOccurences, id});
        record.RegisteredOccurences = 0;
    }
    if (occurences >= FREQUENT_OCCURENCES) {
        record.RegisteredOccurences = record.Occurences;
        m_Files->Index->Insert({WordCorrectorKey{first, record.Occurences, id}, word});
    }
}

// Turns the pending changes into finished records, grouped in batches that cover up to
// BATCH_RECORDS neighbouring ids. This relies on m_Pending running in ascending id order. Pending
// ids 10, 12 and 15 give one batch of six records, in which 11, 13 and 14 keep their values from
// the file. The caller holds m_Lock.
void WordCorrectorLexicon::WriteCacheToTrn(const std::atomic<bool>& stop)
{
    std::vector<OccurencesData> batch(BATCH_RECORDS);
    bool open = false;
    std::uint32_t firstID = 0;
    std::uint32_t lastID = 0;
    auto& file = *m_Files->Occurences;
    const std::uint32_t recordsInFile = file.Size() / sizeof(OccurencesData);
    for (auto& [id, pending] : m_Pending) {
        if (stop)
            break;
        if (open && id - firstID >= BATCH_RECORDS) {
            WriteBatch(firstID, lastID - firstID + 1, batch.data());
            open = false;
        }
        if (!open) {
            // Cleared because the batch still holds the previous one's records, and ids past the
            // file's end must start from zero.
            std::fill(batch.begin(), batch.end(), OccurencesData{});
            if (id < recordsInFile) {
                // Added in 64 bits so that an id near the top of the range cannot wrap.
                const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::uint64_t>(recordsInFile, std::uint64_t(id) + BATCH_RECORDS));
                file.Seek(id * static_cast<unsigned int>(sizeof(OccurencesData)), VorskFile::CFileBase::FROM_BEGIN,
                          VorskFile::CFileBase::FORWARD);
                file.Read(batch.data(), sizeof(OccurencesData), end - id, true);
            }
            firstID = id;
            open = true;
        }
        OccurencesData& record = batch[id - firstID];
        lastID = id;
        record.Occurences = ChangedOccurences(record.Occurences, pending.Change);
        Register(pending.Word, id, record);
    }
    m_Pending.clear();
    if (open)
        WriteBatch(firstID, lastID - firstID + 1, batch.data());
}

// Prepares the words first, then writes and closes the journal, and prepares the index last. If
// stopped, it returns with no end tag in the journal, the journal still open and the index not
// prepared.
void WordCorrectorLexicon::PreCommit(const std::atomic<bool>& stop)
{
    {
        const VorskThread::CriticalSectionLock lock(m_Lock);
        m_Files->Words->PreCommit();
        m_Files->HintValid = false;
        ReachLexiconCrashPoint(LexiconCrashPoint::WORDS_PRECOMMITTED);
        WriteCacheToTrn(stop);
        ReachLexiconCrashPoint(LexiconCrashPoint::BATCHES_WRITTEN);
        if (stop)
            return;
        m_Transaction->GetStream() << END_OF_JOURNAL;
        m_Pending.clear();
        m_Transaction->Close();
        ReachLexiconCrashPoint(LexiconCrashPoint::WORDS_JOURNAL_CLOSED);
    }
    if (stop)
        return;
    const VorskThread::CriticalSectionLock lock(m_IndexLock);
    m_Files->Index->PreCommit();
    ReachLexiconCrashPoint(LexiconCrashPoint::INDEX_PRECOMMITTED);
}

void WordCorrectorLexicon::UpdateIndexData(Vorsk::BinaryStream& stream)
{
    std::uint32_t firstID = 0;
    std::uint32_t count = 0;
    stream >> firstID >> count;
    // Both products are 64-bit, so the range check below sees the true sizes.
    const std::uint64_t bytes = std::uint64_t(count) * sizeof(OccurencesData);
    const std::uint64_t offset = std::uint64_t(firstID) * sizeof(OccurencesData);
    // A damaged batch is refused before anything is written: records
    // belong to words of the words map, whose ids are dense.
    if (count == 0 || count > BATCH_RECORDS || std::uint64_t(firstID) + count > m_Files->Words->Size() ||
        offset + bytes > std::numeric_limits<unsigned int>::max())
        throw Vorsk::BinaryStreamGetEOFException();
    // Also comes before the first write, so that a journal cut short doesn't leave half a batch in
    // the file.
    m_Transaction->CheckBytesLeft(bytes);
    auto& file = *m_Files->Occurences;
    file.Seek(static_cast<unsigned int>(offset), VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
    // Copied in pieces to limit memory: 80000 bytes would go as 32768, 32768 and 14464.
    std::vector<std::uint8_t> piece(std::min<std::uint64_t>(bytes, COPY_PIECE));
    for (std::uint64_t left = bytes; left != 0;) {
        const auto size = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, COPY_PIECE));
        stream.Read(piece.data(), size);
        file.Write(piece.data(), size, 1);
        left -= size;
    }
}

// Replays the journal if there is one, then commits the index. Batches hold final records, not
// differences, so replaying one twice gives the same result; that is what allows a stopped or
// failed replay to start over.
void WordCorrectorLexicon::Commit(const std::atomic<bool>& stop)
{
    if (m_Transaction->Exists()) {
        m_Transaction->Open(true);
        try {
            Vorsk::BinaryStream& stream = m_Transaction->GetStream();
            std::uint32_t size = 0;
            stream >> size;
            {
                const VorskThread::CriticalSectionLock lock(m_Lock);
                // Comes before the batches because UpdateIndexData checks their ids against the
                // size of the words map.
                m_Files->Words->Commit();
                m_Files->HintValid = false;
                // The file held records of words only.
                if (size % sizeof(OccurencesData) != 0 ||
                    size / sizeof(OccurencesData) > m_Files->Words->Size())
                    throw Vorsk::BinaryStreamGetEOFException();
                m_Files->Occurences->Resize(size);
            }
            ReachLexiconCrashPoint(LexiconCrashPoint::WORDS_COMMITTED);
            bool ended = false;
            while (!ended && !stop) {
                std::uint32_t tag = 0;
                stream >> tag;
                if (tag == END_OF_JOURNAL) {
                    ended = true;
                } else if (tag == BATCH) {
                    // Taken for one batch at a time, so other threads can get in between batches.
                    const VorskThread::CriticalSectionLock lock(m_Lock);
                    UpdateIndexData(stream);
                    ReachLexiconCrashPoint(LexiconCrashPoint::BATCH_REPLAYED);
                } else {
                    throw Vorsk::BinaryStreamGetEOFException();
                }
            }
            const VorskThread::CriticalSectionLock lock(m_Lock);
            // The records must be flushed before the journal is cleared, as until then the journal
            // is their only sure copy.
            m_Files->Occurences->Flush();
            ReachLexiconCrashPoint(LexiconCrashPoint::OCCURENCES_FLUSHED);
            m_Transaction->Close();
            // A replay stopped before the end keeps its journal: the next
            // Commit runs it again from the start.
            if (ended) {
                m_Transaction->Clear();
                ReachLexiconCrashPoint(LexiconCrashPoint::WORDS_JOURNAL_DELETED);
            }
        } catch (...) {
            // Closed but not cleared, so the journal remains for another attempt.
            if (m_Transaction->IsOpen())
                m_Transaction->Close();
            throw;
        }
    } else {
        const VorskThread::CriticalSectionLock lock(m_Lock);
        m_Files->Words->Commit();
        m_Files->HintValid = false;
    }
    const VorskThread::CriticalSectionLock lock(m_IndexLock);
    m_Files->Index->Commit();
    ReachLexiconCrashPoint(LexiconCrashPoint::INDEX_COMMITTED);
}

void WordCorrectorLexicon::Rollback()
{
    {
        const VorskThread::CriticalSectionLock lock(m_Lock);
        m_Files->Words->Rollback();
        m_Files->HintValid = false;
        m_Pending.clear();
        m_Transaction->Clear();
    }
    const VorskThread::CriticalSectionLock lock(m_IndexLock);
    m_Files->Index->Rollback();
}

// Looks for a word whose frequency, reduced by its edit distance, beats the word's own. An empty
// `correction` means nothing better was found. The result is true for words too short to correct
// and for those with a record, and false for unknown ones or when another thread holds m_Lock,
// which this method does not wait for.
bool WordCorrectorLexicon::GetCorrection(const std::u16string& word, std::u16string& correction)
{
    correction.clear();
    if (word.size() < MIN_CORRECTED_LENGTH)
        return true;
    if (!m_Lock.TryEnter())
        return false;
    std::int64_t total = 0;
    bool known = false;
    std::uint32_t occurences = 0;
    try {
        total = m_Total;
        const auto at = std::as_const(*m_Files->Words).Find(word);
        OccurencesData data;
        if (!at.IsEnd() && ReadRecord(at->second, data)) {
            known = true;
            occurences = data.Occurences;
        }
    } catch (...) {
        m_Lock.Leave();
        throw;
    }
    m_Lock.Leave();
    // Also keeps the divisions below from dividing by zero.
    if (total <= 0)
        return known;

    VorskAlgo::DidYouMeanEditDistance distance;
    std::set<char16_t> firsts;
    distance.GetCompatibleChar(word[0], firsts);
    firsts.insert(word[0]);
    const double totalOccurences = static_cast<double>(total);
    // The fewest occurrences a candidate needs to beat the best score: the
    // cheapest edit (2) weighs 1 / 256.
    std::uint64_t threshold = std::max<std::uint64_t>(std::uint64_t(occurences) * 256, FREQUENT_OCCURENCES);
    // The word's own score: with no edits the divisor is 1, leaving its plain frequency.
    double best = occurences / totalOccurences;
    const double length = static_cast<double>(word.size());

    const VorskThread::CriticalSectionLock lock(m_IndexLock);
    const FrequentIndex& index = *m_Files->Index;
    std::vector<FrequentIndex::const_iterator> cursors;
    for (const char16_t first : firsts) {
        // The highest possible count leads to the group's most frequent word. If the character has
        // no words, the position belongs to another character, hence the check.
        auto at = index.LowerBound(WordCorrectorKey{first, 0xFFFFFFFF, 0});
        if (!at.IsEnd() && at->first.FirstChar == first)
            cursors.push_back(at);
    }
    // The groups are visited in turn, most frequent word first, each until
    // its words fall below the threshold.
    for (std::size_t i = 0; !cursors.empty(); i = i >= cursors.size() ? 0 : i) {
        auto& cursor = cursors[i];
        // A copy, because the cursor moves on before the key is compared again.
        const WordCorrectorKey key = cursor->first;
        const std::u16string& candidate = cursor->second;
        const double candidateLength = static_cast<double>(candidate.size());
        const double longer = std::max(length, candidateLength);
        // A cheap test ahead of the edit distance: lengths 8 and 6 differ by 0.25 and pass, 8 and
        // 5 by 0.375 and don't.
        if (std::fabs(length - candidateLength) / longer < 0.26) {
            const double half = distance.GetEditDistance(word, candidate) / 2.0;
            if (half / std::max(length, 1.0) < 0.26) {
                // With a total of 1000000, a word seen 3 times scores 0.000003. A candidate seen
                // 1000 times at distance 2 has half = 1 and scores 0.001 / 256, about 0.0000039,
                // so it wins.
                const double score = key.Occurences / totalOccurences / std::pow(half + 1.0, 8);
                if (score > best) {
                    best = score;
                    correction = candidate;
                    // Turns the new best score into the count needed at the cheapest edit, here
                    // about 1000, so every group can end sooner.
                    threshold = std::max<std::uint64_t>(threshold, static_cast<std::uint64_t>(totalOccurences * score * 256));
                }
            }
        }
        ++cursor;
        // Counts fall within a group, so the first one below the threshold ends it. Erasing moves
        // the next cursor to position i, which is why i advances only when the cursor stays.
        if (!cursor.IsEnd() && cursor->first.FirstChar == key.FirstChar && cursor->first.Occurences >= threshold)
            ++i;
        else
            cursors.erase(cursors.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The word itself may be in the index under an older, higher count and so win against its own
    // present score.
    if (correction == word)
        correction.clear();
    return known;
}

void WordCorrectorLexicon::Shrink(const std::u16string&, Vorsk::BinaryStreamBuf& info, const std::atomic<bool>&)
{
    SaveInfo(info);
}

// Takes the locks in the same order as PreCommit, which reaches Register with m_Lock held; the
// reverse order could deadlock.
std::uint64_t WordCorrectorLexicon::GetDiskSpaceUsed() const
{
    const VorskThread::CriticalSectionLock lock(m_Lock);
    const VorskThread::CriticalSectionLock indexLock(m_IndexLock);
    return m_Files->Words->GetDiskSpaceUsed() + m_Files->Occurences->Allocated() + m_Files->Index->GetDiskSpaceUsed();
}

// Includes words whose count has dropped to zero, since deleting occurrences never removes a word.
std::uint32_t WordCorrectorLexicon::GetNumberOfWords() const
{
    const VorskThread::CriticalSectionLock lock(m_Lock);
    return m_Files->Words->Size();
}

std::int64_t WordCorrectorLexicon::GetNumberOfOccurence() const
{
    const VorskThread::CriticalSectionLock lock(m_Lock);
    return m_Total;
}

void WordCorrectorLexicon::LoadInfo(Vorsk::BinaryStreamBuf& info)
{
    Vorsk::BinaryStream stream(info);
    std::int64_t total = 0;
    stream >> total;
    // Locked only after the read, so a stream that ends early leaves m_Total unchanged.
    const VorskThread::CriticalSectionLock lock(m_Lock);
    m_Total = total;
}

void WordCorrectorLexicon::SaveInfo(Vorsk::BinaryStreamBuf& info)
{
    Vorsk::BinaryStream stream(info);
    std::int64_t total = 0;
    {
        const VorskThread::CriticalSectionLock lock(m_Lock);
        total = m_Total;
    }
    stream << total;
}

// True means the word is in the map, even if its record is not written yet and `data` is all zero.
// Pending changes are not included. `id` may be null and is left unset for an unknown word.
bool WordCorrectorLexicon::GetOccurences(const std::u16string& word, OccurencesData& data, std::uint32_t* id) const
{
    const VorskThread::CriticalSectionLock lock(m_Lock);
    data = {};
    const auto at = std::as_const(*m_Files->Words).Find(word);
    if (at.IsEnd())
        return false;
    if (id != nullptr)
        *id = at->second;
    ReadRecord(at->second, data);
    return true;
}

// Calls `visit` with m_IndexLock held, so a slow callback holds up GetCorrection and commits. The
// count passed is the one the word was registered with.
void WordCorrectorLexicon::VisitFrequentWords(void (*visit)(void* context, std::uint16_t first,
                                                            std::uint32_t occurences, std::uint32_t id,
                                                            const std::u16string& word),
                                              void* context) const
{
    const VorskThread::CriticalSectionLock lock(m_IndexLock);
    for (const auto& [key, word] : std::as_const(*m_Files->Index))
        visit(context, key.FirstChar, key.Occurences, key.WordID, word);
}

} // namespace Tolvan
