#include <Pavex/PavexAlign.h>
#include <Pavex/PavexFormat.h>
#include <Pavex/PavexList.h>

#include <Platform/SystemError.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace Pavex {

PAVEX_DEFINE_EXCEPTION(EPavexListException)
PAVEX_DEFINE_EXCEPTION(EPavexListVirtualAllocError)
PAVEX_DEFINE_EXCEPTION(EPavexListDuplicateError)
PAVEX_DEFINE_EXCEPTION(EPavexListIndexOutOfBounds)
PAVEX_DEFINE_EXCEPTION(EPavexListDeleteRangeError)
PAVEX_DEFINE_EXCEPTION(EPavexListExchangeSortedListError)
PAVEX_DEFINE_EXCEPTION(EPavexListInsertSortedListError)
PAVEX_DEFINE_EXCEPTION(EPavexListFindNotSortedListError)
PAVEX_DEFINE_EXCEPTION(EPavexListInvalidCapacity)

IReadWriteSync::~IReadWriteSync() = default;
TSimpleRWSync::~TSimpleRWSync() = default;

std::int32_t PageSize() noexcept
{
    static const std::int32_t size = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::int32_t>(page) : 4096;
    }();
    return size;
}

std::int32_t AllocationGranularity() noexcept
{
    static const std::int32_t granularity = PageSize() > 65536 ? PageSize() : 65536;
    return granularity;
}

namespace {

constexpr std::int64_t MAX_BYTES = std::numeric_limits<std::int32_t>::max();
// Growth beyond 2 x count stops doubling here and grows in steps of it.
constexpr std::int64_t GROWTH_STEP = 0x40000;

[[noreturn]] void RaiseAllocError(int error)
{
    if (error == ENOMEM)
        throw std::bad_alloc();
    throw EPavexListVirtualAllocError(Format("Error #%d", error));
}

void FreeFailed(int error)
{
    PAVEX_CHECK(false, "VirtualFree Failed: " + Platform::SystemErrorTextUtf8(error));
}

[[noreturn]] void RaiseCapacity(std::int64_t capacity)
{
    const long long shown = capacity > MAX_BYTES ? MAX_BYTES : capacity;
    throw EPavexListInvalidCapacity(Format("Invalid capacity: %lld", shown));
}

} // namespace

// One reservation: its base address and size, linked to the blocks reserved
// before and after it.
struct TPavexList::VirtualBlock {
    std::uint8_t* base;
    std::int32_t size;
    VirtualBlock* previous;
    VirtualBlock* next;
};

class TPavexList::ReadGuard {
public:
    explicit ReadGuard(TPavexList& list) : m_Sync(list.m_Sync.get())
    {
        if (m_Sync)
            m_Sync->BeginRead();
    }
    ~ReadGuard()
    {
        if (m_Sync)
            m_Sync->EndRead();
    }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

private:
    IReadWriteSync* m_Sync;
};

class TPavexList::WriteGuard {
public:
    explicit WriteGuard(TPavexList& list) : m_Sync(list.m_Sync.get())
    {
        if (m_Sync)
            m_Sync->BeginWrite();
    }
    ~WriteGuard()
    {
        if (m_Sync)
            m_Sync->EndWrite();
    }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    IReadWriteSync* m_Sync;
};

TPavexList::TPavexList(std::int32_t itemSize, bool threadSafe, TPavexListCompareMethod compareMethod,
                       std::unique_ptr<IReadWriteSync> synchronizer)
    : m_ItemSize(itemSize), m_CompareMethod(compareMethod)
{
    PAVEX_PRE(static_cast<bool>(compareMethod), "Assigned(ACompareMethod)");
    PAVEX_PRE(itemSize > 0, "AItemSize > 0");
    if (threadSafe)
        m_Sync = synchronizer ? std::move(synchronizer) : std::make_unique<TSimpleRWSync>();
    m_CacheEnabled = true;
    DoInvalidateCache();
}

