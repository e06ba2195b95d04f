#pragma once
// Values handed out by the search server's objects: texts as new BSTRs
// (never null), booleans as VARIANT_BOOL, objects with one reference for
// the caller, and the objects' own creation.

#include "SearchErrors.h"

#include <VorskCOMHelper/VorskCOMExceptions.h>

#include <VorskBase/VorskSmartPtr.h>

#include <Platform/ComResult.h>
#include <Platform/ComString.h>
#include <Platform/ComVariant.h>

#include <cstdint>
#include <string>

namespace KytoSearch {

// A new BSTR holding `text` (an empty text gives an empty BSTR);
// E_OUTOFMEMORY when it cannot be made.
inline Platform::BSTR NewText(const std::u16string& text)
{
    const Platform::BSTR copy = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    if (copy == nullptr)
        ThrowError(Platform::E_OUTOFMEMORY);
    return copy;
}

// Writes a new BSTR of `text` through `out` (E_POINTER when null).
inline Platform::HRESULT PutText(Platform::BSTR* out, const std::u16string& text)
{
    CheckOut(out);
    *out = NewText(text);
    return Platform::S_OK;
}

inline Platform::VARIANT_BOOL Bool(bool value) noexcept
{
    return value ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
}

inline Platform::HRESULT PutBool(Platform::VARIANT_BOOL* out, bool value)
{
    CheckOut(out);
    *out = Bool(value);
    return Platform::S_OK;
}

template <class T>
Platform::HRESULT PutValue(T* out, T value)
{
    CheckOut(out);
    *out = value;
    return Platform::S_OK;
}

// The text of a BSTR (a null one is empty), up to its first NUL when
// `toFirstNul`.
inline std::u16string TextOf(Platform::BSTR text, bool toFirstNul = false)
{
    std::u16string value(text != nullptr ? text : u"", Platform::SysStringLen(text));
    if (toFirstNul) {
        const std::size_t nul = value.find(u'\0');
        if (nul != std::u16string::npos)
            value.resize(nul);
    }
    return value;
}

// A new object of class T (made in this module, counted among its live
// objects), with the one reference the holder takes over.
template <class T>
Vorsk::SmartPtr<T> MakeObject()
{
    T* object = nullptr;
    const Platform::HRESULT made = T::CreateInstance(&object);
    if (Platform::FAILED(made))
        ThrowError(made);
    return Vorsk::SmartPtr<T>(object, false);
}

// Hands `object` out as interface I with one new reference.
template <class I, class T>
Platform::HRESULT HandOut(const Vorsk::SmartPtr<T>& object, I** out)
{
    CheckOut(out);
    I* face = object.Get();
    if (face != nullptr)
        face->AddRef();
    *out = face;
    return Platform::S_OK;
}

} // namespace KytoSearch
