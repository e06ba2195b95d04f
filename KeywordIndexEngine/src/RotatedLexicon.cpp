/*
 * Finds the terms that match a wildcard pattern without scanning the whole vocabulary. Each term
 * is stored under every rotation of its bytes plus an end marker, so a fragment from anywhere in a
 * term is the prefix of some stored key. A lookup cuts the pattern into fragments, collects the
 * keys beginning with each, turns them back into terms and tests those against the full pattern.
 * The map is used under one lock, and additions are made durable by PreCommit followed by Commit.
 */
#include <KeywordIndexEngine/RotatedLexicon.h>

#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/LexiconTermSource.h>

#include "LexiconCrashPoints.h"

#include <VorskBTree/VorskBTreeMap.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskWildCard.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace Tolvan {

class RotatedLexicon::RotationMap : public VorskBTree::BTreeMap<std::string, std::uint32_t> {
public:
    using BTreeMap::BTreeMap;
};

namespace {

// Holds the configuration's reader lock for one scope.
class RotatedConfigReadLock {
public:
    explicit RotatedConfigReadLock(const KeywordIndexEngineConfig& config) : m_Config(config) { m_Config.ReadLock(); }
    ~RotatedConfigReadLock() { m_Config.ReadUnlock(); }
    RotatedConfigReadLock(const RotatedConfigReadLock&) = delete;
    RotatedConfigReadLock& operator=(const RotatedConfigReadLock&) = delete;

private:
    const KeywordIndexEngineConfig& m_Config;
};

bool IsRotatedWildcard(char c)
{
    return c == '*' || c == '?';
}

} // namespace

RotatedLexicon::RotatedLexicon(const KeywordIndexEngineConfig& config, bool readOnly) : m_ReadOnly(readOnly)
{
    {
        // The reader lock covers only the copy of the path and is released before the map file is
        // opened.
        const RotatedConfigReadLock lock(config);
        m_FileName = config.GetIndexFilesPathAsString() + "/" + FILE_NAME;
    }
    OpenFiles();
}

// Defaulted here, where RotationMap is a complete type, so that the map can be destroyed.
RotatedLexicon::~RotatedLexicon() = default;

void RotatedLexicon::OpenFiles()
{
    // The old map is destroyed first; otherwise the new one would open the same file while the old
    // one still had it open.
    m_Map.reset();
    m_Map = std::make_unique<RotationMap>(m_FileName, false, true, PAGE_SIZE, CACHE_SIZE, m_ReadOnly);
}

// Appends term.size() + 1 keys and leaves existing entries alone. With M for the marker, "cat"
// gives "catM", "Mcat", "tMca" and "atMc". An empty term gives the marker alone.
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

// Splits the pattern at its wildcards and marks the pieces that are tied to an end of the term.
// With M for the marker, "ca*t" gives "Mca" and "tM", which are prefixes of the rotations "Mcat"
// and "tMca". "*at" gives only "atM", and a pattern made of wildcards alone gives nothing.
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
        // Adjacent wildcards, or one at the very start, leave no text between them and add no
        // empty piece, which would otherwise be a prefix of every key.
        if (i > start)
            pieces.push_back(pattern.substr(start, i - start));
        start = i + 1;
    }
    if (!endsWithWildcard && start < pattern.size())
        pieces.push_back(pattern.substr(start));
    // Compared with the count on entry, because the caller's vector may already hold pieces; the
    // marker steps below need at least one new piece.
    if (pieces.size() == firstPiece)
        return;
    if (!startsWithWildcard)
        pieces[firstPiece].insert(pieces[firstPiece].begin(), MARKER);
    if (!endsWithWildcard)
        pieces.back().push_back(MARKER);
}

bool RotatedLexicon::GetOriginalTerm(const std::string& rotation, std::string& term)
{
    const std::size_t marker = rotation.rfind(MARKER);
    if (marker == std::string::npos)
        return false;
    // What follows the marker is the start of the term and what precedes it is the end: "tMca"
    // gives "ca" and then "t".
    term.assign(rotation, marker + 1, std::string::npos);
    term.append(rotation, 0, marker);
    return true;
}

void RotatedLexicon::AddTerm(const std::string& term, std::uint32_t id)
{
    // A term containing the marker is skipped, since its rotations could not be turned back into
    // the term unambiguously.
    if (term.find(MARKER) != std::string::npos)
        return;
    std::vector<std::string> rotations;
    Rotate(term, rotations);
    // Taken once for all rotations, so a lookup never sees a term with only some of its keys.
    const VorskThread::CriticalSectionLock lock(m_Lock);
    for (const std::string& rotation : rotations)
        m_Map->Insert({rotation, id});
}

