#pragma once
// Numbered points of the commit steps of the rotated and word-corrector
// lexicons.
//
// For tests only: a test installs a hook that is called at each point, to
// kill its process there. Without a hook a point costs one load of a
// pointer. The hook must not throw and must not use the engine.

#include <cstdint>

namespace Tolvan::Testing {

enum class LexiconCrashPoint : std::uint8_t {
    // Rotated lexicon, after its tree's PreCommit and Commit.
    ROTATED_PRECOMMITTED,
    ROTATED_COMMITTED,
    // Word corrector PreCommit, after each step: words map pre-committed;
    // batches written; journal closed; frequent-word index pre-committed.
    WORDS_PRECOMMITTED,
    BATCHES_WRITTEN,
    WORDS_JOURNAL_CLOSED,
    INDEX_PRECOMMITTED,
    // Word corrector Commit, after each step: words map committed and the
    // occurrence file cut back; each batch replayed; occurrence file on
    // disk; journal deleted; frequent-word index committed.
    WORDS_COMMITTED,
    BATCH_REPLAYED,
    OCCURENCES_FLUSHED,
    WORDS_JOURNAL_DELETED,
    INDEX_COMMITTED,

    COUNT
};

using LexiconCrashPointHook = void (*)(LexiconCrashPoint point);

// Installs the hook of the whole process (null removes it).
void SetLexiconCrashPointHook(LexiconCrashPointHook hook) noexcept;

// Calls the hook, if any.
void ReachLexiconCrashPoint(LexiconCrashPoint point) noexcept;

} // namespace Tolvan::Testing
