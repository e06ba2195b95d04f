#pragma once
// Numbered points of the steps that make changes durable: the two phases
// of a commit, the application of a committed block, recovery when a tree
// is opened, rollback, and the in-place changes of the page store (new
// page index blocks, growth).
//
// For tests only: a test installs a hook that is called at each point, to
// kill its process there or to take the image of the file that a power cut
// at that moment would leave. Without a hook a point costs one load of a
// pointer. The hook must not throw and must not use the tree that reached
// the point.

#include <VorskBTree/VorskBTreeExport.h>

#include <cstdint>

namespace VorskBTree::Testing {

enum class CrashPoint : std::uint8_t {
    // PreCommit: the prepared mark of an earlier PreCommit is cleared on
    // the disk.
    PRE_COMMIT_CLEARED,
    // PreCommit, after each of its steps: pending header fields set;
    // block length computed; region taken; block placed; cached views
    // dropped; block written; block offset set; block reserved; file
    // flushed; view cache emptied; commit marked prepared on the disk.
    PRE_COMMIT_1,
    PRE_COMMIT_2,
    PRE_COMMIT_3,
    PRE_COMMIT_4,
    PRE_COMMIT_5,
    PRE_COMMIT_6,
    PRE_COMMIT_7,
    PRE_COMMIT_8,
    PRE_COMMIT_9,
    PRE_COMMIT_10,
    PRE_COMMIT_11,
    // Commit, after each step: applying flag set (on the disk); prepared
    // flag cleared (in memory); block applied and synchronised; applying
    // flag cleared; block offset cleared.
    COMMIT_1,
    COMMIT_2,
    COMMIT_3,
    COMMIT_4,
    COMMIT_5,
    // Applying a committed block: after each index entry written; after
    // the last one; after the header took the committed fields and the
    // file was synchronised.
    APPLY_ENTRY,
    APPLY_INDEX_WRITTEN,
    APPLY_HEADER,
    // Opening a tree whose commit stopped in its second phase: after the
    // block is applied; after each of the three header fields is cleared
    // (prepared flag, which the application cleared, applying flag, block
    // offset).
    RECOVERY_APPLIED,
    RECOVERY_1,
    RECOVERY_2,
    RECOVERY_3,
    // Rollback: prepared flag cleared; block offset cleared.
    ROLLBACK_1,
    ROLLBACK_2,
    // Page store: a new index block's offset is in the header; the count
    // too; the file grew.
    INDEX_BLOCK_OFFSET,
    INDEX_BLOCK_COUNT,
    FILE_GROWN,

    COUNT
};

using CrashPointHook = void (*)(CrashPoint point);

// Installs the hook of the whole process (null removes it).
VORSKBTREE_EXPORT void SetCrashPointHook(CrashPointHook hook) noexcept;

// Calls the hook, if any.
VORSKBTREE_EXPORT void ReachCrashPoint(CrashPoint point) noexcept;

} // namespace VorskBTree::Testing
