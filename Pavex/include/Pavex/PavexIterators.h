#pragma once
// The library's iterator interfaces and the stock iterators.
//
// Iterators are shared: an iterator lives as long as a std::shared_ptr to
// it, and a filtered iterator keeps its source alive through its own.
// IOneWayObjectIterator walks forward (First, Next, AtEnd, CurrentItem);
// ISequentialObjectIterator also backward (Last, Previous, AtStart).
// Filtered iterators show only the items their filter accepts; a null
// filter shows everything, and at the source's end CurrentItem is whatever
// the source gives there.

#include <Pavex/PavexClasses.h>

#include <cstdint>
#include <memory>

namespace Pavex {

class TFilterItem;

class PAVEX_EXPORT IOneWayObjectIterator {
public:
    virtual ~IOneWayObjectIterator();
    virtual bool AtEnd() = 0;
    virtual TObject* CurrentItem() = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
};

class PAVEX_EXPORT ISequentialObjectIterator : public IOneWayObjectIterator {
public:
    ~ISequentialObjectIterator() override;
    virtual bool AtStart() = 0;
    virtual void Last() = 0;
    virtual void Previous() = 0;
};

using IOneWayObjectIteratorPtr = std::shared_ptr<IOneWayObjectIterator>;
using ISequentialObjectIteratorPtr = std::shared_ptr<ISequentialObjectIterator>;

// An iterator over positions 0 .. GetCount() - 1; AtStart is -1, AtEnd GetCount().
class PAVEX_EXPORT TIndexedIterator : public ISequentialObjectIterator {
public:
    explicit TIndexedIterator(std::int32_t startIndex = 0) : m_Index(startIndex) {}
    ~TIndexedIterator() override;

    virtual std::int32_t GetCount() = 0;
    void First() override { m_Index = 0; }
    void Last() override { m_Index = GetCount() - 1; }
    bool AtEnd() override { return m_Index == GetCount(); }
    bool AtStart() override { return m_Index == -1; }
    void Next() override { ++m_Index; }
    void Previous() override { --m_Index; }
    std::int32_t Index() const noexcept { return m_Index; }

protected:
    std::int32_t m_Index;
};

using TIndexedObjectIterator = TIndexedIterator;

// Walks a pointer list whose items are objects; frees the list with itself
// when it owns it. CurrentItem is range-checked by the list.
class PAVEX_EXPORT TListIterator : public TIndexedIterator {
public:
    TListIterator(TList* list, bool ownsList = false, std::int32_t startIndex = 0);
    ~TListIterator() override;

    std::int32_t GetCount() override { return m_List->Count(); }
    TObject* CurrentItem() override { return static_cast<TObject*>(m_List->Get(m_Index)); }

private:
    TList* m_List;
    bool m_OwnsList;
};

// The empty iterator: at its start and end, no item, moves do nothing.
class PAVEX_EXPORT TNullObjectIterator : public ISequentialObjectIterator {
public:
    ~TNullObjectIterator() override;
    bool AtEnd() override { return true; }
    bool AtStart() override { return true; }
    TObject* CurrentItem() override { return nullptr; }
    void First() override {}
    void Next() override {}
    void Last() override {}
    void Previous() override {}
};

// Forwards every operation to another iterator.
class PAVEX_EXPORT TProxyObjectIterator : public ISequentialObjectIterator {
public:
    explicit TProxyObjectIterator(ISequentialObjectIteratorPtr target) : m_Target(std::move(target)) {}
    ~TProxyObjectIterator() override;
    bool AtEnd() override { return m_Target->AtEnd(); }
    bool AtStart() override { return m_Target->AtStart(); }
    TObject* CurrentItem() override { return m_Target->CurrentItem(); }
    void First() override { m_Target->First(); }
    void Next() override { m_Target->Next(); }
    void Last() override { m_Target->Last(); }
    void Previous() override { m_Target->Previous(); }

protected:
    ISequentialObjectIteratorPtr m_Target;
};

// Shows the items of a forward source that the filter accepts. The filter
// is owned; a new one replaces (frees) it without moving the position.
class PAVEX_EXPORT TOneWayFilteredObjectIterator : public IOneWayObjectIterator {
public:
    TOneWayFilteredObjectIterator(IOneWayObjectIteratorPtr source, std::unique_ptr<TFilterItem> filter);
    ~TOneWayFilteredObjectIterator() override;

    bool AtEnd() override { return m_Source->AtEnd(); }
    TObject* CurrentItem() override { return m_Source->CurrentItem(); }
    void First() override;
    void Next() override;

    TFilterItem* Filter() const noexcept { return m_Filter.get(); }
    void SetFilter(std::unique_ptr<TFilterItem> filter);

protected:
    void SkipForward();

    IOneWayObjectIteratorPtr m_Source;
    std::unique_ptr<TFilterItem> m_Filter;
};

// The same over a two-way source, in both directions.
class PAVEX_EXPORT TFilteredObjectIterator : public ISequentialObjectIterator {
public:
    TFilteredObjectIterator(ISequentialObjectIteratorPtr source, std::unique_ptr<TFilterItem> filter);
    ~TFilteredObjectIterator() override;

    bool AtEnd() override { return m_Source->AtEnd(); }
    bool AtStart() override { return m_Source->AtStart(); }
    TObject* CurrentItem() override { return m_Source->CurrentItem(); }
    void First() override;
    void Next() override;
    void Last() override;
    void Previous() override;

    TFilterItem* Filter() const noexcept { return m_Filter.get(); }
    void SetFilter(std::unique_ptr<TFilterItem> filter);

private:
    void SkipForward();
    void SkipBackward();

    ISequentialObjectIteratorPtr m_Source;
    std::unique_ptr<TFilterItem> m_Filter;
};

} // namespace Pavex
