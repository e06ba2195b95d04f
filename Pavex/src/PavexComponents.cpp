#include <Pavex/PavexComponents.h>

#include <algorithm>

namespace Pavex {

PAVEX_DEFINE_CLASS(TComponent)
PAVEX_DEFINE_CLASS(TCollectionItem)
PAVEX_DEFINE_CLASS(TCollection)
PAVEX_DEFINE_CLASS(TOwnedCollection)

// ---- TComponent --------------------------------------------------------------

TComponent::TComponent(TComponent* owner)
{
    if (owner != nullptr)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    while (!m_Components.empty()) {
        TComponent* component = m_Components.back();
        m_Components.pop_back();
        component->m_Owner = nullptr;
        delete component;
    }
    if (m_Owner != nullptr)
        m_Owner->RemoveComponent(this);
}

TComponent* TComponent::Components(std::int32_t index) const
{
    if (index < 0 || index >= ComponentCount())
        TList::IndexError(index);
    return m_Components[static_cast<std::size_t>(index)];
}

void TComponent::InsertComponent(TComponent* component)
{
    m_Components.push_back(component);
    component->m_Owner = this;
}

void TComponent::RemoveComponent(TComponent* component)
{
    const auto found = std::find(m_Components.begin(), m_Components.end(), component);
    if (found != m_Components.end())
        m_Components.erase(found);
    component->m_Owner = nullptr;
}

// ---- TCollectionItem -------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* collection)
{
    SetCollection(collection);
}

TCollectionItem::~TCollectionItem()
{
    if (m_Collection != nullptr)
        m_Collection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection)
{
    if (collection == m_Collection)
        return;
    if (m_Collection != nullptr)
        m_Collection->RemoveItem(this);
    if (collection != nullptr)
        collection->InsertItem(this);
}

std::int32_t TCollectionItem::Index() const
{
    if (m_Collection == nullptr)
        return -1;
    const auto& items = m_Collection->m_Items;
    const auto found = std::find(items.begin(), items.end(), this);
    return found != items.end() ? static_cast<std::int32_t>(found - items.begin()) : -1;
}

void TCollectionItem::SetIndex(std::int32_t index)
{
    const std::int32_t current = Index();
    if (current < 0 || index == current)
        return;
    auto& items = m_Collection->m_Items;
    if (index < 0 || index >= static_cast<std::int32_t>(items.size()))
        TList::IndexError(index);
    items.erase(items.begin() + current);
    items.insert(items.begin() + index, this);
    Changed(true);
}

TPersistent* TCollectionItem::GetOwner() const
{
    return m_Collection;
}

void TCollectionItem::Changed(bool allItems)
{
    if (m_Collection != nullptr && m_Collection->m_UpdateCount == 0)
        m_Collection->Update(allItems ? nullptr : this);
}

// ---- TCollection -------------------------------------------------------------------

TCollection::TCollection(const TClass* itemClass) : m_ItemClass(itemClass)
{
    PAVEX_PRE(itemClass != nullptr && itemClass->InheritsFrom(TCollectionItem::StaticClass()) &&
                  itemClass->CanCreateOwned(),
              "ItemClass derives from TCollectionItem");
}

TCollection::~TCollection()
{
    m_UpdateCount = 1;
    while (!m_Items.empty())
        delete m_Items.back();
}

TCollectionItem* TCollection::Add()
{
    TObject* made = m_ItemClass->Create(this);
    auto* item = dynamic_cast<TCollectionItem*>(made);
    if (item == nullptr) {
        delete made;
        throw EConvertError("Invalid collection item class");
    }
    return item;
}

TCollectionItem* TCollection::Insert(std::int32_t index)
{
    TCollectionItem* item = Add();
    item->SetIndex(index);
    return item;
}

void TCollection::Delete(std::int32_t index)
{
    delete Items(index);
}

void TCollection::Clear()
{
    if (m_Items.empty())
        return;
    BeginUpdate();
    try {
        while (!m_Items.empty())
            delete m_Items.back();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TCollectionItem* TCollection::Items(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        TList::IndexError(index);
    return m_Items[static_cast<std::size_t>(index)];
}

TCollectionItem* TCollection::FindItemID(std::int32_t id) const
{
    for (TCollectionItem* item : m_Items)
        if (item->m_ID == id)
            return item;
    return nullptr;
}

void TCollection::BeginUpdate()
{
    ++m_UpdateCount;
}

void TCollection::EndUpdate()
{
    if (m_UpdateCount > 0)
        --m_UpdateCount;
    Changed();
}

void TCollection::Changed()
{
    if (m_UpdateCount == 0)
        Update(nullptr);
}

void TCollection::Update(TCollectionItem*)
{
}

void TCollection::Notify(TCollectionItem*, bool)
{
}

void TCollection::InsertItem(TCollectionItem* item)
{
    m_Items.push_back(item);
    item->m_Collection = this;
    item->m_ID = m_NextID++;
    Notify(item, true);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* item)
{
    Notify(item, false);
    const auto found = std::find(m_Items.begin(), m_Items.end(), item);
    if (found != m_Items.end())
        m_Items.erase(found);
    item->m_Collection = nullptr;
    Changed();
}

void TCollection::Assign(const TPersistent* source)
{
    if (const auto* collection = dynamic_cast<const TCollection*>(source)) {
        if (collection == this)
            return;
        BeginUpdate();
        try {
            Clear();
            for (TCollectionItem* item : collection->m_Items)
                Add()->Assign(item);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    TPersistent::Assign(source);
}

// ---- TOwnedCollection ---------------------------------------------------------------

TOwnedCollection::TOwnedCollection(TPersistent* owner, const TClass* itemClass)
    : TCollection(itemClass), m_Owner(owner)
{
}

TOwnedCollection::~TOwnedCollection() = default;

} // namespace Pavex
