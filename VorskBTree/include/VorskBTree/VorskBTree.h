#pragma once
// The disk B-tree: one sorted store of byte records in one file, the
// storage of the system's indexes and databases. Typed maps and sets derive
// from it and supply the key order (Compare).
//
// This class is built in two layers. The page store (this header's private
// "page store" and "pages" sections) owns the file: it opens or creates it
// (VorskBTreeFormat.h describes the bytes), maps it whole for reading
// pages, places new pages and copies of changed pages in free space, grows
// the file, and lays records out inside a page. The
// record operations, iterators, commits and validation are built on it and
// reach pages only through it.
//
// The tree is a B+ tree. Leaves hold the records in key order and are
// chained in that order (PreviousPage, NextPage); internal pages hold
// separator keys and child page numbers, and each internal level is
// chained the same way. Separator i of an internal page is not less than
// any key below child i - 1 and not greater than any key below child i
// (with AllowDuplicates, keys equal to a separator may lie on both sides).
// Page 0 is always the first leaf: splits keep the lower half in place,
// merges fold the right page into the left one, and a new root is always
// a new page. The root may hold any number of records, none included;
// every other page is rebalanced when a removal leaves it less than half
// used.
//
// Crash safety rests on one rule the page store keeps: within a
// transaction a committed page is never written. The first change of a
// page copies it (LoadPageForUpdate) and gives the copy a free location;
// every later change goes to the copy; new pages get free locations too;
// a freed committed page keeps its location until the commit is applied.
// The page index and the header's committed fields therefore always
// describe the last committed tree, whatever the process was doing when it
// died. The copies and new pages of a transaction live in memory until
// PreCommit writes them to their locations (their header, record data and
// slot directory: the free middle of a page is never read), so the file's
// mapping only ever shows committed or prepared pages at the locations the
// tree reads, and the flush before the commit does not have to
// write-protect pages that are mapped.
//
// Transactions. Every change belongs to the current transaction until a
// commit, which has two phases so that the tree can take part in the
// system's transaction protocol: PreCommit writes the new pages and a
// committed block listing their locations and makes them durable; Commit
// switches the page index over to them. Rollback drops everything since
// the last commit. Opening a tree finishes a commit that a crash
// interrupted during its second phase and keeps a prepared one (first
// phase done) for its owner to commit or roll back. A power cut at any
// moment therefore leaves the last committed tree, or the prepared or
// newly committed one once the corresponding flag reached the disk. While
// a commit is prepared the tree refuses every change.
//
// One thread at a time per tree; the tree takes no lock.

#include <VorskBTree/VorskBTreeExport.h>
#include <VorskBTree/VorskBTreeFormat.h>
#include <VorskBTree/VorskBTreeIterator.h>
#include <VorskBase/VorskVector.h>
#include <VorskFile/VorskEmptyList.h>
#include <VorskFile/VorskMemoryMapFile.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace VorskBTree {

// A record as callers hand it to the tree and get it back: key bytes and,
// in trees with values, value bytes. The tree never keeps one. A record
// the tree returns points into a mapped page: it is valid while an
// operation scope of the caller is open (CacheOperation) and until the
// page changes.
struct VORSKBTREE_EXPORT Record {
    const std::uint8_t* Key = nullptr;
    std::uint32_t KeySize = 0;
    const std::uint8_t* Value = nullptr; // null without a value
    std::uint32_t ValueSize = 0;
};

// A fence key of a page (see SearchFences): its bytes lie at Offset in the
// block of the page's fences and number Size.
struct VORSKBTREE_EXPORT FenceKey {
    std::uint32_t Offset;
    std::uint32_t Size;
};

class BTreePageFences;
struct BTreeFenceBlock;

class VORSKBTREE_EXPORT BTree {
public:
    // An operation scope for its lifetime: page pointers and records taken
    // inside it stay mapped until the outermost scope ends. Its start makes
    // room for the operation (see Add).
    class CacheOperation {
    public:
        explicit CacheOperation(const BTree& tree);
        ~CacheOperation();

        CacheOperation(const CacheOperation&) = delete;
        CacheOperation& operator=(const CacheOperation&) = delete;

    private:
        BTree* m_Tree;
    };

    static constexpr std::uint32_t DEFAULT_ENOUGH_SPACE_CHECK_INTERVAL = 20000;
    // Insertions stop when the tree's volume has less free space than this.
    static constexpr std::uint64_t MIN_FREE_DISK_SPACE = 10485760;
    // Page locations and page numbers each outermost scope makes sure of.
    static constexpr std::uint32_t ROOM_PAGES = 20;
    // Bytes of each scratch buffer: PageSize / 5.
    static constexpr std::uint32_t SCRATCH_BUFFER_SIZE = PAGE_SIZE / 5;
    // A sibling shares a full leaf's records when it has at least this
    // fraction of a page free (see SetSiblingSharing).
    static constexpr std::uint32_t SHARE_FREE_FRACTION = 32;