TPavexList::~TPavexList()
{
    try {
        DoSetCount(0);
    } catch (...) {
        // Finalizing never grows anything; nothing to report from a destructor.
    }
    ReleaseDownTo(0);
}

void TPavexList::CheckInvariants() const
{
    PAVEX_INV(m_CommittedItems >= m_Count, "FCommitedItems >= FCount");
    PAVEX_INV(static_cast<std::int64_t>(m_CommittedItems) * m_ItemSize <= m_CommittedBytes,
              "FCommitedItems * FItemSize <= FCommitedBytes");
    PAVEX_INV(static_cast<std::int64_t>(m_ReservedItems) * m_ItemSize <= m_ReservedBytes,
              "FReservedItems * FItemSize <= FReservedBytes");
    PAVEX_INV(m_ReservedItems >= m_CommittedItems, "FReservedItems >= FCommitedItems");
    PAVEX_INV(m_ReservedItems >= m_Count, "FReservedItems >= FCount");
    PAVEX_INV(static_cast<bool>(m_CompareMethod), "Assigned(FCompareProc)");
}

void TPavexList::IndexError(std::int32_t index)
{
    throw EPavexListIndexOutOfBounds(Format("List index out of bounds: %d", static_cast<int>(index)));
}

bool TPavexList::Contains(const void* address) const noexcept
{
    const auto* p = static_cast<const std::uint8_t*>(address);
    const auto* base = static_cast<const std::uint8_t*>(m_Memory);
    return base != nullptr && p >= base && p < base + m_ReservedBytes;
}

// ---- Reservation, commitment and release -------------------------------------

void* TPavexList::Reserve(void* address, std::int64_t items, bool contiguous)
{
    const std::int64_t size = AlignValue(items * m_ItemSize, AllocationGranularity(), true);
    if (size <= 0 || m_ReservedBytes + size > MAX_BYTES)
        RaiseCapacity(m_ReservedItems + items);
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (contiguous)
        flags |= MAP_FIXED_NOREPLACE;
    void* base = mmap(address, static_cast<std::size_t>(size), PROT_NONE, flags, -1, 0);
    if (base == MAP_FAILED) {
        const int error = errno;
        if (contiguous && (error == EEXIST || error == ENOMEM))
            return nullptr;
        RaiseAllocError(error);
    }
    if (contiguous && base != address) {
        // A kernel that ignores the fixed placement answers elsewhere: the
        // range behind is not ours either way.
        munmap(base, static_cast<std::size_t>(size));
        return nullptr;
    }
    auto* block = new VirtualBlock{static_cast<std::uint8_t*>(base), static_cast<std::int32_t>(size), m_LastBlock,
                                   nullptr};
    if (m_LastBlock != nullptr)
        m_LastBlock->next = block;
    else
        m_FirstBlock = block;
    m_LastBlock = block;
    m_ReservedBytes += static_cast<std::int32_t>(size);
    m_ReservedItems = m_ReservedBytes / m_ItemSize;
    return base;
}

