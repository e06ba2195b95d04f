#pragma once
// The platform's component and collection classes, as far as the library
// uses them.
//
// TComponent: an object with an owner; an owner frees the components it owns
// when it is destroyed. TCollection: an ordered list of TCollectionItem of
// one item class, owning its items; an item knows its collection and index.
// Changes are reported to the virtual Update (null item: the whole
// collection), held back between BeginUpdate and EndUpdate. Collections are
// stored as collection values (PavexFiler.h).

#include <Pavex/PavexClasses.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Pavex {

class PAVEX_EXPORT TComponent : public TPersistent {
    PAVEX_DECLARE_CLASS(TComponent, TPersistent)

public:
    using OwnerType = TComponent;
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;

    TComponent* Owner() const noexcept { return m_Owner; }
    const std::string& Name() const noexcept { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    std::int32_t ComponentCount() const noexcept { return static_cast<std::int32_t>(m_Components.size()); }
    TComponent* Components(std::int32_t index) const;
    TPersistent* GetOwner() const override { return m_Owner; }

    // While a reader fills the component (csReading), and the hook it calls
    // when it is done.
    bool Reading() const noexcept { return m_Reading; }
    void SetReading(bool reading) noexcept { m_Reading = reading; }
    virtual void Loaded() {}

private:
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    TComponent* m_Owner = nullptr;
    bool m_Reading = false;
    std::string m_Name;
    std::vector<TComponent*> m_Components;
};

class TCollection;

class PAVEX_EXPORT TCollectionItem : public TPersistent {
    PAVEX_DECLARE_CLASS(TCollectionItem, TPersistent)

public:
    using OwnerType = TCollection;
    // Joins the collection (when assigned) at its end.
    explicit TCollectionItem(TCollection* collection = nullptr);
    ~TCollectionItem() override;

    TCollection* Collection() const noexcept { return m_Collection; }
    // Moves the item to another collection (null: none).
    void SetCollection(TCollection* collection);
    std::int32_t Index() const;
    void SetIndex(std::int32_t index);
    std::int32_t ID() const noexcept { return m_ID; }
    virtual std::string DisplayName() const { return ClassName(); }
    TPersistent* GetOwner() const override;

protected:
    // Reports a change of this item (or, with allItems, of every item).
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* m_Collection = nullptr;
    std::int32_t m_ID = 0;
};

class PAVEX_EXPORT TCollection : public TPersistent {
    PAVEX_DECLARE_CLASS(TCollection, TPersistent)

public:
    // Precondition: the item class derives from TCollectionItem and can be
    // made with a collection.
    explicit TCollection(const TClass* itemClass = TCollectionItem::StaticClass());
    ~TCollection() override;

    const TClass* ItemClass() const noexcept { return m_ItemClass; }
    TCollectionItem* Add();
    TCollectionItem* Insert(std::int32_t index);
    void Delete(std::int32_t index);
    void Clear();
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(m_Items.size()); }
    // Raises EListError "List index out of bounds (%d)".
    TCollectionItem* Items(std::int32_t index) const;
    TCollectionItem* FindItemID(std::int32_t id) const;
    void BeginUpdate();
    void EndUpdate();
    std::int32_t UpdateCount() const noexcept { return m_UpdateCount; }

    // Clears and copies the source collection's items (each by Assign).
    void Assign(const TPersistent* source) override;

protected:
    // A change of one item (null: of the collection as a whole).
    virtual void Update(TCollectionItem* item);
    // An item joined (added true) or is leaving the collection.
    virtual void Notify(TCollectionItem* item, bool added);
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);

    const TClass* m_ItemClass;
    std::vector<TCollectionItem*> m_Items;
    std::int32_t m_UpdateCount = 0;
    std::int32_t m_NextID = 0;
};

// A collection that belongs to another persistent (its GetOwner).
class PAVEX_EXPORT TOwnedCollection : public TCollection {
    PAVEX_DECLARE_CLASS(TOwnedCollection, TCollection)

public:
    TOwnedCollection(TPersistent* owner, const TClass* itemClass);
    ~TOwnedCollection() override;
    TPersistent* GetOwner() const override { return m_Owner; }

private:
    TPersistent* m_Owner;
};

} // namespace Pavex