    BTree(const BTree&) = delete;
    BTree& operator=(const BTree&) = delete;

    bool ReadOnly() const { return m_ReadOnly; }
    // Reopens the file read-only (true) or read-write (false); nothing when
    // the tree is in that mode already. Pending changes and free space are
    // kept. When the file cannot be opened in the new mode, the old mode is
    // restored as far as possible and the error thrown.
    void ReadOnly(bool readOnly);
    // Insertion checks the volume's free space when the record count is a
    // multiple of `interval` (at least 1).
    void SetEnoughSpaceCheckInterval(std::uint32_t interval);
    // The file's size, free space inside it included.
    std::uint64_t GetDiskSpaceUsed() const { return m_File.Size(); }
    // The largest key plus value that the tree accepts.
    std::uint32_t GetMaxRecordSize() const { return m_MaxRecordSize; }
    // With append splits, an insertion that splits the last page of a level
    // and goes after all its keys but the last (keys arriving in ascending
    // order, perhaps before one sentinel key that stays last) leaves all
    // but the page's last two records where they are: such insertions fill
    // their pages instead of leaving them half empty. Off by default (the
    // median split), which suits keys that arrive in no order. The file's
    // form is the same either way.
    void SetAppendSplits(bool on) { m_AppendSplits = on; }
    // With sibling sharing, a full leaf first shares its records with a
    // sibling under the same parent that has room (at least
    // PageSize / SHARE_FREE_FRACTION bytes free, and twice the record):
    // both keep about half of their bytes and the parent's separator
    // follows. A leaf splits only when neither sibling has that room.
    // Keys that arrive in no order then fill pages to about 85 percent
    // instead of about 69. Off by default. The file's form is the same
    // either way.
    void SetSiblingSharing(bool on) { m_SiblingSharing = on; }
    // The nesting depth of operation scopes.
    int Count() const { return static_cast<int>(m_UsageCount); }
    // The record count of the tree as changed so far.
    unsigned Size() const { return m_RecordCount; }
    const std::string& GetFileName() const { return m_FileName; }

    // ---- Transactions ----------------------------------------------------------

    // First phase of a commit: every change since the last commit reaches
    // the disk together with a committed block that lists it, then the
    // header marks the commit prepared. Nothing on a read-only tree. A
    // second call while a commit is prepared first clears the prepared
    // mark on the disk, then prepares again.
    void PreCommit();
    // Second phase: applies the prepared commit to the page index; the
    // changes are then the committed tree. Nothing when no commit is
    // prepared (changes stay pending). BTreeReadOnlyException on a
    // read-only tree. When it fails half-way, the next open (or Rollback)
    // finishes the commit.
    void Commit();
    // Drops the prepared commit, if any, and every change since the last
    // commit, reloading the committed tree from the file it holds (the
    // file and its lock are never let go); every position is invalid
    // afterwards. Nothing on a read-only tree. A commit that stopped
    // half-way through its second phase is finished instead of dropped.
    void Rollback();

    // Proves the tree sound: the header, page index blocks, pages, page
    // copies, committed block and free space tile the file exactly; the
    // records come in key order and number Size(); every internal page
    // separates its children. Raises BTreeException with a fixed text at
    // the first fault. Reads only.
    void ValidateTree();

    // The record at `slot` of leaf `page` (an empty record past the last
    // slot). It points into the mapped page: the caller keeps an operation
    // scope (CacheOperation) open around the call and the use of the
    // record.
    Record GetRecord(std::uint64_t page, std::uint32_t slot) const;

protected:
    // Opens the tree file `fileName` (UTF-8; the %1 of every message): an
    // existing tree is loaded (a commit that stopped in its second phase is
    // finished first, which a read-only tree opens the file for writing to
    // do; a prepared commit is kept); a missing file, or one whose creation
    // never completed, is created as a new empty tree. Any other failure to read
    // the file propagates and the file is left alone. `pageSize` must come
    // out at 65536 bytes once rounded to the granularity (32769 to 65536),
    // otherwise BTreeException (message 0). Pages are read through a
    // mapping of the whole file, whose memory is the system's file cache;
    // `cacheSize` bounds what the tree keeps besides to search committed
    // pages: fence keys of leaves in at most that many bytes (at least
    // 64 KiB; a leaf of 16-byte keys and 100-byte values takes about 600),
    // those of the internal pages, and a table of 1 KiB per 64 KiB.
    BTree(const std::string& fileName, bool allowDuplicates, bool fixedKeySize, bool hasValue, bool fixedValueSize,
          std::uint32_t pageSize, std::uint32_t cacheSize, bool readOnly, bool deleteOnClose);
    // Closes the file (deletes it with deleteOnClose). Nothing is committed
    // or rolled back: the next open sees the last committed tree.
    virtual ~BTree();