void TPavexList::GrowReservation(std::int64_t items)
{
    PAVEX_CHECK(items > 0, "ACount > 0");
    if (m_FirstBlock == nullptr) {
        m_Memory = Reserve(FirstReservationHint(), items, false);
    } else if (Reserve(static_cast<std::uint8_t*>(m_Memory) + m_ReservedBytes, items, true) == nullptr) {
        // Relocation: a fresh reservation anywhere, then every item moves once.
        VirtualBlock* oldBlock = m_FirstBlock;
        const std::uint8_t* source = static_cast<const std::uint8_t*>(m_Memory);
        const std::int32_t oldCount = m_Count;
        const std::int64_t newCapacity = static_cast<std::int64_t>(m_ReservedItems) + items;
        if (newCapacity > MAX_BYTES / m_ItemSize)
            RaiseCapacity(newCapacity);
        m_Memory = nullptr;
        m_Count = 0;
        m_CommittedItems = 0;
        m_CommittedBytes = 0;
        m_ReservedItems = 0;
        m_ReservedBytes = 0;
        m_FirstBlock = nullptr;
        m_LastBlock = nullptr;
        DoInvalidateCache();
        DoSetCapacity(static_cast<std::int32_t>(newCapacity));
        std::int32_t copied = 0;
        while (oldBlock != nullptr) {
            const std::uint8_t* blockEnd = oldBlock->base + oldBlock->size;
            if (copied < oldCount && source < blockEnd) {
                std::int64_t inBlock = AlignValue(blockEnd - source, m_ItemSize, true) / m_ItemSize;
                if (inBlock > oldCount - copied)
                    inBlock = oldCount - copied;
                DoSetCount(copied + static_cast<std::int32_t>(inBlock));
                std::memcpy(InternalGetItem(copied), source, static_cast<std::size_t>(inBlock) * m_ItemSize);
                copied += static_cast<std::int32_t>(inBlock);
                source += inBlock * m_ItemSize;
            }
            VirtualBlock* next = oldBlock->next;
            madvise(oldBlock->base, static_cast<std::size_t>(oldBlock->size), MADV_DONTNEED);
            if (munmap(oldBlock->base, static_cast<std::size_t>(oldBlock->size)) != 0)
                FreeFailed(errno);
            delete oldBlock;
            oldBlock = next;
        }
        DoInvalidateCache();
    }
    PAVEX_POST(m_Memory != nullptr, "Assigned(FMemory)");
}

TPavexList::VirtualBlock* TPavexList::BlockHolding(const std::uint8_t* address) const
{
    VirtualBlock* block = m_LastBlock;
    while (block != nullptr && block->base > address)
        block = block->previous;
    PAVEX_CHECK(block != nullptr, "Assigned(VirtualBlock)");
    return block;
}

void TPavexList::CommitItems(std::int64_t items)
{
    const std::int64_t target =
        AlignValue((static_cast<std::int64_t>(m_CommittedItems) + items) * m_ItemSize, PageSize(), true);
    auto* base = static_cast<std::uint8_t*>(m_Memory);
    while (m_CommittedBytes < target) {
        std::uint8_t* address = base + m_CommittedBytes;
        VirtualBlock* block = BlockHolding(address);
        const std::int64_t available = block->base + block->size - address;
        PAVEX_POST(available > 0, "AAvailableBytes > 0");
        const std::int64_t step = target - m_CommittedBytes < available ? target - m_CommittedBytes : available;
        if (mprotect(address, static_cast<std::size_t>(step), PROT_READ | PROT_WRITE) != 0)
            RaiseAllocError(errno);
        m_CommittedBytes += static_cast<std::int32_t>(step);
    }
    m_CommittedItems = m_CommittedBytes / m_ItemSize;
}

void TPavexList::Decommit()
{
    const std::int64_t keep = AlignValue(static_cast<std::int64_t>(m_Count) * m_ItemSize, PageSize(), true);
    if (m_CommittedBytes <= keep)
        return;
    auto* base = static_cast<std::uint8_t*>(m_Memory);
    std::int64_t end = m_CommittedBytes;
    while (end > keep) {
        // Walk back block by block from the end of the committed range.
        VirtualBlock* block = BlockHolding(base + end - 1);
        const std::int64_t blockStart = block->base - base;
        const std::int64_t from = blockStart > keep ? blockStart : keep;
        std::uint8_t* address = base + from;
        const std::size_t length = static_cast<std::size_t>(end - from);
        if (madvise(address, length, MADV_DONTNEED) != 0 || mprotect(address, length, PROT_NONE) != 0)
            FreeFailed(errno);
        end = from;
    }
    m_CommittedBytes = static_cast<std::int32_t>(keep);
    m_CommittedItems = m_CommittedBytes / m_ItemSize;
}

