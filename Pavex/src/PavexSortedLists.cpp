#include <Pavex/PavexFormat.h>
#include <Pavex/PavexSortedLists.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace Pavex {

// ---- TNotifyList -----------------------------------------------------------------

TNotifyList::~TNotifyList()
{
    Clear();
}

void TNotifyList::Notify(void* item, TListNotification action)
{
    if (item == nullptr)
        return;
    switch (action) {
    case TListNotification::lnAdded:
        if (OnAdded)
            OnAdded(item, action);
        break;
    case TListNotification::lnExtracted:
        if (OnExtracted)
            OnExtracted(item, action);
        break;
    case TListNotification::lnDeleted:
        if (OnDeleted)
            OnDeleted(item, action);
        break;
    default:
        PAVEX_CHECK(false, Format("Unknown list notification value: %d", static_cast<int>(action)));
    }
    if (OnNotify)
        OnNotify(item, action);
}

// ---- TSortedList -----------------------------------------------------------------------

TSortedList::TSortedList()
{
    m_List.OnDeleted = TListEvent{&TSortedList::Deleted, this};
}

TSortedList::~TSortedList()
{
    Clear();
    m_List.OnDeleted = TListEvent{};
}

void TSortedList::Deleted(void* data, void* item, TListNotification)
{
    static_cast<TSortedList*>(data)->DisposeItem(item);
}

void TSortedList::DisposeItem(void*)
{
}

void TSortedList::StoreCachedItem(void* item, std::int32_t index)
{
    m_CachedItem = item;
    m_CachedIndex = index;
}

std::int32_t TSortedList::LookupCache(const void* item)
{
    if (m_CachedIndex == -1)
        return -1;
    if (item == m_CachedItem)
        return m_CachedIndex;
    if (item != nullptr && m_CachedItem != nullptr && m_CompareMethod && m_CompareMethod(m_CachedItem, item) == 0)
        return m_CachedIndex;
    return -1;
}

bool TSortedList::Find(const void* item, std::int32_t& index)
{
    const std::int32_t cached = LookupCache(item);
    if (cached != -1) {
        index = cached;
        return true;
    }
    bool found = false;
    if (m_CompareMethod) {
        std::int32_t lo = 0;
        std::int32_t hi = Count() - 1;
        while (lo <= hi) {
            const std::int32_t mid = static_cast<std::int32_t>((static_cast<std::uint32_t>(lo) + static_cast<std::uint32_t>(hi)) >> 1);
            const void* probe = m_List.Get(mid);
            const std::int32_t c = probe == item ? 0 : m_CompareMethod(probe, item);
            if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
                if (c == 0) {
                    lo = mid;
                    found = true;
                }
            }
        }
        index = lo;
    } else {
        index = m_List.IndexOf(item);
        found = index != -1;
    }
    if (found)
        StoreCachedItem(m_List.Get(index), index);
    else
        ClearCache();
    return found;
}

std::int32_t TSortedList::IndexOf(const void* item)
{
    std::int32_t index = -1;
    return Find(item, index) ? index : -1;
}

std::int32_t TSortedList::Add(void* item)
{
    std::int32_t index = Count();
    if (m_CompareMethod && Count() > 0 && !(m_CompareMethod(item, m_List.Get(Count() - 1)) > 0)) {
        Find(item, index);
    }
    m_List.Insert(index, item);
    StoreCachedItem(item, index);
    return index;
}

void TSortedList::Insert(std::int32_t index, void* item)
{
    m_List.Insert(index, item);
    StoreCachedItem(item, index);
}

void TSortedList::Delete(std::int32_t index)
{
    PAVEX_PRE(index >= 0 && index < Count(), "(AIndex >= 0) and (AIndex < Count)");
    ClearCache();
    m_List.Delete(index);
}

void* TSortedList::Extract(void* item)
{
    ClearCache();
    return m_List.Extract(item);
}

std::int32_t TSortedList::Remove(void* item)
{
    const std::int32_t index = IndexOf(item);
    ClearCache();
    m_List.Delete(index);
    return index;
}