    // The key order: true when a's key orders strictly before b's. A strict
    // weak order on keys.
    virtual bool Compare(const Record& a, const Record& b) const = 0;
    // The searches that take most of the comparisons, which a typed tree
    // overrides with its order inlined (VorskBTreeSearch.h):
    // SearchRecords gives the number of records (or keys) of the page
    // among slots low + 1 to high (slots within the directory) whose key
    // orders before the key, plus low, knowing that slots up to low order
    // before it and those after high do not; SearchFences the number of
    // `count` sorted keys (`keys`, whose bytes lie in `block`) that order
    // before the key.
    virtual std::uint32_t SearchRecords(const PageHeader* page, const Record& key, std::uint32_t low,
                                        std::uint32_t high) const;
    virtual std::uint32_t SearchFences(const FenceKey* keys, const std::uint8_t* block, std::uint32_t count,
                                       const Record& key) const;
    // Their bodies for an order `less` (a callable like Compare).
    template <class Less>
    std::uint32_t SearchRecordsWith(const PageHeader* page, const Record& key, std::uint32_t low, std::uint32_t high,
                                    const Less& less) const;
    template <class Less>
    static std::uint32_t SearchSortedKeys(const FenceKey* keys, const std::uint8_t* block, std::uint32_t count,
                                          const Record& key, const Less& less);

    // ---- Record operations -------------------------------------------------------
    //
    // A key record has Key and KeySize; its value is ignored. Positions
    // returned stay valid until the next change of their leaf.

    // The first record, or End in an empty tree (computed at every call).
    BTreeIterator Begin();
    BTreeConstIterator Begin() const;
    const BTreeIterator& End() { return m_End; }
    const BTreeConstIterator& End() const { return m_ConstEnd; }

    // The first record whose key equals the key; End when none.
    BTreeIterator Find(const Record& key);
    BTreeConstIterator Find(const Record& key) const;
    // The first record whose key equals the key, as pointers into its page
    // (valid inside the caller's operation scope, which it must hold):
    // true and `found` set, or false when there is none. The lookup that
    // builds no position.
    bool FindRecord(const Record& key, Record& found) const;
    // The same search, started at the leaf of `position` and going forward
    // only: for lookups of increasing keys. A key stored before that leaf
    // is not found; from End nothing is.
    BTreeIterator FindEx(const BTreeIterator& position, const Record& key);
    // The first record whose key does not order before the key; End when
    // none.
    BTreeIterator LowerBound(const Record& key);
    BTreeConstIterator LowerBound(const Record& key) const;
    // The first record whose key orders after the key; End when none.
    BTreeIterator UpperBound(const Record& key);
    BTreeConstIterator UpperBound(const Record& key) const;

    // Inserts the record. Without AllowDuplicates an existing equal key is
    // left as it is and its position returned with false; with it the new
    // record lands before the equal records of the leaf it reaches.
    // BTreeReadOnlyException, BTreeInvalidPageSizeException (a key or value
    // not of the fixed size), BTreeRecordTooLargeException (key plus value
    // over GetMaxRecordSize) and BTreeNotEnoughDiskSpaceException are
    // raised before anything changes.
    std::pair<BTreeIterator, bool> Insert(const Record& record);
    // Removes the record at `position` (a record of this tree, not End).
    // When no rebalancing was needed, `positionKnown` is true and `next`
    // is the record that followed; otherwise records may have moved and
    // the caller searches again (`next` is End). Always true.
    bool Erase(const BTreeIterator& position, bool& positionKnown, BTreeIterator& next);
    // Removes every record whose key equals the key; returns how many.
    std::uint32_t Erase(const Record& key);
    // Replaces the record at `position` by `record`, which has the same key
    // (std::invalid_argument otherwise); returns its possibly new position.
    // The record is rewritten in place whenever the new value fits the
    // leaf; otherwise it is erased and inserted again.
    BTreeIterator Update(const BTreeIterator& position, const Record& record);
    // Removes every record at once by replacing the file with a new empty
    // tree: outside the transaction protocol, neither Rollback nor a crash
    // brings the records back.
    void Clear();

    // Opens an operation scope and returns the new depth. The outermost
    // scope first makes room, so that the operation itself never has to
    // grow the file or the page index: a page index block is added when
    // fewer than ROOM_PAGES page numbers are left, and the file grows when
    // fewer than about ROOM_PAGES page locations are left. Skipped on a
    // read-only tree and while a commit is prepared (nothing may change
    // then). When making room fails, no scope is opened.
    int Add()
    {
        if (m_UsageCount == 0)
            MakeRoom();
        return static_cast<int>(++m_UsageCount);
    }
    // Closes a scope and returns the new depth. When the outermost scope
    // closes, mappings that the file's growth left behind are released (no
    // page pointer is held then).
    int Remove()
    {
        if (m_UsageCount == 0)
            return 0;
        if (m_UsageCount == 1)
            m_File.ReleaseRetired();
        return static_cast<int>(--m_UsageCount);
    }

