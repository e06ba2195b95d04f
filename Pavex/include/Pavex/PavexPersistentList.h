#pragma once
// Persistent base classes with virtual constructors, and TPersistentList: a
// component that stores a list of persistent objects of any registered
// classes, each under its class name, as its defined property "ObjectData".
//
// "ObjectData" (present only when the list holds items): for each item its
// class name as a string value, then the item's object layout (vaList, its
// stored properties, its defined properties, vaNull); after the last item a
// vaNull. Items are made again by class name through the persistent class
// registry (PavexClasses.h): an unknown name raises EClassNotFound, and the
// items read so far stay in the list.

#include <Pavex/PavexComponents.h>
#include <Pavex/PavexFiler.h>

#include <vector>

namespace Pavex {

// A persistent made from its class with no arguments.
class PAVEX_EXPORT TPersistentEx : public TPersistent {
    PAVEX_DECLARE_CLASS(TPersistentEx, TPersistent)

public:
    TPersistentEx() = default;
    ~TPersistentEx() override;

protected:
    TPersistentEx(const TPersistentEx&) = default;
    TPersistentEx& operator=(const TPersistentEx&) = default;
};

// A persistent made from its class with an owner.
class PAVEX_EXPORT TOwnedPersistentEx : public TPersistent {
    PAVEX_DECLARE_CLASS(TOwnedPersistentEx, TPersistent)

public:
    using OwnerType = TPersistent;
    explicit TOwnedPersistentEx(TPersistent* owner) : m_Owner(owner) {}
    ~TOwnedPersistentEx() override;
    TPersistent* GetOwner() const override { return m_Owner; }

private:
    TPersistent* m_Owner;
};

class PAVEX_EXPORT TStreamingPersistent : public TPersistent {
    PAVEX_DECLARE_CLASS(TStreamingPersistent, TPersistent)

public:
    TStreamingPersistent() = default;
    ~TStreamingPersistent() override;
};

class PAVEX_EXPORT TPersistentList : public TComponent {
    PAVEX_DECLARE_CLASS(TPersistentList, TComponent)

public:
    explicit TPersistentList(TComponent* owner = nullptr);
    ~TPersistentList() override;

    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(m_Items.size()); }
    // Raises EListError "List index out of bounds (%d)".
    TPersistent* Items(std::int32_t index) const;
    std::int32_t Add(TPersistent* item);
    // Frees every item when the list owns them, then empties it.
    void Clear();

    bool OwnsObjects() const noexcept { return m_OwnsObjects; }
    void SetOwnsObjects(bool owns) noexcept { m_OwnsObjects = owns; }
    // Grow the stream ahead while writing many items (see the source).
    bool Preallocate() const noexcept { return m_Preallocate; }
    void SetPreallocate(bool preallocate) noexcept { m_Preallocate = preallocate; }

    // An owning list copies the source's items (new instances of their
    // classes, assigned from them); a non-owning one shares them.
    void Assign(const TPersistent* source) override;

    virtual TPersistent* CreateItemByName(const std::string& className);
    virtual TPersistent* CreateItem(const TClass* itemClass);
    virtual std::string GetItemClassName(const TPersistent* item) const;

protected:
    void DefineProperties(TFiler& filer) override;

private:
    void ReadData(TReader& reader);
    void WriteData(TWriter& writer);

    std::vector<TPersistent*> m_Items;
    bool m_OwnsObjects = true;
    bool m_Preallocate = false;
};

} // namespace Pavex
