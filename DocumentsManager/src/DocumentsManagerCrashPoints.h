#pragma once
// Numbered points of the steps that make a document store's changes
// durable: the transaction log's pre-commit, apply and discard, and the
// swap of compacted files.
//
// For tests only: a test installs a hook that is called at each point, to
// kill its process there. Without a hook a point costs one load of a
// pointer. The hook must not throw and must not use the store.

#include <DocumentsManager/DocumentsManagerExport.h>

#include <cstdint>

namespace DocumentsManagerNS::Testing {

enum class CrashPoint : std::uint8_t {
    // Pre-commit, after each step: header rewritten; free list appended;
    // log flushed and closed; record tree pre-committed; log renamed to
    // ".trd" (durably).
    PRE_COMMIT_HEADER,
    PRE_COMMIT_FREE_LIST,
    PRE_COMMIT_FLUSHED,
    PRE_COMMIT_TREE,
    PRE_COMMIT_RENAMED,
    // Apply, after each step: ".trd" checked; each entry copied; data
    // file cut to its end; data file flushed and reopened; free list
    // saved; record tree committed; ".trd" deleted.
    APPLY_CHECKED,
    APPLY_ENTRY,
    APPLY_RESIZED,
    APPLY_DATA_FLUSHED,
    APPLY_FREE_LIST_SAVED,
    APPLY_TREE_COMMITTED,
    APPLY_DELETED,
    // Discard, after each step: log files deleted; new ".trm" written;
    // free list reloaded; record tree rolled back.
    DISCARD_DELETED,
    DISCARD_CREATED,
    DISCARD_FREE_LIST,
    DISCARD_TREE,
    // Swapping compacted files: the swap marked as begun; each file
    // renamed; the mark removed.
    SWAP_MARKED,
    SWAP_RENAMED,
    SWAP_DONE,

    COUNT
};

using CrashPointHook = void (*)(CrashPoint point);

// Installs the hook of the whole process (null removes it).
DOCUMENTSMANAGER_EXPORT void SetCrashPointHook(CrashPointHook hook) noexcept;

// Calls the hook, if any.
DOCUMENTSMANAGER_EXPORT void ReachCrashPoint(CrashPoint point) noexcept;

} // namespace DocumentsManagerNS::Testing
