#pragma once
// TPavexList: the component library's list of fixed-size items, kept by
// value, back to back, in address space the list reserves itself and commits
// page by page as the count grows.
//
// The list can be kept sorted by a comparison (binary search, a duplicate
// policy), remembers the item of its last successful search (the cache), and
// is made thread-safe or not at construction. It is the base of the typed
// and keyed record lists (PavexTypedList.h).
//
// Memory: address space is reserved with mmap(PROT_NONE) in units of the
// 64 KiB allocation granularity; growth first asks for the range right
// behind the reservation (MAP_FIXED_NOREPLACE; a taken range is no error:
// the items then move to a fresh reservation, "relocation"); pages are
// committed with mprotect, decommitted with madvise(MADV_DONTNEED) and
// PROT_NONE, and released with munmap. Exhausted memory or address space
// raises std::bad_alloc; any other failure EPavexListVirtualAllocError
// "Error #%d" with the errno value.
//
// Items move as bytes (growth, insert, delete, exchange, sort, relocation):
// an item type must stay valid when its bytes are copied. Slots added by
// growing the count start zero-filled (never with the bytes of items that
// left), and InitializeItems must leave them owning nothing, since
// relocation copies items over them.
//
// Thread-safe lists take one re-entrant lock (TSimpleRWSync) around every
// operation; a caller that reads or changes several items as one step
// brackets them with SafeLockRead/SafeUnlockRead or SafeLockWrite/
// SafeUnlockWrite (pairs nest; they do nothing on a list that is not
// thread-safe). An item address is valid until the items move (growth that
// relocates, insert, delete, exchange, sort, a lower count) and, on a
// thread-safe list, only while the caller holds the lock.
//
// Counts and byte sizes are 32-bit, as the list's fields; growth beyond them
// raises EPavexListInvalidCapacity rather than wrapping.

#include <Pavex/PavexExceptions.h>
#include <Pavex/PavexReadWriteSync.h>

#include <cstdint>
#include <memory>

namespace Pavex {

PAVEX_DECLARE_EXCEPTION(EPavexListException, EPavexException);
PAVEX_DECLARE_EXCEPTION(EPavexListVirtualAllocError, EPavexListException);
PAVEX_DECLARE_EXCEPTION(EPavexListDuplicateError, EPavexListException);
PAVEX_DECLARE_EXCEPTION(EPavexListIndexOutOfBounds, EPavexListException);
PAVEX_DECLARE_EXCEPTION(EPavexListDeleteRangeError, EPavexListException);
PAVEX_DECLARE_EXCEPTION(EPavexListExchangeSortedListError, EPavexListException);
PAVEX_DECLARE_EXCEPTION(EPavexListInsertSortedListError, EPavexListException);
PAVEX_DECLARE_EXCEPTION(EPavexListFindNotSortedListError, EPavexListException);
PAVEX_DECLARE_EXCEPTION(EPavexListInvalidCapacity, EPavexListException);

// Policy of a sorted list for an item equal to one it holds.
enum class TPavexListDuplicates : std::uint8_t { Ignore = 0, Accept = 1, Error = 2 };

// A comparison bound to an object: code and data, as a method pointer.
struct TPavexListCompareMethod {
    using Code = std::int32_t (*)(void* data, const void* item1, const void* item2);
    Code code = nullptr;
    void* data = nullptr;

    explicit operator bool() const noexcept { return code != nullptr; }
    friend bool operator==(const TPavexListCompareMethod&, const TPavexListCompareMethod&) = default;
    std::int32_t operator()(const void* item1, const void* item2) const { return code(data, item1, item2); }
};

class PAVEX_EXPORT TPavexList {
public:
    // Precondition "PRE: Assigned(ACompareMethod)". Nothing is reserved yet.
    // A thread-safe list uses `synchronizer` when given (it must allow the
    // read lock to be held while the write lock is taken), else a TSimpleRWSync.
    TPavexList(std::int32_t itemSize, bool threadSafe, TPavexListCompareMethod compareMethod,
               std::unique_ptr<IReadWriteSync> synchronizer = nullptr);
    TPavexList(const TPavexList&) = delete;
    TPavexList& operator=(const TPavexList&) = delete;
    // Releases every block. Items still held are finalized only by the
    // FinalizeItems of this class: a derived class that overrides it clears
    // the list in its own destructor.
    virtual ~TPavexList();

    // The index at which the item stands (under the ignore policy, the index
    // of the equal item already held).
    std::int32_t Add(const void* item);
    // Inserts at 0..Count; not on a sorted list.
    void Insert(std::int32_t index, const void* item);
    void Delete(std::int32_t index, std::int32_t count = 1);
    void Clear();
    // Removes the first item equal to the key; its former index, or -1.
    std::int32_t Remove(const void* key);
    // Swaps two items through `buffer` (at least ItemSize bytes) or, when it
    // is null, a buffer of its own.
    void Exchange(std::int32_t index1, std::int32_t index2, void* buffer = nullptr);

    // Sorted lists only: whether an equal item is held, and the index where
    // it stands or would be inserted. Compares (item, key).
    bool Find(const void* key, std::int32_t& index);
    // The index of an equal item or -1. An unsorted list compares (key, item).
    std::int32_t IndexOf(const void* key);

    // The item's address; raises "List index out of bounds: %d".
    void* GetItem(std::int32_t index);
    void* Items(std::int32_t index) { return GetItem(index); }
    // The address without checks.
    void* InternalGetItem(std::int32_t index) const noexcept
    {
        return static_cast<std::uint8_t*>(m_Memory) + static_cast<std::ptrdiff_t>(index) * m_ItemSize;
    }
    void* Last();

