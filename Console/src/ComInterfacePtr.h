#pragma once
// A counted reference to a COM interface: adds a reference when it takes a
// pointer (unless told to adopt one), releases it when it lets go.

#include <Platform/ComInterfaces.h>

#include <utility>

namespace KytoConsole {

template <class T>
class TComPtr {
public:
    TComPtr() noexcept = default;
    TComPtr(T* object) noexcept : m_Object(object)
    {
        if (m_Object != nullptr)
            m_Object->AddRef();
    }
    TComPtr(const TComPtr& other) noexcept : TComPtr(other.m_Object) {}
    TComPtr(TComPtr&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
    ~TComPtr() { Reset(); }

    TComPtr& operator=(TComPtr other) noexcept
    {
        std::swap(m_Object, other.m_Object);
        return *this;
    }

    // Takes over a reference the caller already holds.
    static TComPtr Adopt(T* object) noexcept
    {
        TComPtr result;
        result.m_Object = object;
        return result;
    }

    void Reset() noexcept
    {
        if (T* object = std::exchange(m_Object, nullptr))
            object->Release();
    }
    // The slot of an out argument; what was held is released first.
    T** Receive() noexcept
    {
        Reset();
        return &m_Object;
    }

    T* Get() const noexcept { return m_Object; }
    T* operator->() const noexcept { return m_Object; }
    T& operator*() const noexcept { return *m_Object; }
    explicit operator bool() const noexcept { return m_Object != nullptr; }
    friend bool operator==(const TComPtr& a, const TComPtr& b) noexcept { return a.m_Object == b.m_Object; }

private:
    T* m_Object = nullptr;
};

} // namespace KytoConsole
