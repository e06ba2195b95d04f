#pragma once
// The library's ordered lists of pointers.
//
// TNotifyList: the platform's pointer list with four events, each a
// function pointer and a context (TListEvent): OnAdded, OnDeleted,
// OnExtracted, then OnNotify for every action.
//
// TSortedList keeps pointers in the order of a comparison (a function
// pointer and a context: TSortedListCompareMethod; without one the list
// keeps the order of addition and finds items by identity), finds them by
// binary search, remembers its last hit, and hands every item the inner list
// deletes to the virtual DisposeItem. Its owning variants: TOwnedPointerList
// frees items allocated with std::malloc; TSortedObjectList, when it owns
// its objects, deletes them; TObjectRecordList keeps malloc'ed records whose
// first field is an object pointer, ordered by that object's address.
// A class that overrides DisposeItem clears the list in its own destructor
// (the base destructor no longer reaches the override).

#include <Pavex/PavexIterators.h>

#include <cstdint>
#include <memory>

namespace Pavex {

struct TListEvent {
    using Code = void (*)(void* data, void* item, TListNotification action);
    Code code = nullptr;
    void* data = nullptr;
    explicit operator bool() const noexcept { return code != nullptr; }
    void operator()(void* item, TListNotification action) const { code(data, item, action); }
};

class PAVEX_EXPORT TNotifyList : public TList {
public:
    TNotifyList() = default;
    ~TNotifyList() override;

    TListEvent OnAdded;
    TListEvent OnDeleted;
    TListEvent OnExtracted;
    TListEvent OnNotify;

    // A null item is ignored; an action other than the three of the list is
    // the contract failure "Unknown list notification value: %d".
    void Notify(void* item, TListNotification action) override;
};

struct TSortedListCompareMethod {
    using Code = std::int32_t (*)(void* data, const void* item1, const void* item2);
    Code code = nullptr;
    void* data = nullptr;
    explicit operator bool() const noexcept { return code != nullptr; }
    std::int32_t operator()(const void* item1, const void* item2) const { return code(data, item1, item2); }
};

class PAVEX_EXPORT TSortedList {
public:
    TSortedList();
    TSortedList(const TSortedList&) = delete;
    TSortedList& operator=(const TSortedList&) = delete;
    virtual ~TSortedList();

    std::int32_t Add(void* item);
    // At the index, without checking the order; the item becomes the cached one.
    void Insert(std::int32_t index, void* item);
    // Precondition "PRE: (AIndex >= 0) and (AIndex < Count)".
    void Delete(std::int32_t index);
    // Removes the first occurrence of the pointer without disposing it; null
    // when absent.
    void* Extract(void* item);
    // Deletes the item IndexOf finds; an absent item raises "List index out
    // of bounds (-1)".
    std::int32_t Remove(void* item);
    void Clear();
    // Overwrites a slot; the old item is disposed when it differs.
    void SetItem(std::int32_t index, void* item);

    bool Find(const void* item, std::int32_t& index);
    std::int32_t IndexOf(const void* item);

    std::int32_t Count() const noexcept { return m_List.Count(); }
    std::int32_t Capacity() const noexcept { return m_List.Capacity(); }
    void SetCapacity(std::int32_t capacity) { m_List.SetCapacity(capacity); }
    // Range-checked: "List index out of bounds (%d)".
    void* Items(std::int32_t index) const { return m_List.Get(index); }

    TSortedListCompareMethod CompareMethod() const noexcept { return m_CompareMethod; }
    // The same code does nothing (its data is not compared); new code is
    // stored with its data and, when assigned, sorts a filled list.
    void SetCompareMethod(TSortedListCompareMethod method);
    // Null: sorts the whole list. An item: moves it to its place after its
    // sort key changed.
    void Resort(void* item = nullptr);

    std::int32_t CachedIndex() const noexcept { return m_CachedIndex; }

protected:
    virtual void StoreCachedItem(void* item, std::int32_t index);
    virtual std::int32_t LookupCache(const void* item);
    // Called for every item the inner list deletes; nothing here.
    virtual void DisposeItem(void* item);

    TNotifyList& InnerList() noexcept { return m_List; }
    void ClearCache() { StoreCachedItem(nullptr, -1); }
    void SortAll();

private:
    static void Deleted(void* data, void* item, TListNotification action);
    void QuickSort(std::int32_t l, std::int32_t r);

    TNotifyList m_List;
    void* m_CachedItem = nullptr;
    std::int32_t m_CachedIndex = -1;
    TSortedListCompareMethod m_CompareMethod;
};

// Items are std::malloc'ed blocks, freed with std::free.
class PAVEX_EXPORT TOwnedPointerList : public TSortedList {
public:
    TOwnedPointerList() = default;
    ~TOwnedPointerList() override;

protected:
    void DisposeItem(void* item) override;
};

class PAVEX_EXPORT TSortedObjectList : public TSortedList {
public:
    explicit TSortedObjectList(bool ownsObjects = false) : m_OwnsObjects(ownsObjects) {}
    ~TSortedObjectList() override;

    bool OwnsObjects() const noexcept { return m_OwnsObjects; }
    void SetOwnsObjects(bool owns) noexcept { m_OwnsObjects = owns; }
    TObject* Items(std::int32_t index) const { return static_cast<TObject*>(TSortedList::Items(index)); }
    void SetItem(std::int32_t index, TObject* object) { TSortedList::SetItem(index, object); }

protected:
    void DisposeItem(void* item) override;

private:
    bool m_OwnsObjects;
};

class PAVEX_EXPORT TObjectRecordList : public TOwnedPointerList {
public:
    // Records of `recordSize` bytes (at least a pointer), the first field an
    // object pointer. The comparison takes a record and a key object.
    explicit TObjectRecordList(std::int32_t recordSize);
    ~TObjectRecordList() override;

    // A new record for the object (the other bytes zero, for the caller to
    // fill), inserted in order; freed again when the insertion raises.
    void* AddRecord(TObject* object);
    // The record of an object (Find with the object as key).
    bool FindRecord(const TObject* object, std::int32_t& index) { return Find(object, index); }
    std::int32_t RecordSize() const noexcept { return m_RecordSize; }

private:
    static std::int32_t CompareRecordObject(void* data, const void* record, const void* object);
    std::int32_t m_RecordSize;
};

class PAVEX_EXPORT TSortedListIterator : public ISequentialObjectIterator {
public:
    TSortedListIterator(TSortedList* list, std::int32_t startIndex = 0) : m_List(list), m_Index(startIndex) {}
    ~TSortedListIterator() override;

    void First() override { m_Index = 0; }
    void Last() override { m_Index = m_List->Count() - 1; }
    void Next() override { ++m_Index; }
    void Previous() override { --m_Index; }
    bool AtEnd() override { return m_Index == m_List->Count(); }
    bool AtStart() override { return m_Index == -1; }
    TObject* CurrentItem() override { return static_cast<TObject*>(m_List->Items(m_Index)); }

private:
    TSortedList* m_List;
    std::int32_t m_Index;
};

} // namespace Pavex
