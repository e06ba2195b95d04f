#pragma once
// The reference count of the essence library's objects: an embedded atomic
// 32-bit count that starts at 0, with NbRef, AddRef (returns the new count)
// and Release (returns the new count and frees the object when it reaches
// 0), the convention Vorsk::SmartPtr holds objects by. A copied object starts
// again at 0; assignment leaves the count alone.
//
// Derived classes inherit the three members; Release frees the object with
// Derived::Destroy, which deletes it unless the class provides its own.

#include <VorskBase/VorskInterlockedCounter.h>

#include <cstdint>

namespace KestrovaNS {

template <class Derived>
class KCounted {
public:
    std::int32_t NbRef() const noexcept { return m_RefCount; }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept
    {
        const std::int32_t count = --m_RefCount;
        if (count == 0)
            Derived::Destroy(static_cast<const Derived*>(this));
        return count;
    }

protected:
    KCounted() noexcept = default;
    KCounted(const KCounted&) noexcept = default;
    KCounted& operator=(const KCounted&) noexcept = default;
    ~KCounted() = default;

    static void Destroy(const Derived* object) noexcept { delete object; }

private:
    Vorsk::SPRefCounter m_RefCount;
};

} // namespace KestrovaNS
