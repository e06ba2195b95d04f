#pragma once
// Helpers of the search server's tests: texts for one call, results read
// back, the error information a failed call left, and objects of the
// server made as its class objects make them.

#include <KytoSearch/KytoSearchIds.h>
#include <KytoSearch/KytoSearchInterfaces.h>

#include <VorskCOMHelper/VorskCOMErrorInfo.h>
#include <VorskCOMHelper/VorskCOMUuid.h>

#include <Platform/ComErrorInfo.h>
#include <Platform/ComString.h>
#include <Platform/ComVariant.h>
#include <Platform/Utf8.h>

#include <cstdint>
#include <string>
#include <utility>

extern "C" Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object);

namespace KytoSearch::Testing {

// A BSTR for the length of one call (null for a null text).
class Text {
public:
    Text(const char16_t* text) : m_Text(text != nullptr ? Platform::SysAllocString(text) : nullptr) {}
    Text(const std::u16string& text)
        : m_Text(Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size())))
    {
    }
    ~Text() { Platform::SysFreeString(m_Text); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    operator Platform::BSTR() const { return m_Text; }

private:
    Platform::BSTR m_Text;
};

// The text of a result BSTR, freed; "(null)" for a null one.
inline std::u16string Take(Platform::BSTR text)
{
    if (text == nullptr)
        return u"(null)";
    std::u16string value(text, Platform::SysStringLen(text));
    Platform::SysFreeString(text);
    return value;
}

inline std::string Utf8(const std::u16string& text)
{
    return Platform::NarrowToUtf8(text);
}

// The error information a failed call left on this thread (taken out).
struct ErrorRecord {
    bool present = false;
    Platform::GUID guid{};
    std::u16string source;
    std::u16string description;
};

inline ErrorRecord TakeErrorInfo()
{
    ErrorRecord record;
    Platform::IErrorInfo* info = nullptr;
    if (VorskCOM::GetErrorInfo(0, &info) != Platform::S_OK || info == nullptr)
        return record;
    record.present = true;
    info->GetGUID(&record.guid);
    Platform::BSTR text = nullptr;
    info->GetSource(&text);
    record.source = Take(text);
    text = nullptr;
    info->GetDescription(&text);
    record.description = Take(text);
    info->Release();
    return record;
}

// Empties this thread's error information.
inline void ClearErrorInfo()
{
    VorskCOM::SetErrorInfo(0, nullptr);
}

// A counted interface pointer of the tests (released at the end).
template <class I>
class Ref {
public:
    Ref() = default;
    // Adopts the caller's reference.
    explicit Ref(I* object) : m_Object(object) {}
    Ref(const Ref& other) : m_Object(other.m_Object)
    {
        if (m_Object != nullptr)
            m_Object->AddRef();
    }
    Ref& operator=(const Ref& other)
    {
        Ref copy(other);
        std::swap(m_Object, copy.m_Object);
        return *this;
    }
    ~Ref() { Reset(); }
    void Reset()
    {
        if (m_Object != nullptr)
            std::exchange(m_Object, nullptr)->Release();
    }
    I* Get() const { return m_Object; }
    I* operator->() const { return m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    // For out pointers: releases what is held first.
    I** Out()
    {
        Reset();
        return &m_Object;
    }
    // The same object as another interface (null when it has none).
    template <class J>
    Ref<J> As() const
    {
        J* other = nullptr;
        if (m_Object != nullptr)
            m_Object->QueryInterface(VorskCOM::UuidOf<J>(), reinterpret_cast<void**>(&other));
        return Ref<J>(other);
    }

private:
    I* m_Object = nullptr;
};

// A new search object of class `CoClass` through the module's class object.
template <class Interface, class CoClass>
Ref<Interface> CreateSearch()
{
    Platform::IClassFactory* factory = nullptr;
    if (DllGetClassObject(CoClass::uuid, Platform::IID_IClassFactory, reinterpret_cast<void**>(&factory)) !=
        Platform::S_OK)
        return {};
    Interface* object = nullptr;
    factory->CreateInstance(nullptr, VorskCOM::UuidOf<Interface>(), reinterpret_cast<void**>(&object));
    factory->Release();
    return Ref<Interface>(object);
}

inline Ref<ISearch> CreateSearch1()
{
    return CreateSearch<ISearch, Search>();
}
inline Ref<ISearch2> CreateSearch2()
{
    return CreateSearch<ISearch2, Search2>();
}

// The dispatch item of a VARIANT as interface I (the VARIANT cleared).
template <class I>
Ref<I> TakeItem(Platform::VARIANT& item)
{
    Ref<I> result;
    if (item.vt == Platform::VT_DISPATCH && item.pdispVal != nullptr)
        item.pdispVal->QueryInterface(VorskCOM::UuidOf<I>(), reinterpret_cast<void**>(result.Out()));
    Platform::VariantClear(&item);
    return result;
}

} // namespace KytoSearch::Testing
