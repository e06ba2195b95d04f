#pragma once
// Holders of objects that carry no count of their own: the count lives in
// a separately allocated atomic 32-bit counter beside the object. The
// counter exists exactly while an object is held; the last holder deletes
// the object, then the counter.

#include <VorskBase/VorskSmartPtr.h>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace Vorsk {

template <class T, class Pointer>
class RefCountHolder {
public:
    RefCountHolder() noexcept = default;
    explicit RefCountHolder(Pointer object) : m_Object(object)
    {
        if (m_Object != nullptr)
            m_Counter = new std::atomic<std::int32_t>(1);
    }
    RefCountHolder(const RefCountHolder& other) noexcept : m_Counter(other.m_Counter), m_Object(other.m_Object)
    {
        if (m_Object != nullptr)
            m_Counter->fetch_add(1);
    }
    RefCountHolder(RefCountHolder&& other) noexcept
        : m_Counter(std::exchange(other.m_Counter, nullptr)), m_Object(std::exchange(other.m_Object, nullptr))
    {
    }
    ~RefCountHolder() { ReleaseHeld(); }

    RefCountHolder& operator=(const RefCountHolder& other) noexcept
    {
        if (this != &other && m_Object != other.m_Object) {
            ReleaseHeld();
            m_Counter = other.m_Counter;
            m_Object = other.m_Object;
            if (m_Object != nullptr)
                m_Counter->fetch_add(1);
        }
        return *this;
    }
    RefCountHolder& operator=(RefCountHolder&& other) noexcept
    {
        if (this != &other) {
            ReleaseHeld();
            m_Counter = std::exchange(other.m_Counter, nullptr);
            m_Object = std::exchange(other.m_Object, nullptr);
        }
        return *this;
    }

    Pointer Get() const noexcept { return m_Object; }
    Pointer operator->() const noexcept { return m_Object; }
    auto& operator*() const noexcept { return *m_Object; }
    bool IsNull() const noexcept { return m_Object == nullptr; }
    explicit operator bool() const noexcept { return m_Object != nullptr; }
    // The number of holders of the object; 0 when empty.
    std::int32_t NbRef() const noexcept { return m_Counter != nullptr ? m_Counter->load() : 0; }

private:
    void ReleaseHeld() noexcept
    {
        if (m_Object != nullptr && m_Counter->fetch_sub(1) == 1) {
            delete m_Object;
            delete m_Counter;
        }
        m_Object = nullptr;
        m_Counter = nullptr;
    }

    std::atomic<std::int32_t>* m_Counter = nullptr;
    Pointer m_Object = nullptr;
};

template <class T>
using RefCount = RefCountHolder<T, T*>;

template <class T>
using RefCountToConst = RefCountHolder<T, const T*>;

// An ordered list of holders (SmartPtr, SmartPtrToConst or RefCount of the
// element class): every element is held by one reference of the list.
template <class T, class Holder = SmartPtr<T>>
class RefCountVector : public std::vector<Holder> {
public:
    using std::vector<Holder>::vector;
};

} // namespace Vorsk
