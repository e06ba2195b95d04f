#pragma once
// The bytes of a tree file. All integers are little-endian (the host's
// order: the structures below are read and written in place, through the
// mapped views).
//
// The file is cut into granules of 65536 bytes; every structure starts on
// a granule boundary and fills whole granules, and the file is always a
// whole number of granules long. A page is one granule.
//
//   granule 0         the header (BTreeInfo), then the offset table of the
//                     page index blocks (8 bytes each, at most 8182)
//   index blocks      8192 u64 entries each: entry j of block k is the file
//                     offset of page number 8192k + j in the committed
//                     state, NONE when that number has no page; entries at
//                     or above CommittedNextPageNumber mean nothing
//   pages             a PageHeader, the record data growing up from byte
//                     48, the slot directory growing down from the end
//   committed block   while a commit is prepared: u32 length L = 4 + 16n,
//                     then n entries (u64 page number, u64 new offset or
//                     NONE for a freed page), in the smallest number of
//                     granules that holds L bytes
//   free              every other granule
//
// The committed state of a tree is the header's committed fields, the
// offset table, the index entries below CommittedNextPageNumber and the
// pages they point to. Nothing of it is ever overwritten by a change in
// progress: changed pages are copies elsewhere until a commit switches
// the index entries over.

#include <VorskBTree/VorskBTreeExport.h>

#include <cstddef>
#include <cstdint>

namespace VorskBTree {

// "All ones": no page, no offset, no page number.
inline constexpr std::uint64_t NONE = ~std::uint64_t(0);

inline constexpr std::uint32_t FORMAT_VERSION = 20031712; // 0x0131A8E0
inline constexpr std::uint32_t GRANULE_SIZE = 65536;
// The one page size of the format: one granule.
inline constexpr std::uint32_t PAGE_SIZE = GRANULE_SIZE;
inline constexpr std::uint32_t ENTRIES_PER_INDEX_BLOCK = GRANULE_SIZE / 8;

// File header, at offset 0.
struct VORSKBTREE_EXPORT BTreeInfo {
    std::uint32_t Version;               // FORMAT_VERSION
    std::uint32_t PageSize;              // PAGE_SIZE
    std::uint32_t CommittedRecordCount;  // records of the committed tree
    std::uint32_t Reserved1;
    std::uint64_t CommittedRootPage;     // root page number of the committed tree
    std::uint64_t CommittedNextPageNumber; // lowest page number never handed out
    std::uint32_t PendingRecordCount;    // the prepared commit's record count
    std::uint32_t Reserved2;
    std::uint64_t PendingRootPage;       // ... its root page (NONE when none)
    std::uint64_t PendingNextPageNumber; // ... its next page number (NONE when none)
    std::uint32_t IndexBlockCount;       // entries of the offset table
    std::uint32_t Reserved3;
    std::uint64_t CommittedBlockOffset;  // the prepared committed block; NONE when none
    std::uint8_t CommitPrepared;         // 1: a committed block waits to be applied
    std::uint8_t CommitApplying;         // 1: a commit is being applied to the index
    std::uint8_t Created;                // 1: the creation of the file completed
    std::uint8_t Reserved4[5];

    // The offset table, right after the fixed fields.
    std::uint64_t* IndexBlockOffsets() { return reinterpret_cast<std::uint64_t*>(this + 1); }
    const std::uint64_t* IndexBlockOffsets() const { return reinterpret_cast<const std::uint64_t*>(this + 1); }
};

// The fixed fields, which the commit steps flush.
inline constexpr std::uint32_t HEADER_FIXED_SIZE = 80;
// Offsets that granule 0 can hold after the fixed fields.
inline constexpr std::uint32_t MAX_INDEX_BLOCKS = (GRANULE_SIZE - HEADER_FIXED_SIZE) / 8;
// Bytes of the header with `indexBlocks` offsets.
constexpr std::uint32_t HeaderSize(std::uint32_t indexBlocks)
{
    return HEADER_FIXED_SIZE + 8 * indexBlocks;
}

// Page header, at the start of every page.
struct VORSKBTREE_EXPORT PageHeader {
    std::uint64_t PageNumber;    // the page's own number
    std::uint64_t PreviousPage;  // the page before it on its level, in key order; NONE when none
    std::uint64_t NextPage;      // the page after it on its level; NONE when none
    std::uint32_t RecordCount;   // records (leaf) or keys (internal page)
    std::uint32_t DataSize;      // bytes of live record data (holes excluded)
    std::uint32_t DataEnd;       // first byte after the record data area
    std::uint32_t DirectorySize; // bytes of the slot directory at the page's end
    std::uint8_t IsLeaf;         // 1 leaf, 0 internal page
    std::uint8_t Padding[7];     // never read or written
};

inline constexpr std::uint32_t PAGE_HEADER_SIZE = 48;

static_assert(sizeof(BTreeInfo) == HEADER_FIXED_SIZE);
static_assert(offsetof(BTreeInfo, CommittedRootPage) == 16 && offsetof(BTreeInfo, PendingRecordCount) == 32 &&
              offsetof(BTreeInfo, PendingRootPage) == 40 && offsetof(BTreeInfo, IndexBlockCount) == 56 &&
              offsetof(BTreeInfo, CommittedBlockOffset) == 64 && offsetof(BTreeInfo, CommitPrepared) == 72 &&
              offsetof(BTreeInfo, Created) == 74);
static_assert(sizeof(PageHeader) == PAGE_HEADER_SIZE);
static_assert(offsetof(PageHeader, RecordCount) == 24 && offsetof(PageHeader, DirectorySize) == 36 &&
              offsetof(PageHeader, IsLeaf) == 40);

} // namespace VorskBTree
