/*
 * Answers wildcard lookups over terms with a B-tree that maps rotations of a term, closed by a
 * marker, to the term's id. A term is stored under all its rotations, so a fixed piece anywhere
 * inside it becomes the prefix of some key. A lookup cuts the pattern into fixed pieces, scans the
 * keys that start with each piece, rebuilds the terms and matches them against the whole pattern.
 * Additions, lookups, commits and size queries share the map under m_Lock. Additions become
 * permanent through PreCommit followed by Commit, or are dropped by Rollback.
 */
#include <KeywordIndexEngine/RotatedLexicon.h>

#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/LexiconTermSource.h>

#include "LexiconCrashPoints.h"
#include "SliceConfigReadLock.h"

#include <VorskBTree/VorskBTreeMap.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskWildCard.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Tolvan {

class RotatedLexicon::RotationMap : public VorskBTree::BTreeMap<std::string, std::uint32_t> {
public:
    using BTreeMap::BTreeMap;
};

namespace {

bool IsRotatedWildcard(char c)
{
    return c == '*' || c == '?';
}

} // namespace

// Takes the configuration's lock just while the folder is read; the inner scope releases it before
// the file is opened.
RotatedLexicon::RotatedLexicon(const KeywordIndexEngineConfig& config, bool readOnly) : m_ReadOnly(readOnly)
{
    {
        const Detail::SliceConfigReadLock lock(config);
        m_FileName = config.GetIndexFilesPathAsString() + "/" + FILE_NAME;
    }
    OpenFiles();
}

// Defined here, after RotationMap is complete, because destroying the map through its owning
// pointer needs the full type.
RotatedLexicon::~RotatedLexicon() = default;

void RotatedLexicon::OpenFiles()
{
    // Closes the old map first: the assignment below would otherwise construct the new map on the
    // same file while the old one is still open.
    m_Map.reset();
    m_Map = std::make_unique<RotationMap>(m_FileName, false, true, PAGE_SIZE, CACHE_SIZE, m_ReadOnly);
    // The rotations of a term scatter over the whole key range: full
    // leaves share with a sibling before they split.
    m_Map->SetSiblingSharing(true);
}

// Appends the n + 1 rotations of a term of n bytes and its marker. Writing M for the marker, "ab"
// gives "abM", "Mab" and "bMa". What `rotations` already holds is kept, so a caller that reuses
// the vector clears it first.
void RotatedLexicon::Rotate(const std::string& term, std::vector<std::string>& rotations)
{
    rotations.reserve(rotations.size() + term.size() + 1);
    std::string key = term;
    key.push_back(MARKER);
    for (std::size_t i = 0; i <= term.size(); ++i) {
        rotations.push_back(key);
        // The last byte moves to the front.
        std::rotate(key.begin(), key.end() - 1, key.end());
    }
}

// Appends the fixed runs between wildcards, with the marker added where the pattern is anchored.
// Writing M for the marker, "ab*cd" gives "Mab" and "cdM", "*ab*" gives "ab", and "ab*" gives
// "Mab". A pattern made of wildcards alone gives no pieces.
void RotatedLexicon::GetSubExpressions(const std::string& pattern, std::vector<std::string>& pieces)
{
    const std::size_t firstPiece = pieces.size();
    std::size_t start = 0;
    bool startsWithWildcard = false;
    bool endsWithWildcard = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (!IsRotatedWildcard(pattern[i]))
            continue;
        if (i == 0)
            startsWithWildcard = true;
        if (i + 1 == pattern.size())
            endsWithWildcard = true;
        // Neighbouring wildcards, or one at the very start, leave an empty run, which is not a
        // piece.
        if (i > start)
            pieces.push_back(pattern.substr(start, i - start));
        start = i + 1;
    }
    if (!endsWithWildcard && start < pattern.size())
        pieces.push_back(pattern.substr(start));
    if (pieces.size() == firstPiece)
        return;
    // The term must begin with the first piece, and in a rotation the marker stands right before
    // the term's first byte.
    if (!startsWithWildcard)
        pieces[firstPiece].insert(pieces[firstPiece].begin(), MARKER);
    if (!endsWithWildcard)
        pieces.back().push_back(MARKER);
}

// Undoes a rotation: the term is what follows the marker, then what precedes it, so "cdMab" gives
// "abcd" (M is the marker). The two arguments must be different strings, since `term` is
// overwritten before `rotation` is read again. Without a marker `term` stays as it was.
bool RotatedLexicon::GetOriginalTerm(const std::string& rotation, std::string& term)
{
    const std::size_t marker = rotation.rfind(MARKER);
    if (marker == std::string::npos)
        return false;
    term.assign(rotation, marker + 1, std::string::npos);
    term.append(rotation, 0, marker);
    return true;
}