    // The scratch buffers (SCRATCH_BUFFER_SIZE bytes each) into which the
    // typed maps encode keys and values.
    std::uint8_t* KeyBuffer() { return m_KeyBuffer.get(); }
    std::uint8_t* ValueBuffer() { return m_ValueBuffer.get(); }
    // The encoded sizes of keys and values in trees of fixed sizes; set by
    // the typed maps once the tree is constructed.
    void SetFixedKeyLength(std::uint32_t length) { m_FixedKeyLength = length; }
    void SetFixedValueLength(std::uint32_t length) { m_FixedValueLength = length; }

    // Raises BTreeRecordTooLargeException (message 6) for the file.
    [[noreturn]] static void ThrowRecordTooLargeException(const std::string& fileName);

private:
    friend class BTreeTestAccess;
    template <class Tree>
    friend class BTreeIteratorT;

    // Where a commit stands, in memory; the header's flags say the same on
    // the disk.
    enum class CommitStage : std::uint8_t {
        NONE,     // no commit in progress: changes are allowed
        PREPARED, // the first phase is on the disk: changes are refused
        APPLYING, // the second phase failed half-way: only Rollback helps
    };

    // More levels than this mean pages that refer to each other in a loop:
    // an invalid tree. (Every page but the root holds at least two keys or
    // records, so a sound tree stays far below it.)
    static constexpr std::uint32_t MAX_TREE_DEPTH = 64;

    // How FindPage walks along the leaves from a page.
    enum class FindPageOperation : std::uint32_t {
        StartOfEqualRun = 0, // back to the page where the run of equal keys begins
        PastEqualRun = 1,    // forward to the first page whose last key orders after the key
        FirstNotLess = 2,    // forward to the first page whose last key does not order before the key
    };

    // ---- Opening (the tree file) ---------------------------------------------

    // Whether the file holds a tree whose creation completed: a regular file
    // of more than 80 bytes whose byte 74 is not 0. False when the file is
    // missing or recognisably not created; any other failure to look at or
    // read it throws (a file that cannot be read is never taken for absent
    // and recreated).
    bool Exist() const;
    // Replaces the file by a new empty tree and loads it.
    void Create();
    // Loads the committed state of an existing file. A commit stopped in
    // its second phase is finished first; a prepared one is kept (its block
    // and pages stay reserved). A read-only tree that finds a commit to
    // finish opens the file for writing for that time.
    void Load();
    // The body of Load, in the tree's current mode; false (nothing loaded,
    // the file closed) when a read-only tree finds a commit to finish.
    bool LoadFile();
    // Resets the in-memory state: root 0, no record, next page number 1, no
    // free space, no page index block, no pending change, no mapped page.
    void Init();
    // Writes the header of a new file and reserves granule 0 and the first
    // page index block.
    void CreateSystemBlock();
    // Reserves every committed page location and lists the committed page
    // numbers without a page (the root's excepted) as free.
    void LoadPageIndexBlock(const BTreeInfo& header);

    // ---- Page store ----------------------------------------------------------
    //
    // Pages are handed out as pointers into the whole mapping (or into the
    // memory of a pending page), valid until the outermost operation scope
    // ends (or the file is closed or reopened). Free space is a list of whole granules; a location is never
    // granule 0.

    // The mapped header (granule 0).
    BTreeInfo* Header() const;
    // Writes the header's first `bytes` bytes to the disk.
    void FlushHeader(std::uint32_t bytes) const;
    // The committed index entry of `page`, in the whole mapping (valid as
    // page pointers are). Writing through it changes the committed page index:
    // only NewPage (for a number first handed out) and the commit do. A
    // page number beyond the index blocks is an invalid tree.
    std::uint64_t* GetStablePageOffset(std::uint64_t page) const;
    // The page's location in the current transaction: its copy or new
    // location when it has one, else its committed location (NONE: no page).
    std::uint64_t GetPageOffset(std::uint64_t page) const;
    // The page, for reading. A page number without a page is an invalid
    // tree (BTreeException, message 1).
    const PageHeader* LoadPage(std::uint64_t page) const { return LoadPage(page, nullptr); }
    // The same for a search of the page: with `fences`, also the fence
    // keys kept for a committed page (null when none), found and fetched
    // while the page's header is on its way.
    const PageHeader* LoadPage(std::uint64_t page, const BTreeFenceBlock** fences) const;
    // The page, writable in the current transaction: the first call in a
    // transaction copies the committed page's used bytes (UsedBytes) to a
    // page buffer, which a free location will hold, and returns the copy;
    // later calls return the copy. The committed page is never written.
    // BTreeReadOnlyException on a read-only tree.
    PageHeader* LoadPageForUpdate(std::uint64_t page);
    // A page buffer for a copy or a new page, and the return of those of a
    // transaction whose pages now live in the file.
    std::unique_ptr<std::uint8_t[]> TakePageBuffer();
    void RetirePendingPage(std::uint64_t page);
    void RetirePendingPages();
    // Writes the pending pages to their locations (not synchronised) and
    // lists their free middles (m_WrittenPageGaps).
    void WritePendingPages();
    // The used bytes of a page, its header and record data [0, dataEnd)
    // and its slot directory, the last `directory` bytes: the bytes that
    // copies and writes carry (the free middle is never read). False when
    // the sizes make no sense (then the whole page counts).
    bool UsedBytes(const PageHeader* page, std::uint32_t& dataEnd, std::uint32_t& directory) const;
    // Copies the used bytes of the page at `from` to the page buffer `to`,
    // the records packed in key order (as they lie when they overlap or
    // leave the data area).
    void CopyUsedBytes(std::uint8_t* to, const std::uint8_t* from) const;
    // Its records' part: the records of the page at `from` (used bytes
    // [0, dataEnd) and the last `directory`, already copied to `to`) packed
    // in key order from the start of the data area of `to`, the header
    // copied and the directory entries at `to` set. False, `to` in any
    // state, when a record overlaps or leaves the data area.
    bool PackInKeyOrder(std::uint8_t* to, const std::uint8_t* from, std::uint32_t dataEnd,
                        std::uint32_t directory) const;
    // A new page at a free location, with the fields of `header` but its
    // number: the last number of FreePageNumbers when there is one, else
    // NextPageNumber (then incremented, its index entry set to NONE). The
    // padding keeps what the location held.
    PageHeader* NewPage(const PageHeader& header);
    // Frees the page in the current transaction: its number goes to
    // FreedPages; a location it got in this transaction is free at once,
    // its committed location stays reserved until the commit is applied.
    void FreePage(const PageHeader* page);
    // A free region of `bytes` rounded up to whole pages (at least one),
    // taken from the free space; the file grows when no region is large
    // enough. Never 0.
    std::uint64_t GetFreeDataSpace(std::uint64_t bytes);

