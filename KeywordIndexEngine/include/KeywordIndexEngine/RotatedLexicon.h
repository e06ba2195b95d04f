#pragma once
// The rotated lexicon of a slice: which terms match a wildcard pattern.
//
// Every term (the UTF-8 bytes of a word; lengths and '?' count bytes) is
// stored under all its rotations with the end marker '|' in one B-tree,
// "Lexicon-Rotated.ltr" (key: the rotation as a u16 byte length and the
// bytes, in unsigned byte order with the shorter key first on a common
// prefix; value: the term id, u32 little-endian). The n-byte term 'abc' is
// stored under the n + 1 keys 'abc|', '|abc', 'c|ab' and 'bc|a', each
// following key being the previous one with its last byte moved to the
// front. Every literal piece of a pattern is then a key prefix: a piece
// the term must begin with is looked up behind the marker, one it must
// end with in front of it, and any other piece as it stands. The prefix
// scans collect rotations, which are turned back into terms and checked
// against the whole pattern ('*' any run of bytes, '?' exactly one byte,
// case-sensitive).
//
// A term holding the marker byte could not be turned back into itself:
// such terms are not stored. A rotation already stored keeps its id, so a
// term added twice keeps its first id.
//
// Transactions are the B-tree's: terms added since the last Commit are
// seen at once by GetCandidates and dropped by Rollback. One lock guards
// the tree; rotating, un-rotating, sorting and matching run outside it, so
// query threads may call GetCandidates while the reader thread adds terms.
// Lock order: the term lexicon's lock before this one.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskMem/VorskCriticalSection.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Vorsk {
class LogEntryCallInterface;
}

namespace Tolvan {

class KeywordIndexEngineConfig;
class LexiconTermSource;

class KEYWORDINDEXENGINE_EXPORT RotatedLexicon : public Vorsk::RefCounted {
public:
    static constexpr char MARKER = '|';
    static constexpr const char* FILE_NAME = "Lexicon-Rotated.ltr";
    static constexpr std::uint32_t PAGE_SIZE = 65536;
    static constexpr std::uint32_t CACHE_SIZE = 10485760;
    // The prefix scans of one pattern stop collecting rotations here; the
    // answer is then the matches among those collected.
    static constexpr std::size_t MAX_RAW_CANDIDATES = 524288;
    // Shrink commits the target every so many terms and reports progress
    // every so many.
    static constexpr std::uint32_t SHRINK_COMMIT_INTERVAL = 262144;
    static constexpr std::uint32_t SHRINK_PROGRESS_INTERVAL = 4096;

    using TermList = std::vector<std::string>;

    // Opens or creates "Lexicon-Rotated.ltr" in the slice's index files
    // folder (read under the configuration's reader lock).
    RotatedLexicon(const KeywordIndexEngineConfig& config, bool readOnly);
    ~RotatedLexicon() override;

    RotatedLexicon(const RotatedLexicon&) = delete;
    RotatedLexicon& operator=(const RotatedLexicon&) = delete;

    // Stores every rotation of `term` under `id`. A term holding the marker
    // is ignored. A rotation larger than the tree's largest record raises
    // the tree's exception; the rotations stored before it stay until the
    // next Rollback.
    void AddTerm(const std::string& term, std::uint32_t id);
    // AddTerm for every (term, id), in that order. The lock is taken for
    // ADD_TERMS_RUN terms at a time, so queries keep their turn; when
    // `stop` becomes true between two runs, the rest is not stored (the
    // caller rolls back). Errors as AddTerm's.
    using TermIDs = std::vector<std::pair<std::string, std::uint32_t>>;
    static constexpr std::size_t ADD_TERMS_RUN = 64;
    void AddTerms(const TermIDs& terms, const std::atomic<bool>& stop);
    // Appends to `terms` each stored term matching `pattern`, once, in
    // ascending term id. A pattern without a literal piece ('', '*', '?',
    // '**') gives nothing; so does a pattern without a wildcard that is a
    // term, since only wildcard words are expanded.
    void GetCandidates(const std::string& pattern, TermList& terms) const;

    // The tree's two commit phases and its rollback. The stop flag is not
    // consulted: the tree's steps are short.
    void PreCommit(const std::atomic<bool>& stop);
    void Commit(const std::atomic<bool>& stop);
    void Rollback();
    void RecoveryDone() {}

    // Fills `target` with the rotations of every term of `lexicon` (its
    // frequent words first), holding the lexicon's lock throughout. The
    // target is committed every SHRINK_COMMIT_INTERVAL terms and at the
    // end; progress (0 to 0.15 over the frequent words, 0.15 to 1 over the
    // others) goes to `log` when given. When `cancel` becomes true the walk
    // stops and the target is rolled back to its last commit. Works on the
    // target only.
    void Shrink(const Vorsk::SmartPtr<RotatedLexicon>& target, LexiconTermSource& lexicon,
                Vorsk::LogEntryCallInterface* log, const std::atomic<bool>& cancel);

    // The size of the tree's file.
    std::uint64_t GetDiskSpaceUsed() const;
    // The number of rotations stored (the terms times their lengths plus
    // one).
    std::uint32_t GetNumberOfRotations() const;

    // The n + 1 rotations of an n-byte term, appended in stored order.
    static void Rotate(const std::string& term, std::vector<std::string>& rotations);
    // The anchored literal pieces of a pattern, appended in order: 'ab*'
    // gives '|ab', '*bc' gives 'bc|', 'a*b?c' gives '|a', 'b', 'c|'.
    static void GetSubExpressions(const std::string& pattern, std::vector<std::string>& pieces);
    // Turns a rotation back into its term: the bytes after the last marker,
    // then those before it. False for a key without a marker.
    static bool GetOriginalTerm(const std::string& rotation, std::string& term);

private:
    class RotationMap;

    void OpenFiles();
    // A term found through one of its rotations: its id and where its
    // bytes lie in the scan's byte store.
    struct RawCandidate {
        std::uint32_t ID;
        std::uint32_t Offset;
        std::uint32_t Length;
    };

    // The prefix scans: every rotation beginning with a piece, turned back
    // into its term (under the lock: a copy of the key's bytes either way),
    // whose bytes are appended to `bytes`.
    void GetRawCandidates(const std::vector<std::string>& pieces, std::vector<RawCandidate>& raw,
                          std::string& bytes) const;

    bool m_ReadOnly;
    std::string m_FileName;
    std::unique_ptr<RotationMap> m_Map;
    mutable VorskThread::CriticalSection m_Lock{4000};
};

} // namespace Tolvan