void TPavexList::ReleaseDownTo(std::int32_t items)
{
    const std::int64_t keep = AlignValue(static_cast<std::int64_t>(items) * m_ItemSize, AllocationGranularity(), true);
    if (m_ReservedBytes <= keep || m_FirstBlock == nullptr)
        return;
    auto* base = static_cast<std::uint8_t*>(m_Memory);
    VirtualBlock* block = BlockHolding(base + keep);
    if (block->base != base + keep)
        block = block->next;
    if (block == nullptr)
        return;
    VirtualBlock* lastKept = block->previous;
    while (block != nullptr) {
        VirtualBlock* next = block->next;
        if (munmap(block->base, static_cast<std::size_t>(block->size)) != 0)
            FreeFailed(errno);
        m_ReservedBytes -= block->size;
        delete block;
        block = next;
    }
    m_LastBlock = lastKept;
    if (lastKept != nullptr)
        lastKept->next = nullptr;
    else {
        m_FirstBlock = nullptr;
        m_Memory = nullptr;
    }
    m_ReservedItems = m_ReservedBytes / m_ItemSize;
    if (m_CommittedBytes > m_ReservedBytes) {
        m_CommittedBytes = m_ReservedBytes;
        m_CommittedItems = m_CommittedBytes / m_ItemSize;
    }
}

bool TPavexList::BlockChainConsistent(std::int32_t* blockCount) const noexcept
{
    std::int32_t count = 0;
    std::int64_t covered = 0;
    const VirtualBlock* previous = nullptr;
    for (const VirtualBlock* block = m_FirstBlock; block != nullptr; block = block->next) {
        if (block->previous != previous)
            return false;
        if (block->base != static_cast<const std::uint8_t*>(m_Memory) + covered)
            return false;
        covered += block->size;
        previous = block;
        ++count;
    }
    if (blockCount != nullptr)
        *blockCount = count;
    return previous == m_LastBlock && covered == m_ReservedBytes && (count > 0 || m_Memory == nullptr);
}

// ---- Count and capacity ---------------------------------------------------------

void TPavexList::DoSetCapacity(std::int32_t capacity)
{
    if (capacity < 0 || capacity < m_Count)
        throw EPavexListInvalidCapacity(Format("Invalid capacity: %d", static_cast<int>(capacity)));
    if (capacity > m_ReservedItems)
        GrowReservation(static_cast<std::int64_t>(capacity) - m_ReservedItems);
    else
        ReleaseDownTo(capacity);
}

void TPavexList::SetCapacity(std::int32_t capacity)
{
    WriteGuard guard(*this);
    DoSetCapacity(capacity);
    CheckInvariants();
}

void TPavexList::EnsureCapacity(std::int32_t capacity)
{
    WriteGuard guard(*this);
    if (m_ReservedItems < capacity)
        DoSetCapacity(capacity);
    CheckInvariants();
}

void TPavexList::DoSetCount(std::int32_t count)
{
    PAVEX_PRE(count >= 0, "ACount >= 0");
    if (count == m_Count)
        return;
    if (count < m_Count) {
        FinalizeItems(InternalGetItem(count), m_Count - count);
        m_Count = count;
        Decommit();
        DoInvalidateCache();
        return;
    }
    if (count > m_ReservedItems) {
        std::int64_t capacity = 2 * static_cast<std::int64_t>(count);
        if (capacity > GROWTH_STEP)
            capacity = AlignValue(static_cast<std::int64_t>(count) + GROWTH_STEP, GROWTH_STEP, true);
        if (capacity * m_ItemSize > MAX_BYTES) {
            // Near the 32-bit limit: as much as still fits, at least the count.
            capacity = MAX_BYTES / m_ItemSize;
            if (capacity < count || AlignValue(capacity * m_ItemSize, AllocationGranularity(), true) > MAX_BYTES)
                capacity = AlignValue(MAX_BYTES - AllocationGranularity(), AllocationGranularity(), false) / m_ItemSize;
            if (capacity < count)
                RaiseCapacity(2 * static_cast<std::int64_t>(count));
        }
        DoSetCapacity(static_cast<std::int32_t>(capacity));
    }
    // Slots start zero-filled: pages committed afresh are, the rest of a page
    // that kept items before is cleared here.
    const std::int64_t staleEnd = std::min<std::int64_t>(static_cast<std::int64_t>(count) * m_ItemSize, m_CommittedBytes);
    const std::int64_t staleStart = static_cast<std::int64_t>(m_Count) * m_ItemSize;
    if (staleEnd > staleStart)
        std::memset(InternalGetItem(m_Count), 0, static_cast<std::size_t>(staleEnd - staleStart));
    if (count > m_CommittedItems)
        CommitItems(static_cast<std::int64_t>(count) - m_CommittedItems);
    InitializeItems(InternalGetItem(m_Count), count - m_Count);
    m_Count = count;
}