    // ---- Space -----------------------------------------------------------------

    // Takes exactly `bytes` (whole granules) from the best-fitting free
    // region, growing the file until one is large enough.
    std::uint64_t TakeRegion(std::uint64_t bytes);
    // Lengthens the file by the growth rule; the new bytes become free
    // space. Views stay mapped. A full disk is
    // BTreeNotEnoughDiskSpaceException (message 4), a file that cannot grow
    // by ROOM_PAGES pages BTreeException (message 3).
    void Grow();
    // The file size after one growth from `size`: ten percent more, at
    // least 21 granules; NONE when that does not fit in 64 bits.
    static std::uint64_t GrownSize(std::uint64_t size);
    // Adds a page index block for 8192 more page numbers, recording it in
    // the header at once (outside the commit protocol). The format's limit
    // of index blocks is BTreeException (message 3), raised before anything
    // is written.
    void AddIndexBlock();
    // The room-making of the outermost scope (see Add).
    void MakeRoom();
    // Raises BTreeNotEnoughDiskSpaceException (message 4) when the
    // record count is a multiple of EnoughSpaceCheckInterval and the volume
    // holding the tree's folder has less than MIN_FREE_DISK_SPACE free.
    // Insertion calls it before it changes anything.
    void CheckEnoughDiskSpace() const;
    // BTreeReadOnlyException (message 5) on a read-only tree.
    void CheckWritable() const;
    [[noreturn]] void ThrowInvalidFile() const;

    // ---- Mapped file ------------------------------------------------------------
    //
    // Pages are read through one mapping of the whole file (MemoryMapFile::
    // MapWhole), so that no page access maps or unmaps anything; the
    // header, the committed blocks and the flushes of index blocks through
    // views of their own.

    // The bytes of the page location `location` in the whole mapping,
    // mapped again when the file has grown past it. A location past the
    // file is the mapping's error (MemoryMapFile's GET_VIEW).
    std::uint8_t* PageBytes(std::uint64_t location) const;
    // Releases the file's view at `offset`.
    void ReleaseFileView(std::uint64_t offset) const;
    // Releases every view and the whole mapping: every page pointer and
    // index entry pointer is gone afterwards. Also the way to
    // resynchronise after something unmapped the file's views behind the
    // tree's back (MemoryMapFile::Flush).
    void ReleaseAllViews() const;

    // ---- Pages: layout of one page ---------------------------------------------
    //
    // Records of a leaf are numbered from 1 in key order; slot i is a u32 at
    // PageSize - 4i holding the record's offset. An internal page with n
    // keys has children 0 to n: child 0 is a u64 at PageSize - 8, key
    // offset i a u32 at PageSize - 12i and child i a u64 at PageSize - 12i
    // - 8. A record is [key length] key [value length] value, the lengths
    // only for variable sizes, values only on leaves of trees with values.
    // The writing operations never check room: callers make sure first.

