#pragma once
// What the component library takes from the platform's class library: the
// persistent base class, the registry of persistent classes by name, the
// pointer list, and their errors.
//
// TPersistent is the base of every object whose published properties are
// stored (PavexProperties.h, PavexPersistentFilers.h) or assigned from
// another object of a related class. RegisterPersistentClass keeps a
// process-wide, case-insensitive map from class name to TPersistent class,
// which stored objects are made again from.

#include <Pavex/PavexExceptions.h>
#include <Pavex/PavexObject.h>

#include <cstdint>
#include <vector>

namespace Pavex {

// A value of the wrong kind, such as assigning unrelated classes:
// "Cannot assign a %s to a %s".
PAVEX_DECLARE_EXCEPTION(EConvertError, EPavexException);
// An unknown class name: "Class %s not found".
PAVEX_DECLARE_EXCEPTION(EClassNotFound, EPavexException);
// An index outside a list: "List index out of bounds (%d)".
PAVEX_DECLARE_EXCEPTION(EListError, EPavexException);
// An object of the wrong class where a class was required: "Invalid class typecast".
PAVEX_DECLARE_EXCEPTION(EInvalidCast, EPavexException);

class TFiler;

class PAVEX_EXPORT TPersistent : public TObject {
    PAVEX_DECLARE_CLASS(TPersistent, TObject)

public:
    TPersistent() = default;
    ~TPersistent() override;

    // Copies what it can from the source: the source's AssignTo decides, and
    // the base raises "Cannot assign a <source class> to a <this class>".
    virtual void Assign(const TPersistent* source);
    // The owner of a persistent that is part of another (a collection's item, ...).
    virtual TPersistent* GetOwner() const { return nullptr; }
    // Adds the object's own stored data beside its published properties
    // (PavexPersistentFilers.h); nothing by default.
    virtual void DefineProperties(TFiler& filer);

protected:
    TPersistent(const TPersistent&) = default;
    TPersistent& operator=(const TPersistent&) = default;
    virtual void AssignTo(TPersistent* destination) const;
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

// The registry of persistent classes. Registering a class twice keeps one
// entry; the class must derive from TPersistent.
PAVEX_EXPORT void RegisterPersistentClass(const TClass* persistentClass);
// Null for an unknown name.
PAVEX_EXPORT const TClass* GetPersistentClass(const std::string& name);
// Raises EClassNotFound for an unknown name.
PAVEX_EXPORT const TClass* FindPersistentClass(const std::string& name);
// A second name under which a registered class is found.
PAVEX_EXPORT void RegisterPersistentClassAlias(const std::string& alias, const TClass* persistentClass);

// The platform's list of pointers. Notify is called after an item was added
// (lnAdded) and after it left the list (lnExtracted when taken out with
// Extract, lnDeleted otherwise); null items are not notified.
enum class TListNotification : int { lnAdded = 0, lnExtracted = 1, lnDeleted = 2 };

class PAVEX_EXPORT TList {
public:
    TList() = default;
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;
    virtual ~TList();

    std::int32_t Add(void* item);
    void Insert(std::int32_t index, void* item);
    void Delete(std::int32_t index);
    void* Extract(void* item);
    std::int32_t Remove(void* item);
    std::int32_t IndexOf(const void* item) const;
    void Exchange(std::int32_t index1, std::int32_t index2);
    void Move(std::int32_t currentIndex, std::int32_t newIndex);
    virtual void Clear();

    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(m_Items.size()); }
    void SetCount(std::int32_t count);
    std::int32_t Capacity() const noexcept { return static_cast<std::int32_t>(m_Items.capacity()); }
    void SetCapacity(std::int32_t capacity);
    void* Get(std::int32_t index) const;
    void Put(std::int32_t index, void* item);
    void* First() const { return Get(0); }
    void* Last() const { return Get(Count() - 1); }
    // The item slots themselves (for in-place sorting).
    void** List() noexcept { return m_Items.data(); }

    // Raises EListError "List index out of bounds (%d)".
    [[noreturn]] static void IndexError(std::int32_t index);

protected:
    virtual void Notify(void* item, TListNotification action);

private:
    std::vector<void*> m_Items;
};

} // namespace Pavex