void TPavexList::SetCount(std::int32_t count)
{
    WriteGuard guard(*this);
    DoSetCount(count);
    CheckInvariants();
}

void TPavexList::Clear()
{
    SetCount(0);
}

void TPavexList::FinalizeItems(void*, std::int32_t)
{
}

void TPavexList::InitializeItems(void*, std::int32_t)
{
}

// ---- Adding and removing -----------------------------------------------------------

void TPavexList::InsertAt(std::int32_t index, const void* item)
{
    // An item that lives in this list may move while room is made for it.
    std::vector<std::uint8_t> copy;
    if (Contains(item)) {
        copy.assign(static_cast<const std::uint8_t*>(item), static_cast<const std::uint8_t*>(item) + m_ItemSize);
        item = copy.data();
    }
    const std::int32_t oldCount = m_Count;
    if (oldCount == std::numeric_limits<std::int32_t>::max())
        RaiseCapacity(static_cast<std::int64_t>(oldCount) + 1);
    DoSetCount(oldCount + 1);
    void* slot = InternalGetItem(index);
    if (index < oldCount)
        std::memmove(InternalGetItem(index + 1), slot, static_cast<std::size_t>(oldCount - index) * m_ItemSize);
    std::memset(slot, 0, static_cast<std::size_t>(m_ItemSize));
    CopyItem(item, slot);
    StoreCachedItem(index, slot);
}

std::int32_t TPavexList::Add(const void* item)
{
    WriteGuard guard(*this);
    std::int32_t index = m_Count;
    if (m_Sorted && m_Count > 0 && !(m_CompareMethod(item, InternalGetItem(m_Count - 1)) > 0)) {
        if (DoFind(item, index)) {
            if (m_Duplicates == TPavexListDuplicates::Ignore) {
                CheckInvariants();
                return index;
            }
            if (m_Duplicates == TPavexListDuplicates::Error)
                throw EPavexListDuplicateError("List does not allow duplicates");
        }
    }
    InsertAt(index, item);
    CheckInvariants();
    return index;
}

void TPavexList::Insert(std::int32_t index, const void* item)
{
    WriteGuard guard(*this);
    if (m_Sorted)
        throw EPavexListInsertSortedListError("Cannot call Insert on sorted list");
    if (index < 0 || index > m_Count)
        IndexError(index);
    InsertAt(index, item);
    CheckInvariants();
}

void TPavexList::DoDelete(std::int32_t index, std::int32_t count)
{
    PAVEX_PRE(count > 0, "ACount > 0");
    if (index < 0 || index >= m_Count)
        IndexError(index);
    if (static_cast<std::int64_t>(index) + count > m_Count)
        throw EPavexListDeleteRangeError(Format("Delete range out of bounds: from %d to %lld", static_cast<int>(index),
                                                static_cast<long long>(index) + count));
    FinalizeItems(InternalGetItem(index), count);
    const std::int32_t tail = m_Count - index - count;
    m_Count -= count;
    if (tail > 0)
        std::memmove(InternalGetItem(index), InternalGetItem(index + count), static_cast<std::size_t>(tail) * m_ItemSize);
    Decommit();
    DoInvalidateCache();
}