    // Offset and size of the key bytes of `slot`; DataEnd and 0 past the
    // last record. A slot or record outside the page is an invalid tree.
    void GetKeyInfo(const PageHeader* page, std::uint32_t slot, std::uint32_t& offset, std::uint32_t& size) const;
    // The same for the value of a leaf record; DataEnd and 0 past the last
    // record, on internal pages and in trees without values.
    void GetValueInfo(const PageHeader* page, std::uint32_t slot, std::uint32_t& offset, std::uint32_t& size) const;
    // The record of `slot` as pointers into the page.
    Record GetRecord(const PageHeader* page, std::uint32_t slot) const;
    // Its key alone (what comparisons in searches need).
    Record GetKey(const PageHeader* page, std::uint32_t slot) const;
    // The key of `slot` of the page at `bytes` whose directory entries are
    // `unit` bytes, the slot known to lie within the directory.
    Record SlotKey(const std::uint8_t* bytes, std::uint32_t unit, std::uint32_t slot) const;
    // Offset and size of the value whose key ends at `keyEnd` on a leaf.
    void ValueAfterKey(const PageHeader* page, std::uint32_t keyEnd, std::uint32_t& offset, std::uint32_t& size) const;
    // The bytes the record takes on the page, its slot included.
    std::uint32_t GetRequiredRecordSpace(const PageHeader* page, const Record& record) const;
    // PageSize - DirectorySize - DataSize - 48: room that compaction can give.
    std::uint32_t GetPageFreeSpace(const PageHeader* page) const;
    std::uint64_t GetChild(const PageHeader* page, std::uint32_t index) const;
    // Writes child `index`, widening the directory to hold it.
    void SetChild(PageHeader* page, std::uint32_t index, std::uint64_t child) const;
    // The index of the first child equal to `child`; 0 when none is.
    std::uint32_t GetChildrenNumber(const PageHeader* page, std::uint64_t child) const;

    // Writes the record as slot `slot` (1 to RecordCount + 1) of a leaf; the
    // slots from `slot` on move up one. Compacts first when the record does
    // not fit behind DataEnd.
    void InsertRecord(const Record& record, PageHeader* page, std::uint32_t slot) const;
    void InsertRecord(const PageHeader* source, std::uint32_t sourceSlot, PageHeader* page, std::uint32_t slot) const;
    // Removes slot `slot`; its bytes stay as a hole.
    void DeleteRecord(PageHeader* page, std::uint32_t slot) const;
    // Copies source slots first..last to slots at, at + 1, ... of the page,
    // then deletes them from the source.
    void MoveRecords(PageHeader* source, std::uint32_t first, std::uint32_t last, PageHeader* page,
                     std::uint32_t at) const;
    // Writes the record's key as key `slot` (1 to RecordCount + 1) of an
    // internal page; keys and right children from `slot` on move up one, so
    // child `slot` stands twice (or is unset when appending) until the
    // caller sets the new key's child with SetChild.
    void InsertKey(const Record& record, PageHeader* page, std::uint32_t slot) const;
    void InsertKey(const PageHeader* source, std::uint32_t sourceSlot, PageHeader* page, std::uint32_t slot) const;
    // Removes key `slot` and the child to its right.
    void DeleteKey(PageHeader* page, std::uint32_t slot) const;
    // Replaces key `slot` by the key of the source slot, keeping child `slot`.
    void ReplaceKey(const PageHeader* source, std::uint32_t sourceSlot, PageHeader* page, std::uint32_t slot) const;
    // Copies keys first..last with their right children to keys at, at + 1,
    // ... of the page, then deletes them from the source.
    void MoveKeys(PageHeader* source, std::uint32_t first, std::uint32_t last, PageHeader* page,
                  std::uint32_t at) const;
    // Packs the live records to the start of the data area, keeping their
    // order; DataEnd becomes 48 + DataSize.
    void ShrinkPage(PageHeader* page) const;
    // Bytes of the encoded record (or key) of `slot`, lengths included.
    std::uint32_t EncodedSize(const PageHeader* page, std::uint32_t slot) const;

    // ---- Search and insertion ----------------------------------------------------