void RotatedLexicon::GetRawCandidates(const std::vector<std::string>& pieces, std::vector<RawCandidate>& raw) const
{
    if (raw.capacity() < 1024)
        raw.reserve(1024);
    const VorskThread::CriticalSectionLock lock(m_Lock);
    const RotationMap& map = *m_Map;
    for (const std::string& piece : pieces) {
        // Keys sharing a prefix stand together, so the walk starts at the lower bound and ends at
        // the first key without it. The limit counts the entries of all pieces together: once it
        // is reached, later pieces add nothing and the result may be partial.
        for (auto at = map.LowerBound(piece); !at.IsEnd() && raw.size() < MAX_RAW_CANDIDATES; ++at) {
            const auto& [key, id] = *at;
            if (key.size() < piece.size() || std::memcmp(key.data(), piece.data(), piece.size()) != 0)
                break;
            raw.emplace_back(key, id);
        }
    }
}

void RotatedLexicon::GetCandidates(const std::string& pattern, TermList& terms) const
{
    std::vector<std::string> pieces;
    GetSubExpressions(pattern, pieces);
    if (pieces.empty())
        return;
    std::vector<RawCandidate> raw;
    GetRawCandidates(pieces, raw);
    if (raw.empty())
        return;

    // Back to terms; a term found through several rotations or pieces is
    // kept once per id.
    std::string term;
    // Compacts in place. The write position never passes the read position, so no unread candidate
    // is overwritten.
    std::size_t kept = 0;
    for (RawCandidate& candidate : raw) {
        if (!GetOriginalTerm(candidate.first, term))
            continue;
        raw[kept].first.swap(term);
        raw[kept].second = candidate.second;
        ++kept;
    }
    raw.resize(kept);
    std::sort(raw.begin(), raw.end());
    raw.erase(std::unique(raw.begin(), raw.end()), raw.end());

    // A raw candidate shares only one piece with the pattern, so the whole pattern is tested here.
    // For "ca*t" the piece "Mca" also brings in "cab", which is dropped.
    const Vorsk::FastWildCardT<char> wildcard(pattern);
    // Keyed by id, so each id yields one term and the terms are appended in ascending id order
    // rather than alphabetically.
    std::map<std::uint32_t, std::string> matches;
    for (RawCandidate& candidate : raw)
        if (wildcard.Match(candidate.first))
            matches.emplace(candidate.second, std::move(candidate.first));
    terms.reserve(terms.size() + matches.size());
    for (auto& [id, match] : matches)
        terms.push_back(std::move(match));
}

// The stop flag is ignored here and in Commit: both steps run to their end once started.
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

std::uint32_t RotatedLexicon::GetNumberOfRotations() const
{
    const VorskThread::CriticalSectionLock lock(m_Lock);
    return m_Map->Size();
}

// Fills the target from the lexicon's two word maps, not from this object's own rotations. The
// lexicon's word maps lock is held for the whole copy and the target's lock is taken inside it, so
// no other code may take the two in the opposite order.
void RotatedLexicon::Shrink(const Vorsk::SmartPtr<RotatedLexicon>& target, LexiconTermSource& lexicon,
                            Vorsk::LogEntryCallInterface* log, const std::atomic<bool>& cancel)
{
    RotatedLexicon& into = *target;
    // Stays false, so that cancel is never what the target's PreCommit and Commit are given.
    const std::atomic<bool> goOn{false};
    lexicon.RecoveryDone();
    {
        const VorskThread::CriticalSectionLock lexiconLock(lexicon.GetWordMapsLock());
        // Start and width of each pass on the progress scale: halfway through the other words the
        // progress is 0.15 + 0.5 * 0.85 = 0.575.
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
                // Commits at intervals to limit how many uncommitted changes pile up in the
                // target. The counter restarts with each pass, and what remains is committed at
                // the end.
                if (i % SHRINK_COMMIT_INTERVAL == 0) {
                    into.PreCommit(goOn);
                    into.Commit(goOn);
                }
            }
        }
    }
    // Drops only what was added since the last interval commit; terms committed earlier stay in
    // the target.
    if (cancel) {
        into.Rollback();
        return;
    }
    into.PreCommit(goOn);
    into.Commit(goOn);
}

} // namespace Tolvan