void TPavexList::Delete(std::int32_t index, std::int32_t count)
{
    WriteGuard guard(*this);
    DoDelete(index, count);
    CheckInvariants();
}

std::int32_t TPavexList::Remove(const void* key)
{
    WriteGuard guard(*this);
    const std::int32_t index = DoIndexOf(key);
    if (index >= 0)
        DoDelete(index, 1);
    DoInvalidateCache();
    CheckInvariants();
    return index;
}

void TPavexList::SwapItems(std::int32_t index1, std::int32_t index2, void* buffer) noexcept
{
    void* a = InternalGetItem(index1);
    void* b = InternalGetItem(index2);
    const auto size = static_cast<std::size_t>(m_ItemSize);
    std::memcpy(buffer, a, size);
    std::memcpy(a, b, size);
    std::memcpy(b, buffer, size);
}

void TPavexList::Exchange(std::int32_t index1, std::int32_t index2, void* buffer)
{
    WriteGuard guard(*this);
    if (m_Sorted)
        throw EPavexListExchangeSortedListError("Cannot call Exchange on sorted list");
    if (index1 < 0 || index1 >= m_Count)
        IndexError(index1);
    if (index2 < 0 || index2 >= m_Count)
        IndexError(index2);
    std::vector<std::uint8_t> own;
    if (buffer == nullptr) {
        own.resize(static_cast<std::size_t>(m_ItemSize));
        buffer = own.data();
    }
    SwapItems(index1, index2, buffer);
    DoInvalidateCache();
    CheckInvariants();
}

// ---- Searching and the cache -----------------------------------------------------------

std::int32_t TPavexList::DoLookupCache(const void* key)
{
    if (m_CachedItemIndex != -1 && m_CompareMethod(m_CachedItemPtr, key) == 0)
        return m_CachedItemIndex;
    return -1;
}

std::int32_t TPavexList::LookupCache(const void* key)
{
    ReadGuard guard(*this);
    return DoLookupCache(key);
}

void TPavexList::StoreCachedItem(std::int32_t index, void* item)
{
    WriteGuard guard(*this);
    PAVEX_PRE(item == InternalGetItem(index), "ACachedItemPtr = InternalGetItem(ACachedItemIndex)");
    m_CachedItemIndex = index;
    m_CachedItemPtr = item;
}

void TPavexList::DoInvalidateCache() noexcept
{
    m_CachedItemIndex = -1;
    m_CachedItemPtr = nullptr;
}

void TPavexList::InvalidateCache()
{
    WriteGuard guard(*this);
    DoInvalidateCache();
}

void TPavexList::SetCacheEnabled(bool enabled)
{
    WriteGuard guard(*this);
    if (m_CacheEnabled != enabled) {
        m_CacheEnabled = enabled;
        DoInvalidateCache();
    }
}

bool TPavexList::DoFind(const void* key, std::int32_t& index)
{
    if (!m_Sorted)
        throw EPavexListFindNotSortedListError("Cannot call Find on not sorted list");
    if (m_CacheEnabled) {
        const std::int32_t cached = DoLookupCache(key);
        if (cached != -1) {
            index = cached;
            return true;
        }
    }
    bool found = false;
    std::int32_t lo = 0;
    std::int32_t hi = m_Count - 1;
    while (lo <= hi) {
        const std::int32_t mid = static_cast<std::int32_t>((static_cast<std::uint32_t>(lo) + static_cast<std::uint32_t>(hi)) >> 1);
        void* probe = InternalGetItem(mid);
        const std::int32_t c = m_CompareMethod(probe, key);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (m_Duplicates != TPavexListDuplicates::Accept)
                    lo = mid;
                if (m_CacheEnabled)
                    StoreCachedItem(mid, probe);
            }
        }
    }
    index = lo;
    if (!found && m_CacheEnabled)
        DoInvalidateCache();
    return found;
}

bool TPavexList::Find(const void* key, std::int32_t& index)
{
    ReadGuard guard(*this);
    return DoFind(key, index);
}

