#pragma once
// Numbered points of the steps that make the engine's files durable: the
// closing of a journal and, in the transactions writer and the document-id
// map, the steps of pre-commit, commit and recovery.
//
// For tests only: a test installs a hook that is called at each point, to
// kill its process there. Without a hook a point costs one load of a
// pointer. The hook must not throw and must not use the engine.

#include <cstdint>

namespace Tolvan::Testing {

enum class KIECrashPoint : std::uint8_t {
    // Journal Close, after each step: body finished; header rewritten;
    // file closed (cut back and on disk).
    JOURNAL_BODY_FINISHED,
    JOURNAL_HEADER_WRITTEN,
    JOURNAL_CLOSED,
    // Transactions writer PreCommit, after each step: body written; id map
    // pre-committed; journal closed; trailer appended; renamed to ".trc".
    WRITER_BODY_WRITTEN,
    WRITER_MAP_PRECOMMITTED,
    WRITER_JOURNAL_CLOSED,
    WRITER_TRAILER_WRITTEN,
    WRITER_PRECOMMIT_RENAMED,
    // Commit, after each step: id map committed; renamed to ".trn".
    WRITER_MAP_COMMITTED,
    WRITER_COMMIT_RENAMED,
    // Recovery, after each step: ".ttp" files deleted; id map committed or
    // rolled back; ".trc" promoted or deleted.
    RECOVERY_TEMPORARY_DELETED,
    RECOVERY_MAP_RESOLVED,
    RECOVERY_FILES_RESOLVED,

    COUNT
};

using KIECrashPointHook = void (*)(KIECrashPoint point);

// Installs the hook of the whole process (null removes it).
void SetKIECrashPointHook(KIECrashPointHook hook) noexcept;

// Calls the hook, if any.
void ReachKIECrashPoint(KIECrashPoint point) noexcept;

} // namespace Tolvan::Testing