    // The record at a position, inside the caller's scope.
    Record RecordAt(const BTreeConstIterator& position) const;
    // The leaf that a descent by `key` reaches (left of equal separators):
    // its page, its number in `leaf` and its fences (LoadPage).
    const PageHeader* Descend(const Record& key, std::uint64_t& leaf, const BTreeFenceBlock*& fences) const;
    // The common body of LowerBound (lower) and UpperBound. With `equal`,
    // a lower bound also tells whether the tree holds the key (then it is
    // the record returned), so that Find needs no second comparison.
    BTreeConstIterator Bound(const Record& key, bool lower, bool* equal = nullptr) const;
    BTreeConstIterator FindConst(const Record& key) const;
    // Walks along the leaves from `page` as `operation` says. Pages the
    // walk had to map are released once it moves past them.
    std::uint64_t FindPage(const Record& key, std::uint64_t page, FindPageOperation operation) const;
    // The number of records (or keys) of the page whose key orders before
    // the key: the slot of the last of them, 0 when none.
    std::uint32_t FindLargestRecord(const PageHeader* page, const Record& key) const;
    // The same among records low + 1 to high, knowing that those up to low
    // order before the key and those after high do not.
    std::uint32_t FindLargestRecord(const PageHeader* page, const Record& key, std::uint32_t low,
                                    std::uint32_t high) const;
    // FindLargestRecord for page `number`, loaded as `page`, through the
    // fence keys of its location when it is a committed page that has
    // (or now earns) them.
    std::uint32_t SearchPage(std::uint64_t number, const PageHeader* page, const Record& key) const;
    // The same with the fences that LoadPage found for it.
    std::uint32_t SearchPage(std::uint64_t number, const PageHeader* page, const BTreeFenceBlock* fences,
                             const Record& key) const;
    // Ask the processor to fetch the key (the start of the record) of
    // `slot` ahead of its use. Hints only: nothing is checked or read
    // beyond the slot's directory entry.
    void PrefetchKey(const PageHeader* page, std::uint32_t slot) const;
    void PrefetchRecord(const PageHeader* page, std::uint32_t slot) const;
    // The offset in the page that `slot`'s directory entry gives, or the
    // page size when the slot lies outside the directory.
    std::uint32_t PrefetchOffset(const PageHeader* page, std::uint32_t slot) const;
    // The number of records (or keys) that stay in the left half of a split.
    std::uint32_t FindMedianRecord(const PageHeader* page) const;
    // The same for a full page that `record` is about to enter: the median,
    // or the append split (SetAppendSplits) when it applies.
    std::uint32_t SplitPointFor(const PageHeader* page, const Record& record) const;
    // The refusals that precede every change: read-only tree, prepared
    // commit.
    void CheckChangeable() const;
    // Insertion once the checks are done.
    std::pair<BTreeIterator, bool> InsertChecked(const Record& record);
    // Inserts into the subtree of `page`, which has room for the record;
    // splits full children on the way down.
    std::pair<BTreeIterator, bool> InsertNonFullPage(std::uint64_t page, const Record& record,
                                                     Vorsk::FastVector<std::uint64_t>& path);
    // Splits `page` after its record (or key) `median` into itself and a
    // new right sibling, and enters the separator in the parent (the last
    // page of `path`, which is consumed), splitting the parent first when
    // it has no room.
    void SplitChildPage(std::uint64_t page, std::uint32_t median, Vorsk::FastVector<std::uint64_t>& path);
    // Sibling sharing (SetSiblingSharing) for the full leaf that is child
    // `index` of internal page `parent` and that `record` is about to
    // enter: the leaf and its sibling with the most room share their
    // records evenly by bytes, and the parent's separator between them
    // becomes the new left page's last key. False, nothing changed, when
    // no sibling has the room, the parent cannot take the new separator,
    // or no record would move.
    bool ShareWithSibling(std::uint64_t parent, std::uint32_t index, const Record& record);
    BTreeIterator Writable(const BTreeConstIterator& position);

    // ---- Deletion and rebalancing ---------------------------------------------------

    // Fills `path` with the pages from the root down to the parent of
    // `page` (empty for the root).
    void GetPath(std::uint64_t page, Vorsk::FastVector<std::uint64_t>& path) const;
    // Rebalances the under-full `page` with a sibling: borrows one record
    // or key, or merges.
    void BalanceSubTree(std::uint64_t page, Vorsk::FastVector<std::uint64_t>& path);
    // Folds the right page into the left one and removes it from the
    // parent (the last page of `path`), rebalancing upward.
    void MergePage(std::uint64_t right, std::uint64_t left, Vorsk::FastVector<std::uint64_t>& path);
    // The height of the subtree under `page` (1 for a leaf).
    std::uint32_t Height(std::uint64_t page) const;

    // ---- Commit and recovery -----------------------------------------------------------

    // The first phase: writes the committed block and flushes everything.
    void CreateCommittedBlock();
    // Applies the committed block named in the header to the page index and
    // the header's committed fields, clears the prepared mark and
    // synchronises the file; the caller has the applying mark on the disk.
    // Releases the pages' old locations when `releaseOldLocations`.
    void ApplyCommittedBlock(BTreeInfo& header, bool releaseOldLocations);
    // For a prepared commit found when loading: reserves its block and the
    // locations of its pages, so that nothing overwrites them.
    void LoadPageInfoCommittedBlock(const BTreeInfo& header);
    // Maps the committed block at `offset` as one view (releasing views
    // inside it) and returns its address and span in bytes; the
    // length word and the span are checked against the file.
    const std::uint8_t* MapCommittedBlock(std::uint64_t offset, std::uint64_t& span) const;
    // Forgets the prepared commit's reservations: its block is free again;
    // the page locations of a prepared commit found when loading become
    // pages of the tree (`committed`) or free space.
    void ReleasePreparedReservations(bool committed);

    // ---- Validation ------------------------------------------------------------------

    // Every granule of the file claimed exactly once.
    void ValidateOffset() const;
    // The records in order along the leaves, as many as Size().
    void ValidateRecords() const;
    // Order inside the page and against its children, recursively.
    void ValidatePage(std::uint64_t page, std::uint32_t depth) const;