std::int32_t TPavexList::DoIndexOf(const void* key)
{
    if (m_Sorted) {
        std::int32_t index = -1;
        return DoFind(key, index) ? index : -1;
    }
    if (m_CacheEnabled) {
        const std::int32_t cached = DoLookupCache(key);
        if (cached != -1)
            return cached;
    }
    for (std::int32_t i = 0; i < m_Count; ++i) {
        void* item = InternalGetItem(i);
        if (m_CompareMethod(key, item) == 0) {
            if (m_CacheEnabled)
                StoreCachedItem(i, item);
            return i;
        }
    }
    if (m_CacheEnabled)
        DoInvalidateCache();
    return -1;
}

std::int32_t TPavexList::IndexOf(const void* key)
{
    ReadGuard guard(*this);
    return DoIndexOf(key);
}

void* TPavexList::GetItem(std::int32_t index)
{
    ReadGuard guard(*this);
    if (index < 0 || index >= m_Count)
        IndexError(index);
    return InternalGetItem(index);
}

void* TPavexList::Last()
{
    ReadGuard guard(*this);
    if (m_Count == 0)
        IndexError(-1);
    return InternalGetItem(m_Count - 1);
}

// ---- Ordering ---------------------------------------------------------------------------

void TPavexList::QuickSort(std::int32_t l, std::int32_t r, void* buffer)
{
    // The platform's quicksort: the pivot is followed by index as it moves.
    std::int32_t i;
    do {
        i = l;
        std::int32_t j = r;
        std::int32_t p = static_cast<std::int32_t>((static_cast<std::uint32_t>(l) + static_cast<std::uint32_t>(r)) >> 1);
        do {
            while (m_CompareMethod(InternalGetItem(i), InternalGetItem(p)) < 0)
                ++i;
            while (m_CompareMethod(InternalGetItem(j), InternalGetItem(p)) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    SwapItems(i, j, buffer);
                DoInvalidateCache();
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j)
            QuickSort(l, j, buffer);
        l = i;
    } while (i < r);
}

void TPavexList::DoSort()
{
    if (m_Count < 1)
        return;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(m_ItemSize));
    QuickSort(0, m_Count - 1, buffer.data());
}

void TPavexList::Sort()
{
    WriteGuard guard(*this);
    DoSort();
    CheckInvariants();
}

void TPavexList::SetSorted(bool sorted)
{
    WriteGuard guard(*this);
    if (m_Sorted == sorted)
        return;
    m_Sorted = sorted;
    if (sorted)
        DoSort();
    CheckInvariants();
}

void TPavexList::SetCompareMethod(TPavexListCompareMethod method)
{
    WriteGuard guard(*this);
    PAVEX_PRE(static_cast<bool>(method), "Assigned(AValue)");
    if (method == m_CompareMethod)
        return;
    m_CompareMethod = method;
    if (m_Sorted)
        DoSort();
    CheckInvariants();
}

// ---- Locks --------------------------------------------------------------------------------

void TPavexList::LockRead()
{
    PAVEX_CHECK(m_Sync != nullptr, "Cannot call LockRead/UnlockRead when not in thread safe mode");
    if (m_Sync)
        m_Sync->BeginRead();
}

void TPavexList::UnlockRead()
{
    PAVEX_CHECK(m_Sync != nullptr, "Cannot call LockRead/UnlockRead when not in thread safe mode");
    if (m_Sync)
        m_Sync->EndRead();
}

void TPavexList::LockWrite()
{
    PAVEX_CHECK(m_Sync != nullptr, "Cannot call LockWrite/UnlockWrite when not in thread safe mode");
    if (m_Sync)
        m_Sync->BeginWrite();
}

void TPavexList::UnlockWrite()
{
    PAVEX_CHECK(m_Sync != nullptr, "Cannot call LockWrite/UnlockWrite when not in thread safe mode");
    if (m_Sync)
        m_Sync->EndWrite();
}

} // namespace Pavex
