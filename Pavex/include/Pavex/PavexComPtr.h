#pragma once
// A counted reference to a COM interface: AddRef on copy, Release on
// destruction, and out-parameter and query helpers for the component
// library's browser units.

#include <Platform/ComInterfaces.h>

#include <string>
#include <string_view>
#include <utility>

namespace Pavex {

template <class T>
class TComPtr {
public:
    TComPtr() noexcept = default;
    // Takes a reference of its own.
    explicit TComPtr(T* object) noexcept : m_Object(object)
    {
        if (m_Object != nullptr)
            m_Object->AddRef();
    }
    TComPtr(const TComPtr& other) noexcept : TComPtr(other.m_Object) {}
    TComPtr(TComPtr&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
    TComPtr& operator=(const TComPtr& other) noexcept
    {
        TComPtr copy(other);
        std::swap(m_Object, copy.m_Object);
        return *this;
    }
    TComPtr& operator=(TComPtr&& other) noexcept
    {
        TComPtr moved(std::move(other));
        std::swap(m_Object, moved.m_Object);
        return *this;
    }
    ~TComPtr() { Reset(); }

    // Takes over a reference the caller holds (an out parameter's).
    static TComPtr Attach(T* object) noexcept
    {
        TComPtr result;
        result.m_Object = object;
        return result;
    }
    void Reset() noexcept
    {
        if (m_Object != nullptr)
            std::exchange(m_Object, nullptr)->Release();
    }
    // For an out parameter: releases the held reference first.
    T** Out() noexcept
    {
        Reset();
        return &m_Object;
    }
    // Hands the reference to the caller.
    T* Detach() noexcept { return std::exchange(m_Object, nullptr); }

    T* Get() const noexcept { return m_Object; }
    T* operator->() const noexcept { return m_Object; }
    T& operator*() const noexcept { return *m_Object; }
    explicit operator bool() const noexcept { return m_Object != nullptr; }

private:
    T* m_Object = nullptr;
};

// The object's interface `iid`, or null.
template <class T>
TComPtr<T> QueryFor(Platform::IUnknown* object, Platform::REFIID iid) noexcept
{
    TComPtr<T> result;
    if (object != nullptr && Platform::FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(result.Out()))))
        result.Reset();
    return result;
}

// A text handed out by a COM call, freed once read.
inline std::u16string TakeBSTR(Platform::BSTR text)
{
    std::u16string result;
    if (text != nullptr) {
        result.assign(text, Platform::SysStringLen(text));
        Platform::SysFreeString(text);
    }
    return result;
}

// A text to pass to a COM call, freed afterwards.
class TBStrArg {
public:
    explicit TBStrArg(std::u16string_view text)
        : m_Text(Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size())))
    {
    }
    TBStrArg(const TBStrArg&) = delete;
    TBStrArg& operator=(const TBStrArg&) = delete;
    ~TBStrArg() { Platform::SysFreeString(m_Text); }
    operator Platform::BSTR() const noexcept { return m_Text; }

private:
    Platform::BSTR m_Text;
};

} // namespace Pavex
