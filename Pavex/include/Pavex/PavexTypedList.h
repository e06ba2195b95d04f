#pragma once
// The typed and keyed record lists: TPavexList for one item type.
//
// TPavexTypedList<T> keeps items of type T (trivially copyable: the list
// moves items as bytes) and compares them with its CompareItems, which each
// concrete list must define (it is pure virtual). TPavexKeyedRecordList<R,
// Key> keeps records whose key is the member `Key` (the first field by
// convention), compares them by CompareKeys and adds a get-or-add lookup.
// TPavexThreadObjectMap<V> is the keyed list the library's per-thread maps
// use: kernel thread id (gettid) to an object of its own, made on the
// thread's first lookup and freed with the map.
//
// A record whose fields own memory (strings) keeps them behind owning
// pointers, made by CopyItem (deep copy into the zero-filled slot) and freed
// by FinalizeItems; InitializeItems leaves new slots owning nothing.

#include <Pavex/PavexList.h>

#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <type_traits>

namespace Pavex {

class TPavexListTemplateBase : public TPavexList {
public:
    using TPavexList::TPavexList;

    void Clear() { TPavexList::Clear(); }
    void Delete(std::int32_t index, std::int32_t count = 1) { TPavexList::Delete(index, count); }
    void Exchange(std::int32_t index1, std::int32_t index2) { TPavexList::Exchange(index1, index2, nullptr); }
    void Sort() { TPavexList::Sort(); }
};

template <class T>
class TPavexTypedList : public TPavexListTemplateBase {
    static_assert(std::is_trivially_copyable_v<T>, "list items move as bytes");

public:
    explicit TPavexTypedList(bool threadSafe)
        : TPavexListTemplateBase(static_cast<std::int32_t>(sizeof(T)), threadSafe,
                                 TPavexListCompareMethod{&TPavexTypedList::CompareProc, this})
    {
    }

    std::int32_t Add(const T& item) { return TPavexList::Add(&item); }
    void Insert(std::int32_t index, const T& item) { TPavexList::Insert(index, &item); }
    std::int32_t Remove(const T& item) { return TPavexList::Remove(&item); }
    std::int32_t IndexOf(const T& item) { return TPavexList::IndexOf(&item); }
    bool Find(const T& item, std::int32_t& index) { return TPavexList::Find(&item, index); }

    // A copy of the item, read under the read lock.
    T Items(std::int32_t index)
    {
        SafeLockRead();
        try {
            T item = *static_cast<const T*>(GetItem(index));
            SafeUnlockRead();
            return item;
        } catch (...) {
            SafeUnlockRead();
            throw;
        }
    }
    T operator[](std::int32_t index) { return Items(index); }
    // The checked address of the item.
    T* ItemPtr(std::int32_t index) { return static_cast<T*>(GetItem(index)); }

protected:
    virtual std::int32_t CompareItems(const T& item1, const T& item2) = 0;

    void CopyItem(const void* source, void* slot) override { std::memcpy(slot, source, sizeof(T)); }

private:
    static std::int32_t CompareProc(void* data, const void* item1, const void* item2)
    {
        PAVEX_PRE(item1 != nullptr, "Assigned(APtr1)");
        PAVEX_PRE(item2 != nullptr, "Assigned(APtr2)");
        return static_cast<TPavexTypedList*>(data)->CompareItems(*static_cast<const T*>(item1),
                                                                 *static_cast<const T*>(item2));
    }
};

template <class T>
struct MemberTraits;
template <class R, class K>
struct MemberTraits<K R::*> {
    using Record = R;
    using Key = K;
};

template <class R, auto KeyMember>
class TPavexKeyedRecordList : public TPavexTypedList<R> {
public:
    using Key = typename MemberTraits<decltype(KeyMember)>::Key;
    static_assert(std::is_same_v<typename MemberTraits<decltype(KeyMember)>::Record, R>, "the key is a field of R");

    explicit TPavexKeyedRecordList(bool threadSafe) : TPavexTypedList<R>(threadSafe) {}

    std::int32_t IndexOfKey(const Key& key)
    {
        R record{};
        record.*KeyMember = key;
        return this->IndexOf(record);
    }