void TSortedList::Clear()
{
    ClearCache();
    while (Count() > 0)
        m_List.Delete(Count() - 1);
}

void TSortedList::SetItem(std::int32_t index, void* item)
{
    ClearCache();
    m_List.Put(index, item);
}

void TSortedList::SetCompareMethod(TSortedListCompareMethod method)
{
    if (method.code == m_CompareMethod.code)
        return;
    m_CompareMethod = method;
    if (m_CompareMethod && Count() > 0)
        SortAll();
}

void TSortedList::QuickSort(std::int32_t l, std::int32_t r)
{
    void** items = m_List.List();
    std::int32_t i;
    do {
        i = l;
        std::int32_t j = r;
        void* pivot = items[static_cast<std::uint32_t>(l + r) >> 1];
        do {
            while (m_CompareMethod(items[i], pivot) < 0)
                ++i;
            while (m_CompareMethod(items[j], pivot) > 0)
                --j;
            if (i <= j) {
                void* swap = items[i];
                items[i] = items[j];
                items[j] = swap;
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j)
            QuickSort(l, j);
        l = i;
    } while (i < r);
}

void TSortedList::SortAll()
{
    ClearCache();
    if (Count() > 1)
        QuickSort(0, Count() - 1);
}

void TSortedList::Resort(void* item)
{
    PAVEX_PRE(static_cast<bool>(m_CompareMethod), "Assigned(FCompareMethod)");
    if (Count() == 0)
        return;
    if (item == nullptr) {
        SortAll();
        return;
    }
    // The item itself, by identity: an equal neighbour must not be taken for it.
    const std::int32_t old = m_List.IndexOf(item);
    PAVEX_PRE(old != -1, "Item found in list");
    PAVEX_PRE(old >= 0, "Index >= 0");
    // A cleared slot is not disposed when it is deleted.
    m_List.List()[old] = nullptr;
    m_List.Delete(old);
    ClearCache();
    std::int32_t index = 0;
    Find(item, index);
    m_List.Insert(index, item);
    StoreCachedItem(item, index);
    PAVEX_POST(m_List.Get(IndexOf(item)) == item, "Items[IndexOf(APtr)] = APtr");
}

// ---- Owning variants ---------------------------------------------------------------------

TOwnedPointerList::~TOwnedPointerList()
{
    Clear();
}

void TOwnedPointerList::DisposeItem(void* item)
{
    std::free(item);
}

TSortedObjectList::~TSortedObjectList()
{
    Clear();
}

void TSortedObjectList::DisposeItem(void* item)
{
    if (m_OwnsObjects)
        delete static_cast<TObject*>(item);
}

TObjectRecordList::TObjectRecordList(std::int32_t recordSize) : m_RecordSize(recordSize)
{
    PAVEX_PRE(recordSize >= static_cast<std::int32_t>(sizeof(TObject*)), "ARecordSize >= SizeOf(TObject)");
    SetCompareMethod({&TObjectRecordList::CompareRecordObject, this});
}

TObjectRecordList::~TObjectRecordList()
{
    Clear();
}

std::int32_t TObjectRecordList::CompareRecordObject(void*, const void* record, const void* object)
{
    const auto recordObject = reinterpret_cast<std::uintptr_t>(*static_cast<TObject* const*>(record));
    const auto key = reinterpret_cast<std::uintptr_t>(object);
    return recordObject < key ? -1 : (recordObject > key ? 1 : 0);
}

void* TObjectRecordList::AddRecord(TObject* object)
{
    void* record = std::calloc(1, static_cast<std::size_t>(m_RecordSize));
    if (record == nullptr)
        throw std::bad_alloc();
    *static_cast<TObject**>(record) = object;
    try {
        std::int32_t index = Count();
        if (Count() > 0 && !(CompareRecordObject(nullptr, Items(Count() - 1), object) < 0))
            Find(object, index);
        InnerList().Insert(index, record);
        StoreCachedItem(record, index);
    } catch (...) {
        std::free(record);
        throw;
    }
    return record;
}

TSortedListIterator::~TSortedListIterator() = default;

} // namespace Pavex