    std::int32_t Count() const noexcept { return m_Count; }
    void SetCount(std::int32_t count);
    std::int32_t Capacity() const noexcept { return m_ReservedItems; }
    void SetCapacity(std::int32_t capacity);
    void EnsureCapacity(std::int32_t capacity);
    std::int32_t ItemSize() const noexcept { return m_ItemSize; }

    bool Sorted() const noexcept { return m_Sorted; }
    void SetSorted(bool sorted);
    TPavexListDuplicates Duplicates() const noexcept { return m_Duplicates; }
    void SetDuplicates(TPavexListDuplicates duplicates) noexcept { m_Duplicates = duplicates; }
    TPavexListCompareMethod CompareMethod() const noexcept { return m_CompareMethod; }
    void SetCompareMethod(TPavexListCompareMethod method);
    bool CacheEnabled() const noexcept { return m_CacheEnabled; }
    void SetCacheEnabled(bool enabled);
    void Sort();
    void InvalidateCache();
    bool IsThreadSafe() const noexcept { return m_Sync != nullptr; }

    // The cached item's index when it equals the key, else -1.
    std::int32_t LookupCache(const void* key);
    // Precondition: the address is InternalGetItem(index).
    void StoreCachedItem(std::int32_t index, void* item);
    std::int32_t CachedItemIndex() const noexcept { return m_CachedItemIndex; }

    // Thread-safe lists only (a contract violation otherwise).
    void LockRead();
    void UnlockRead();
    void LockWrite();
    void UnlockWrite();
    // Any list; nothing on a list that is not thread-safe.
    void SafeLockRead() { if (m_Sync) m_Sync->BeginRead(); }
    void SafeUnlockRead() { if (m_Sync) m_Sync->EndRead(); }
    void SafeLockWrite() { if (m_Sync) m_Sync->BeginWrite(); }
    void SafeUnlockWrite() { if (m_Sync) m_Sync->EndWrite(); }
    void SafeLock() { SafeLockWrite(); }
    void SafeUnlock() { SafeUnlockWrite(); }

    // The memory bookkeeping, for tests and diagnostics.
    std::int32_t CommittedItems() const noexcept { return m_CommittedItems; }
    std::int32_t CommittedBytes() const noexcept { return m_CommittedBytes; }
    std::int32_t ReservedBytes() const noexcept { return m_ReservedBytes; }
    void* Memory() const noexcept { return m_Memory; }
    // Whether the block chain covers [Memory, Memory + ReservedBytes) block
    // after block with no gap, linked both ways, and its count.
    bool BlockChainConsistent(std::int32_t* blockCount = nullptr) const noexcept;

protected:
    // Copies the item at `source` into `slot` (zero-filled before the call).
    virtual void CopyItem(const void* source, void* slot) = 0;
    // For items about to leave the list; nothing by default.
    virtual void FinalizeItems(void* first, std::int32_t count);
    // For slots added by growing the count, before the count changes;
    // nothing by default. Must leave the slots owning nothing.
    virtual void InitializeItems(void* first, std::int32_t count);
    // The address the first reservation asks for, as a hint the system may
    // ignore (null: anywhere). Tests use it to keep the range behind the
    // reservation free, so that growth extends the reservation in place.
    virtual void* FirstReservationHint() const { return nullptr; }

private:
    struct VirtualBlock;
    class ReadGuard;
    class WriteGuard;

    void CheckInvariants() const;
    [[noreturn]] static void IndexError(std::int32_t index);
    void InsertAt(std::int32_t index, const void* item);
    void DoSetCount(std::int32_t count);
    void DoSetCapacity(std::int32_t capacity);
    void DoInvalidateCache() noexcept;
    bool DoFind(const void* key, std::int32_t& index);
    std::int32_t DoIndexOf(const void* key);
    std::int32_t DoLookupCache(const void* key);
    void DoDelete(std::int32_t index, std::int32_t count);
    void DoSort();
    void QuickSort(std::int32_t l, std::int32_t r, void* buffer);
    void SwapItems(std::int32_t index1, std::int32_t index2, void* buffer) noexcept;

    void* Reserve(void* address, std::int64_t items, bool contiguous);
    void GrowReservation(std::int64_t items);
    void CommitItems(std::int64_t items);
    void Decommit();
    void ReleaseDownTo(std::int32_t items);
    VirtualBlock* BlockHolding(const std::uint8_t* address) const;
    bool Contains(const void* address) const noexcept;

    std::unique_ptr<IReadWriteSync> m_Sync;
    std::int32_t m_ItemSize;
    void* m_Memory = nullptr;
    std::int32_t m_Count = 0;
    bool m_Sorted = false;
    TPavexListDuplicates m_Duplicates = TPavexListDuplicates::Ignore;
    TPavexListCompareMethod m_CompareMethod;
    std::int32_t m_CommittedItems = 0;
    std::int32_t m_CommittedBytes = 0;
    std::int32_t m_ReservedItems = 0;
    std::int32_t m_ReservedBytes = 0;
    VirtualBlock* m_LastBlock = nullptr;
    VirtualBlock* m_FirstBlock = nullptr;
    bool m_CacheEnabled = true;
    std::int32_t m_CachedItemIndex = -1;
    void* m_CachedItemPtr = nullptr;
};

} // namespace Pavex