    std::int32_t RemoveKey(const Key& key)
    {
        R record{};
        record.*KeyMember = key;
        return this->Remove(record);
    }

    // The record of the key, added (made by InitRecord, the key set) when
    // there is none. The address is valid while the caller holds the lock.
    R* GetOrAdd(const Key& key)
    {
        this->SafeLockRead();
        try {
            std::int32_t index = IndexOfKey(key);
            if (index < 0) {
                this->SafeLockWrite();
                try {
                    if (this->IsThreadSafe())
                        index = IndexOfKey(key);
                    if (index < 0) {
                        R record{};
                        InitRecord(record);
                        record.*KeyMember = key;
                        index = this->Add(record);
                    }
                } catch (...) {
                    this->SafeUnlockWrite();
                    throw;
                }
                this->SafeUnlockWrite();
            }
            R* result = this->ItemPtr(index);
            this->SafeUnlockRead();
            return result;
        } catch (...) {
            this->SafeUnlockRead();
            throw;
        }
    }

    // A copy of the record that GetOrAdd gives, made under the read lock.
    void GetRecord(const Key& key, R& record)
    {
        this->SafeLockRead();
        try {
            record = *GetOrAdd(key);
        } catch (...) {
            this->SafeUnlockRead();
            throw;
        }
        this->SafeUnlockRead();
    }

protected:
    virtual std::int32_t CompareKeys(const Key& key1, const Key& key2) = 0;
    // Sets the fields of a record GetOrAdd is about to add; nothing by default.
    virtual void InitRecord(R&) {}

    std::int32_t CompareItems(const R& item1, const R& item2) override
    {
        return CompareKeys(item1.*KeyMember, item2.*KeyMember);
    }
};

// The kernel id of the calling thread.
inline pid_t CurrentThreadId() noexcept
{
    return gettid();
}

// One record of a per-thread map: the thread and its object.
template <class V>
struct TThreadObjectRecord {
    pid_t ThreadId;
    V* Object;
};

// Per-thread objects: sorted on the thread id, each thread's object made by
// MakeObject on its first lookup, every object freed with the map (or when
// its record is removed).
template <class V>
class TPavexThreadObjectMap : public TPavexKeyedRecordList<TThreadObjectRecord<V>, &TThreadObjectRecord<V>::ThreadId> {
    using Base = TPavexKeyedRecordList<TThreadObjectRecord<V>, &TThreadObjectRecord<V>::ThreadId>;

public:
    explicit TPavexThreadObjectMap(bool threadSafe) : Base(threadSafe) { this->SetSorted(true); }
    ~TPavexThreadObjectMap() override { this->Clear(); }

    // The calling thread's object (made when missing).
    V* ForCurrentThread()
    {
        // The record is read under the lock: another thread's insertion
        // moves records.
        this->SafeLockRead();
        V* result = nullptr;
        try {
            result = this->GetOrAdd(CurrentThreadId())->Object;
        } catch (...) {
            this->SafeUnlockRead();
            throw;
        }
        this->SafeUnlockRead();
        return result;
    }
    // The object of a thread, or null when it has none.
    V* Lookup(pid_t threadId)
    {
        this->SafeLockRead();
        const std::int32_t index = this->IndexOfKey(threadId);
        V* result = index >= 0 ? this->ItemPtr(index)->Object : nullptr;
        this->SafeUnlockRead();
        return result;
    }

protected:
    virtual V* MakeObject() { return new V(); }

    std::int32_t CompareKeys(const pid_t& key1, const pid_t& key2) override
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(key1) - static_cast<std::uint32_t>(key2));
    }
    void InitRecord(TThreadObjectRecord<V>& record) override
    {
        record.ThreadId = 0;
        record.Object = MakeObject();
    }
    void FinalizeItems(void* first, std::int32_t count) override
    {
        auto* records = static_cast<TThreadObjectRecord<V>*>(first);
        for (std::int32_t i = 0; i < count; ++i) {
            delete records[i].Object;
            records[i].Object = nullptr;
        }
    }
};

} // namespace Pavex
