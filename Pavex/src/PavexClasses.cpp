#include <Pavex/PavexClasses.h>
#include <Pavex/PavexFormat.h>
#include <Pavex/PavexMiscStrings.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace Pavex {

PAVEX_DEFINE_EXCEPTION(EConvertError)
PAVEX_DEFINE_EXCEPTION(EClassNotFound)
PAVEX_DEFINE_EXCEPTION(EListError)
PAVEX_DEFINE_EXCEPTION(EInvalidCast)

PAVEX_DEFINE_CLASS(TPersistent)

TPersistent::~TPersistent() = default;

void TPersistent::Assign(const TPersistent* source)
{
    if (source != nullptr)
        source->AssignTo(this);
    else
        AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* destination) const
{
    destination->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const
{
    const std::string sourceName = source != nullptr ? source->ClassName() : std::string("nil");
    throw EConvertError(Format("Cannot assign a %s to a %s", sourceName.c_str(), ClassName().c_str()));
}

void TPersistent::DefineProperties(TFiler&)
{
}

namespace {

struct PersistentClassRegistry {
    std::mutex lock;
    std::map<std::string, const TClass*, TextLess> classes;
};

PersistentClassRegistry& Registry()
{
    static PersistentClassRegistry registry;
    return registry;
}

} // namespace

void RegisterPersistentClass(const TClass* persistentClass)
{
    PAVEX_PRE(persistentClass != nullptr && persistentClass->InheritsFrom(TPersistent::StaticClass()),
              "AClass inherits from TPersistent");
    PersistentClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.classes.emplace(persistentClass->ClassName(), persistentClass);
}

void RegisterPersistentClassAlias(const std::string& alias, const TClass* persistentClass)
{
    RegisterPersistentClass(persistentClass);
    PersistentClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.classes.emplace(alias, persistentClass);
}

const TClass* GetPersistentClass(const std::string& name)
{
    PersistentClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    const auto found = registry.classes.find(name);
    return found != registry.classes.end() ? found->second : nullptr;
}

const TClass* FindPersistentClass(const std::string& name)
{
    const TClass* found = GetPersistentClass(name);
    if (found == nullptr)
        throw EClassNotFound(Format("Class %s not found", name.c_str()));
    return found;
}

// ---- TList ----------------------------------------------------------------

TList::~TList()
{
    // Derived lists that react to notifications clear themselves in their own
    // destructors; what is left here is only forgotten.
}

void TList::IndexError(std::int32_t index)
{
    throw EListError(Format("List index out of bounds (%d)", static_cast<int>(index)));
}

std::int32_t TList::Add(void* item)
{
    const std::int32_t index = Count();
    m_Items.push_back(item);
    if (item != nullptr)
        Notify(item, TListNotification::lnAdded);
    return index;
}

void TList::Insert(std::int32_t index, void* item)
{
    if (index < 0 || index > Count())
        IndexError(index);
    m_Items.insert(m_Items.begin() + index, item);
    if (item != nullptr)
        Notify(item, TListNotification::lnAdded);
}

void TList::Delete(std::int32_t index)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    void* item = m_Items[static_cast<std::size_t>(index)];
    m_Items.erase(m_Items.begin() + index);
    if (item != nullptr)
        Notify(item, TListNotification::lnDeleted);
}

void* TList::Extract(void* item)
{
    const std::int32_t index = IndexOf(item);
    if (index < 0)
        return nullptr;
    m_Items.erase(m_Items.begin() + index);
    if (item != nullptr)
        Notify(item, TListNotification::lnExtracted);
    return item;
}

std::int32_t TList::Remove(void* item)
{
    const std::int32_t index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}

std::int32_t TList::IndexOf(const void* item) const
{
    const auto found = std::find(m_Items.begin(), m_Items.end(), item);
    return found != m_Items.end() ? static_cast<std::int32_t>(found - m_Items.begin()) : -1;
}

void TList::Exchange(std::int32_t index1, std::int32_t index2)
{
    if (index1 < 0 || index1 >= Count())
        IndexError(index1);
    if (index2 < 0 || index2 >= Count())
        IndexError(index2);
    std::swap(m_Items[static_cast<std::size_t>(index1)], m_Items[static_cast<std::size_t>(index2)]);
}

void TList::Move(std::int32_t currentIndex, std::int32_t newIndex)
{
    if (currentIndex == newIndex)
        return;
    if (newIndex < 0 || newIndex >= Count())
        IndexError(newIndex);
    void* item = Get(currentIndex);
    m_Items.erase(m_Items.begin() + currentIndex);
    m_Items.insert(m_Items.begin() + newIndex, item);
}

void TList::Clear()
{
    while (Count() > 0)
        Delete(Count() - 1);
    m_Items.shrink_to_fit();
}

void TList::SetCount(std::int32_t count)
{
    if (count < 0)
        throw EListError(Format("List count out of bounds (%d)", static_cast<int>(count)));
    while (Count() > count)
        Delete(Count() - 1);
    m_Items.resize(static_cast<std::size_t>(count), nullptr);
}

void TList::SetCapacity(std::int32_t capacity)
{
    if (capacity < Count())
        throw EListError(Format("List capacity out of bounds (%d)", static_cast<int>(capacity)));
    m_Items.reserve(static_cast<std::size_t>(capacity));
}

void* TList::Get(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return m_Items[static_cast<std::size_t>(index)];
}

void TList::Put(std::int32_t index, void* item)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    void* old = m_Items[static_cast<std::size_t>(index)];
    m_Items[static_cast<std::size_t>(index)] = item;
    if (old != item) {
        if (old != nullptr)
            Notify(old, TListNotification::lnDeleted);
        if (item != nullptr)
            Notify(item, TListNotification::lnAdded);
    }
}

void TList::Notify(void*, TListNotification)
{
}

} // namespace Pavex
