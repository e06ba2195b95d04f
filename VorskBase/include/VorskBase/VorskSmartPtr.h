#pragma once
// Counted objects and their holders.
//
// A counted object carries its own count behind three const members:
// NbRef() reads it, AddRef() adds one and returns the new count, Release()
// subtracts one, destroys the object when the count reaches 0, and returns
// the new count. A new object has count 0; its first holder brings it to 1.
// Classes get the convention by deriving from RefCounted, or by declaring
// the three members over an SPRefCounter themselves.
//
// SmartPtr and SmartPtrToConst hold such objects. Counts are atomic, so
// different holders of one object may live on different threads; one
// holder variable shared between threads needs a lock of its own.

#include <VorskBase/VorskBaseExport.h>
#include <VorskBase/VorskInterlockedCounter.h>

#include <cstdint>
#include <utility>

namespace Vorsk {

// The intrusive convention, ready to derive from. Release() deletes through
// the virtual destructor.
class VORSKBASE_EXPORT RefCounted {
public:
    std::int32_t NbRef() const noexcept { return m_RefCount; }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept
    {
        const std::int32_t count = --m_RefCount;
        if (count == 0)
            Destroy(this);
        return count;
    }

protected:
    RefCounted() noexcept = default;
    RefCounted(const RefCounted&) noexcept = default;
    RefCounted& operator=(const RefCounted&) noexcept = default;
    virtual ~RefCounted() = default;

private:
    // Deletes through the virtual destructor. Out of line, so the compiler
    // does not see a delete on objects that are never freed (OnTheStack).
    static void Destroy(const RefCounted* object) noexcept;

    SPRefCounter m_RefCount;
};

template <class T>
class SmartPtrToConst;

// Holds one counted object, or null.
template <class T>
class SmartPtr {
public:
    SmartPtr() noexcept = default;
    SmartPtr(T* object) noexcept : m_Object(object) { AddRefHeld(); }
    // Adds a reference only when `addRef` is true (adopts one otherwise).
    SmartPtr(T* object, bool addRef) noexcept : m_Object(object)
    {
        if (addRef)
            AddRefHeld();
    }
    SmartPtr(const SmartPtr& other) noexcept : m_Object(other.m_Object) { AddRefHeld(); }
    SmartPtr(SmartPtr&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
    template <class U>
    SmartPtr(const SmartPtr<U>& other) noexcept : m_Object(other.Get()) { AddRefHeld(); }
    ~SmartPtr() { ReleaseHeld(); }

    SmartPtr& operator=(const SmartPtr& other) noexcept { Reset(other.m_Object); return *this; }
    SmartPtr& operator=(SmartPtr&& other) noexcept
    {
        if (this != &other) {
            ReleaseHeld();
            m_Object = std::exchange(other.m_Object, nullptr);
        }
        return *this;
    }
    SmartPtr& operator=(T* object) noexcept { Reset(object); return *this; }

    T* Get() const noexcept { return m_Object; }
    T* operator->() const noexcept { return m_Object; }
    T& operator*() const noexcept { return *m_Object; }
    bool IsNull() const noexcept { return m_Object == nullptr; }
    explicit operator bool() const noexcept { return m_Object != nullptr; }

    // Holds `object` instead; holding the same object again changes nothing.
    void Reset(T* object = nullptr) noexcept
    {
        if (object == m_Object)
            return;
        ReleaseHeld();
        m_Object = object;
        AddRefHeld();
    }

    friend bool operator==(const SmartPtr& a, const SmartPtr& b) noexcept { return a.m_Object == b.m_Object; }

private:
    void AddRefHeld() noexcept
    {
        if (m_Object != nullptr)
            m_Object->AddRef();
    }
    void ReleaseHeld() noexcept
    {
        if (m_Object != nullptr)
            std::exchange(m_Object, nullptr)->Release();
    }

    T* m_Object = nullptr;
};

// Holds one counted object with const access only; a SmartPtr converts to it.
template <class T>
class SmartPtrToConst {
public:
    SmartPtrToConst() noexcept = default;
    SmartPtrToConst(const T* object) noexcept : m_Object(object) { AddRefHeld(); }
    SmartPtrToConst(const T* object, bool addRef) noexcept : m_Object(object)
    {
        if (addRef)
            AddRefHeld();
    }
    SmartPtrToConst(const SmartPtrToConst& other) noexcept : m_Object(other.m_Object) { AddRefHeld(); }
    SmartPtrToConst(SmartPtrToConst&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
    template <class U>
    SmartPtrToConst(const SmartPtr<U>& other) noexcept : m_Object(other.Get()) { AddRefHeld(); }
    ~SmartPtrToConst() { ReleaseHeld(); }

    SmartPtrToConst& operator=(const SmartPtrToConst& other) noexcept { Reset(other.m_Object); return *this; }
    SmartPtrToConst& operator=(SmartPtrToConst&& other) noexcept
    {
        if (this != &other) {
            ReleaseHeld();
            m_Object = std::exchange(other.m_Object, nullptr);
        }
        return *this;
    }

    const T* Get() const noexcept { return m_Object; }
    const T* operator->() const noexcept { return m_Object; }
    const T& operator*() const noexcept { return *m_Object; }
    bool IsNull() const noexcept { return m_Object == nullptr; }
    explicit operator bool() const noexcept { return m_Object != nullptr; }

    void Reset(const T* object = nullptr) noexcept
    {
        if (object == m_Object)
            return;
        ReleaseHeld();
        m_Object = object;
        AddRefHeld();
    }

private:
    void AddRefHeld() noexcept
    {
        if (m_Object != nullptr)
            m_Object->AddRef();
    }
    void ReleaseHeld() noexcept
    {
        if (m_Object != nullptr)
            std::exchange(m_Object, nullptr)->Release();
    }

    const T* m_Object = nullptr;
};

// A counted object that no holder ever frees: its count starts at 1, so
// holders never bring it to 0. For counted objects in static storage or on
// the stack that are handed to code expecting counted objects.
template <class Base>
class OnTheStack : public Base {
public:
    template <class... Args>
    explicit OnTheStack(Args&&... args) : Base(std::forward<Args>(args)...)
    {
        this->AddRef();
    }
};

} // namespace Vorsk
