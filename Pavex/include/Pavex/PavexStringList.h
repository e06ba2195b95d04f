#pragma once
// String lists over the component library's record storage
// (PavexStringItemList.h): platform string lists (TStrings) that can be
// thread-safe, can own the objects of their items and compare texts as
// their storage says.
//
//   TPavexStringListTemplateBase   TStrings over a storage: count, capacity,
//                                  the text with its line separator, clear,
//                                  delete, exchange, whole-list copies
//   TPavexCustomStringList         texts: get, put, add, insert, search;
//                                  frees the storage when it owns it
//   TPavexCustomStringObjectList   the items' objects, over a storage of
//                                  its own (owning its objects or not)
//   TPavexStringList               the list the toolbar uses
//
// On a thread-safe storage, the operations take its read or write lock;
// whole-list operations (Assign, AddStrings, SetText, Move, the text) hold
// the write lock for their whole run. Texts returned by reference stay
// valid until their item changes or leaves the list.

#include <Pavex/PavexStringItemList.h>
#include <Pavex/PavexStrings.h>

#include <cstdint>
#include <string>

namespace Pavex {

class TStream;

class PAVEX_EXPORT TPavexStringListTemplateBase : public TStrings {
public:
    // Precondition "PRE: Assigned(AList)". The list does not own `list`.
    explicit TPavexStringListTemplateBase(TPavexStringItemList* list);
    ~TPavexStringListTemplateBase() override;

    TPavexStringItemList& List() const noexcept { return *m_List; }
    const std::string& LineSeparator() const noexcept { return m_LineSeparator; }
    void SetLineSeparator(const std::string& separator) { m_LineSeparator = separator; }

    std::int32_t Count() const override;
    std::int32_t Capacity() const;
    void SetCapacity(std::int32_t capacity) override;
    void Clear() override;
    void Delete(std::int32_t index) override;
    void Exchange(std::int32_t index1, std::int32_t index2);
    // Moves an item (with its object) to another index.
    void Move(std::int32_t currentIndex, std::int32_t newIndex);

    // Every item's text followed by the line separator; empty for no item.
    std::string GetTextStr() const;
    // Clears the list, then adds every piece of the text cut at the line
    // separators, the piece after the last one included (a text that ends
    // with a separator, or an empty text, adds an empty item at the end).
    void SetTextStr(const std::string& text);
    std::string Text() const { return GetTextStr(); }
    void SetText(const std::string& text) { SetTextStr(text); }
    // The stream's remaining bytes, up to its end or a zero byte, as the text.
    void LoadFromStream(TStream& stream);

    void Assign(const TPersistent* source) override;
    void AddStrings(const TStrings& strings);
    std::int32_t IndexOfName(const std::string& name) const;
    std::int32_t IndexOfObject(const TObject* object) const;

protected:
    // The storage's comparison.
    int CompareStrings(const std::string& a, const std::string& b) const override;

    TPavexStringRecord* Record(std::int32_t index) const;

private:
    TPavexStringItemList* m_List;
    std::string m_LineSeparator = "\r\n";
};

class PAVEX_EXPORT TPavexCustomStringList : public TPavexStringListTemplateBase {
public:
    // Postcondition "POST: Assigned(FStringRecordList)". With `ownsList` the
    // storage is freed with the list.
    TPavexCustomStringList(TPavexStringItemList* list, bool ownsList);
    ~TPavexCustomStringList() override;

    TPavexStringItemList& StringRecordList() const noexcept { return List(); }
    bool OwnsList() const noexcept { return m_OwnsList; }

    const std::string& Get(std::int32_t index) const override;
    // Replaces the text; a sorted list is not reordered.
    void Put(std::int32_t index, const std::string& text) override;
    // No objects at this level: none, and storing one does nothing.
    TObject* GetObject(std::int32_t index) const override;
    void PutObject(std::int32_t index, TObject* object) override;
    // The index follows the storage's sorting and duplicate rules.
    std::int32_t Add(const std::string& text) override;
    std::int32_t AddObject(const std::string& text, TObject* object) override;
    // Refused on a sorted storage (EPavexListInsertSortedListError).
    void Insert(std::int32_t index, const std::string& text) override;
    void InsertObject(std::int32_t index, const std::string& text, TObject* object) override;
    std::int32_t IndexOf(const std::string& text) const override;
    // Binary search of a sorted storage.
    bool Find(const std::string& text, std::int32_t& index) const;
    bool Sorted() const noexcept { return List().Sorted(); }
    void SetSorted(bool sorted) { List().SetSorted(sorted); }

private:
    bool m_OwnsList;
};

class PAVEX_EXPORT TPavexCustomStringObjectList : public TPavexCustomStringList {
public:
    // A storage of its own, owning its objects or not.
    explicit TPavexCustomStringObjectList(bool ownsObjects = false, bool threadSafe = false);
    ~TPavexCustomStringObjectList() override;

    TObject* GetObject(std::int32_t index) const override;
    // An object the item already has is freed when the storage owns its
    // objects and the new one differs.
    void PutObject(std::int32_t index, TObject* object) override;
    bool OwnsObjects() const noexcept { return List().OwnsObjects(); }
};

class PAVEX_EXPORT TPavexStringList : public TPavexCustomStringObjectList {
public:
    using TPavexCustomStringObjectList::TPavexCustomStringObjectList;
    ~TPavexStringList() override;
};

} // namespace Pavex