void RotatedLexicon::AddTerm(const std::string& term, std::uint32_t id)
{
    // A second marker would make it impossible to tell where the term starts in a rotation, so
    // such a term is left out.
    if (term.find(MARKER) != std::string::npos)
        return;
    std::vector<std::string> rotations;
    Rotate(term, rotations);
    const VorskThread::CriticalSectionLock lock(m_Lock);
    for (const std::string& rotation : rotations)
        m_Map->Insert({rotation, id});
}

// Works in runs of ADD_TERMS_RUN terms and releases the lock between runs, so that lookups can get
// in. The stop flag is looked at between runs too: a stopped call leaves the earlier runs in the
// map, still to be committed or rolled back.
void RotatedLexicon::AddTerms(const TermIDs& terms, const std::atomic<bool>& stop)
{
    // In the order given, as AddTerm one by one would store them: with
    // sibling sharing, keys that come in ascending order would make every
    // full leaf shift its records into its neighbour again and again.
    std::vector<std::string> rotations;
    for (std::size_t first = 0; first < terms.size() && !stop.load(std::memory_order_relaxed);
         first += ADD_TERMS_RUN) {
        const std::size_t last = std::min(terms.size(), first + ADD_TERMS_RUN);
        const VorskThread::CriticalSectionLock lock(m_Lock);
        for (std::size_t i = first; i < last; ++i) {
            const auto& [term, id] = terms[i];
            if (term.find(MARKER) != std::string::npos)
                continue;
            rotations.clear();
            Rotate(term, rotations);
            for (const std::string& rotation : rotations)
                m_Map->Insert({rotation, id});
        }
    }
}

// Collects the terms under each piece without matching the full pattern, so the result is a union
// that may hold the same term several times. The terms lie end to end in `bytes` and are referred
// to by offset, because the string may move as it grows. MAX_RAW_CANDIDATES limits the total over
// all pieces.
void RotatedLexicon::GetRawCandidates(const std::vector<std::string>& pieces, std::vector<RawCandidate>& raw,
                                      std::string& bytes) const
{
    if (raw.capacity() < 1024) {
        raw.reserve(1024);
        bytes.reserve(16384);
    }
    const VorskThread::CriticalSectionLock lock(m_Lock);
    const RotationMap& map = *m_Map;
    // The records are read in place, inside one operation scope.
    const VorskBTree::BTree::CacheOperation scope(map);
    for (const std::string& piece : pieces) {
        const char* const pieceBytes = piece.data();
        const std::size_t pieceLength = piece.size();
        for (auto at = map.LowerBound(piece).GetPosition(); !at.IsEnd() && raw.size() < MAX_RAW_CANDIDATES; ++at) {
            const VorskBTree::Record record = map.GetRecord(at.GetCurrentPage(), at.GetCurrentRecord());
            const std::uint8_t* key = record.Key;
            const std::uint8_t* const end = record.Key + record.KeySize;
            std::uint32_t length = 0;
            if (!VorskBTree::Detail::ReadPrefix(key, end, length) || length > static_cast<std::uint32_t>(end - key) ||
                record.ValueSize < 4)
                continue;
            const char* const rotation = reinterpret_cast<const char*>(key);
            // Keys with a common prefix are neighbours, so the first key that does not start with
            // the piece ends this piece's scan.
            if (length < pieceLength || std::char_traits<char>::compare(rotation, pieceBytes, pieceLength) != 0)
                break;
            // Back to the term: the bytes after the last marker, then those
            // before it. A key without a marker is no rotation.
            std::uint32_t marker = length;
            while (marker != 0 && rotation[marker - 1] != MARKER)
                --marker;
            if (marker == 0)
                continue;
            --marker;
            std::uint32_t id;
            std::memcpy(&id, record.Value, 4);
            raw.push_back({id, static_cast<std::uint32_t>(bytes.size()), length - 1});
            // For "cdMab" (M is the marker) `marker` is 2 and `length` 5: 2 bytes from offset 3
            // give "ab", then the first 2 give "cd".
            bytes.append(rotation + marker + 1, length - 1 - marker).append(rotation, marker);
        }
    }
}