    // ---- Members -------------------------------------------------------------

    std::string m_FileName;
    std::unique_ptr<std::uint8_t[]> m_KeyBuffer;
    std::unique_ptr<std::uint8_t[]> m_ValueBuffer;
    std::uint32_t m_FixedKeyLength = 0;
    std::uint32_t m_FixedValueLength = 0;
    std::uint32_t m_PageSize;
    // The file; its mapped size is the tree's file size. Mapping views
    // changes no tree state, hence mutable.
    mutable VorskFile::MemoryMapFile m_File;
    bool m_AllowDuplicates;
    bool m_FixedKeySize;
    bool m_HasValue;
    bool m_FixedValueSize;
    bool m_ReadOnly;
    bool m_DeleteOnClose;
    bool m_AppendSplits = false;
    bool m_SiblingSharing = false;
    std::uint32_t m_InternalSlotSize = 12;
    std::uint32_t m_LeafSlotSize = 4;
    std::uint32_t m_Granularity;
    std::uint32_t m_MaxCachedViews;
    std::uint32_t m_EntriesPerIndexBlock;
    std::uint32_t m_UnderflowThreshold;
    std::uint32_t m_MaxRecordSize;
    // Every unused byte range of the file, in whole granules.
    VorskFile::EmptyListT<std::uint64_t> m_FreeRegions;
    // Committed page numbers without a page, reused last in, first out.
    Vorsk::FastVector<std::uint64_t> m_FreePageNumbers;
    std::uint64_t m_RootPage = 0;
    std::uint32_t m_RecordCount = 0;
    std::uint64_t m_NextPageNumber = 1;
    std::uint32_t m_EnoughSpaceCheckInterval = DEFAULT_ENOUGH_SPACE_CHECK_INTERVAL;
    // Mirror of the header's offset table.
    Vorsk::FastVector<std::uint64_t> m_IndexBlockOffsets;
    // Pages with a new location in the current transaction: copies made on
    // first change and new pages.
    std::map<std::uint64_t, std::uint64_t> m_PendingPageOffsets;
    // The bytes of those pages, by page number, until the commit is applied
    // or rolled back (a prepared commit found when loading has none: its
    // pages are read from their locations). PreCommit writes them out.
    std::unordered_map<std::uint64_t, std::unique_ptr<std::uint8_t[]>> m_PendingPages;
    // Page buffers of past transactions, for the next ones: a buffer taken
    // again needs neither an allocation nor the first touch of its memory.
    std::vector<std::unique_ptr<std::uint8_t[]>> m_SparePageBuffers;
    // Page numbers freed in the current transaction, in freeing order.
    Vorsk::FastVector<std::uint64_t> m_FreedPages;
    // The free middles of the pages the prepared commit wrote, in whole
    // 4 KiB blocks, as (offset, length): after the commit nothing writes
    // into a committed page (a change goes to a copy), so their disk blocks
    // go back to the volume where TakeRegion had backed the whole page.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_WrittenPageGaps;
    static constexpr std::uint64_t GAP_BLOCK = 4096;
    std::uint32_t m_UsageCount = 0;
    // The whole mapping of the file and the bytes of it mapped when the
    // tree last asked (the file may have grown since); null and 0 when the
    // tree holds none.
    mutable std::uint8_t* m_Pages = nullptr;
    mutable std::uint64_t m_PagesSize = 0;
    // Fence keys of committed pages, by location.
    std::unique_ptr<BTreePageFences> m_Fences;
    // The first position (page 0, slot 1) and End, writable and read-only.
    BTreeIterator m_First;
    BTreeIterator m_End;
    BTreeConstIterator m_ConstFirst;
    BTreeConstIterator m_ConstEnd;
    // The descent path of insertion: the pages from the root down to the
    // parent of the page being worked on.
    Vorsk::FastVector<std::uint64_t> m_Path;
    CommitStage m_CommitStage = CommitStage::NONE;
    // The committed block of the prepared commit, reserved until Commit or
    // Rollback; NONE and 0 when there is none.
    std::uint64_t m_CommittedBlockOffset = NONE;
    std::uint64_t m_CommittedBlockSize = 0;
    // The page locations of a prepared commit found when loading, reserved
    // until it is committed or rolled back. (A commit prepared by this
    // object keeps its locations in PendingPageOffsets.)
    std::vector<std::uint64_t> m_PreparedLocations;
    // The header was read (or written) by a load (or creation) that got as
    // far as the committed state: only then may Rollback write its flags.
    bool m_HeaderLoaded = false;
};

// Scopes open and close around every record operation: inline.
inline BTree::CacheOperation::CacheOperation(const BTree& tree) : m_Tree(const_cast<BTree*>(&tree))
{
    m_Tree->Add();
}

inline BTree::CacheOperation::~CacheOperation()
{
    m_Tree->Remove();
}

} // namespace VorskBTree
