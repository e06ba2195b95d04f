#pragma once
// Numbered points of the steps that make the engine's files durable: the
// closing of a journal and, in the transactions writer and the document-id
// map, the steps of pre-commit, commit and recovery.
//
// For tests only: a test installs a hook that is called at each point, to
// kill its process there. Without a hook a point costs one load of a
// pointer. The hook must not throw and must not use the engine, except at
// STORE_SET_DECODED, where the reader holds no lock and a test may run a
// commit of the same store.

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
    // Term postings PreCommit, after each step: record window flushed into
    // the journal; end record and free-space list written (the journal's
    // own points follow). Commit, after each step: files cut back to their
    // logged sizes; each replayed record; free-space list stored; files on
    // disk; journal deleted.
    TERMS_WINDOW_FLUSHED,
    TERMS_END_WRITTEN,
    TERMS_FILES_CUT,
    TERMS_RECORD_REPLAYED,
    TERMS_LIST_STORED,
    TERMS_FILES_FLUSHED,
    TERMS_JOURNAL_DELETED,
    // Indexed documents PreCommit, after each step: pending records
    // written; free-space list written (the journal's own points follow).
    // Commit, after each step: files cut back; each replayed record;
    // free-space list stored; files on disk; journal deleted.
    DOCUMENTS_RECORDS_WRITTEN,
    DOCUMENTS_LIST_WRITTEN,
    DOCUMENTS_FILES_CUT,
    DOCUMENTS_RECORD_REPLAYED,
    DOCUMENTS_LIST_STORED,
    DOCUMENTS_FILES_FLUSHED,
    DOCUMENTS_JOURNAL_DELETED,
    // Commit of a store's journal (document-id lists, security lists):
    // after each record applied; free list saved; data files flushed.
    STORE_RECORD_APPLIED,
    STORE_FREE_LIST_SAVED,
    STORE_FILES_FLUSHED,
    // A reader of a document-set store has decoded a set from the files and
    // is about to offer it to the cache (tests run a commit here).
    STORE_SET_DECODED,
    // URI store, after each step: BeginTransaction's log opened and
    // started; PreCommit's tree pre-committed; its log closed; Commit's
    // blocks replayed into ".info"; ".info" flushed and the free list
    // saved; the log deleted; Rollback's tree rolled back.
    URI_STORE_BEGUN,
    URI_STORE_TREE_PRECOMMITTED,
    URI_STORE_PRECOMMITTED,
    URI_STORE_REPLAYED,
    URI_STORE_FREE_LIST_SAVED,
    URI_STORE_LOG_DELETED,
    URI_STORE_ROLLED_BACK,
    // Slice lexicon, after each tree's PreCommit and Commit (term trees,
    // then the double, long, date and string value trees).
    LEXICON_TREE_PRECOMMITTED,
    LEXICON_TREE_COMMITTED,
    // Transactions reader, after each step: renamed to ".trd"; stores
    // begun; document records applied; the other sections applied; stores
    // pre-committed; renamed to ".trb"; lexicon committed; the document-id
    // lists committed; every store committed; the file archived or
    // deleted. Recovery: stores rolled back before the ".trd" file is
    // renamed.
    READER_RENAMED_APPLYING,
    READER_STORES_BEGUN,
    READER_DOCUMENTS_APPLIED,
    READER_SECTIONS_APPLIED,
    READER_STORES_PRECOMMITTED,
    READER_RENAMED_APPLIED,
    READER_LEXICON_COMMITTED,
    READER_LISTS_COMMITTED,
    READER_STORES_COMMITTED,
    READER_ARCHIVED,
    READER_RECOVERY_ROLLED_BACK,
    // Slice information file, after each step: ".tmp" written and on disk;
    // renamed to ".new" (or to "Index.info" itself); ".new" renamed over
    // "Index.info" by the reader's commit.
    INFO_TEMPORARY_WRITTEN,
    INFO_RENAMED,
    INFO_COMMITTED,
    // Container commit, after each step from the first pre-commit to the
    // marker's removal: every participant's pre-commit, the slices'
    // pre-commit, the marker created and on disk, every participant's
    // commit, the slices' commit, the marker removed.
    CONTAINER_COMMIT_STEP,
    // Slice compaction: after each step of Shrink (each store's copy
    // included), of ApplyShrink (the id map committed, the slice stopped,
    // each file moved, the folder removed) and of DeleteShrink (each file
    // deleted, the id map rolled back).
    SLICE_SHRINK_STEP,
    SLICE_APPLY_SHRINK_STEP,
    SLICE_DELETE_SHRINK_STEP,

    COUNT
};

using KIECrashPointHook = void (*)(KIECrashPoint point);

// Installs the hook of the whole process (null removes it).
void SetKIECrashPointHook(KIECrashPointHook hook) noexcept;

// Calls the hook, if any.
void ReachKIECrashPoint(KIECrashPoint point) noexcept;

} // namespace Tolvan::Testing