// Appends at most one term per id, in ascending id order, and leaves what `terms` already holds. A
// pattern without a fixed piece adds nothing.
void RotatedLexicon::GetCandidates(const std::string& pattern, TermList& terms) const
{
    std::vector<std::string> pieces;
    GetSubExpressions(pattern, pieces);
    if (pieces.empty())
        return;
    std::vector<RawCandidate> raw;
    std::string bytes;
    GetRawCandidates(pieces, raw, bytes);
    if (raw.empty())
        return;

    // A term found through several rotations or pieces comes out once; an
    // id keeps its smallest matching term. The order is taken on (id,
    // position) numbers, so no term is moved.
    std::vector<std::uint64_t> order(raw.size());
    // The id fills the upper 32 bits and the position in `raw` the lower, so sorting plain numbers
    // brings the entries of one id together.
    for (std::size_t i = 0; i < raw.size(); ++i)
        order[i] = std::uint64_t(raw[i].ID) << 32 | i;
    std::sort(order.begin(), order.end());
    const Vorsk::FastWildCardT<char> wildcard(pattern);
    // One piece and only '*' around it: every rotation found is a match
    // (unless the pattern holds the marker, which can join a term's end to
    // its start).
    const bool everyMatches = pieces.size() == 1 && pattern.find_first_of("?|") == std::string::npos;
    const auto termOf = [&](std::uint64_t entry) {
        const RawCandidate& candidate = raw[static_cast<std::uint32_t>(entry)];
        return std::string_view(bytes.data() + candidate.Offset, candidate.Length);
    };
    std::string candidate;
    for (std::size_t i = 0; i < order.size();) {
        const std::uint32_t id = static_cast<std::uint32_t>(order[i] >> 32);
        std::string_view best;
        bool found = false;
        for (; i < order.size() && static_cast<std::uint32_t>(order[i] >> 32) == id; ++i) {
            const std::string_view term = termOf(order[i]);
            // The cheap comparison comes before the wildcard match: a repeat of the best term, or
            // a larger one, cannot win and need not be matched.
            if (found && term >= best)
                continue;
            if (!everyMatches) {
                candidate.assign(term);
                if (!wildcard.Match(candidate))
                    continue;
            }
            best = term;
            found = true;
        }
        if (found)
            terms.emplace_back(best);
    }
}

// First half of a commit, to be followed by Commit. The stop flag is not looked at, here or in
// Commit.
void RotatedLexicon::PreCommit(const std::atomic<bool>&)
{
    const VorskThread::CriticalSectionLock lock(m_Lock);
    m_Map->PreCommit();
    Testing::ReachLexiconCrashPoint(Testing::LexiconCrashPoint::ROTATED_PRECOMMITTED);
}

void RotatedLexicon::Commit(const std::atomic<bool>&)
{
    const VorskThread::CriticalSectionLock lock(m_Lock);
    m_Map->Commit();
    Testing::ReachLexiconCrashPoint(Testing::LexiconCrashPoint::ROTATED_COMMITTED);
}

void RotatedLexicon::Rollback()
{
    const VorskThread::CriticalSectionLock lock(m_Lock);
    m_Map->Rollback();
}

std::uint64_t RotatedLexicon::GetDiskSpaceUsed() const
{
    const VorskThread::CriticalSectionLock lock(m_Lock);
    return m_Map->GetDiskSpaceUsed();
}

// Counts keys rather than terms: a term of n bytes accounts for n + 1 of them.
std::uint32_t RotatedLexicon::GetNumberOfRotations() const
{
    const VorskThread::CriticalSectionLock lock(m_Lock);
    return m_Map->Size();
}

// Fills `target` from the lexicon's two word maps. The word maps' lock is held during the copy,
// and the target's own lock is taken inside it, which fixes the order of the two locks.
void RotatedLexicon::Shrink(const Vorsk::SmartPtr<RotatedLexicon>& target, LexiconTermSource& lexicon,
                            Vorsk::LogEntryCallInterface* log, const std::atomic<bool>& cancel)
{
    RotatedLexicon& into = *target;
    // The commits get a flag that stays false, so that a cancel acts between terms and not inside
    // a commit.
    const std::atomic<bool> goOn{false};
    lexicon.RecoveryDone();
    {
        const VorskThread::CriticalSectionLock lexiconLock(lexicon.GetWordMapsLock());
        // Each pass has a start and a share of the progress: halfway through the second it stands
        // near 0.15 + 0.5 * 0.85 = 0.575.
        const std::pair<LexiconWordMap*, std::pair<double, double>> passes[] = {
            {&lexicon.GetFrequentWords(), {0.0, 0.15}},
            {&lexicon.GetOtherWords(), {0.15, 0.85}},
        };
        for (const auto& [words, share] : passes) {
            if (cancel)
                break;
            const double count = words->Size();
            std::uint32_t i = 1;
            for (auto at = words->Begin(); !at.IsEnd() && !cancel; ++at, ++i) {
                into.AddTerm(at->first, at->second);
                if (i % SHRINK_PROGRESS_INTERVAL == 0 && log)
                    log->SetProgress(share.first + (i - 1) / count * share.second);
                // Committing at intervals bounds the changes that are pending at one time.
                if (i % SHRINK_COMMIT_INTERVAL == 0) {
                    into.PreCommit(goOn);
                    into.Commit(goOn);
                }
            }
        }
    }
    if (cancel) {
        // Drops what was added since the last interval commit; terms committed before that stay in
        // the target.
        into.Rollback();
        return;
    }
    into.PreCommit(goOn);
    into.Commit(goOn);
}

} // namespace Tolvan
