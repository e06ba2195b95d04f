#pragma once
// Lists across COM: one-dimensional SAFEARRAYs of VARIANTs with lower
// bound 0, the one shape scripts read.
//
// BSTRSafeArray and BYTESafeArray build such an array from a list of wide
// strings or a vector of bytes (VT_BSTR or VT_UI1 elements) and own it
// until GetSafeArrayAndRelease hands it over. Their static ConvertToVector
// reads an array back and throws InvalidSafeArrayException (empty text)
// for any array it cannot read; SetWStringVFromVariant reads a list of
// strings out of a VARIANT and answers a result code instead.

#include <VorskCOMHelper/VorskCOMHelperExport.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskVector.h>

#include <Platform/ComSafeArray.h>
#include <Platform/ComVariant.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VorskCOM {

class VORSKCOMHELPER_EXPORT BaseSafeArray {
public:
    VORSK_DECLARE_EXCEPTION(SafeArrayException, Vorsk::Exception);
    VORSK_DECLARE_EXCEPTION(InvalidSafeArrayException, SafeArrayException);

    // A vector array of `count` elements from 0; null when the platform
    // refuses it.
    BaseSafeArray(Platform::VARTYPE type, std::uint32_t count) noexcept;
    virtual ~BaseSafeArray();

    BaseSafeArray(const BaseSafeArray&) = delete;
    BaseSafeArray& operator=(const BaseSafeArray&) = delete;

    // The array, still owned.
    Platform::SAFEARRAY* GetSafeArray() const noexcept { return m_Array; }
    // The array, handed to the caller; the object then owns none.
    Platform::SAFEARRAY* GetSafeArrayAndRelease() noexcept;

protected:
    Platform::SAFEARRAY* m_Array;
};

class VORSKCOMHELPER_EXPORT BSTRSafeArray : public BaseSafeArray {
public:
    // One VT_BSTR element per string, in order (an empty string is an
    // empty, non-null BSTR). Throws std::bad_alloc when memory runs out.
    explicit BSTRSafeArray(const std::vector<std::u16string>& strings);

    // Reads an array of VARIANTs (each converted to text) or of BSTRs into
    // `strings`, resized to the element count; an empty array leaves the
    // list as it was. Refuses a null array, other element types and more
    // than one dimension.
    static void ConvertToVector(Platform::SAFEARRAY* array, std::vector<std::u16string>& strings);
};

class VORSKCOMHELPER_EXPORT BYTESafeArray : public BaseSafeArray {
public:
    // One VT_UI1 element per byte, in order.
    explicit BYTESafeArray(const Vorsk::FastVector<std::uint8_t>& bytes);

    // Reads a one-dimensional array into `bytes`, resized to the element
    // count (an empty array leaves it as it was). Each element gives the
    // byte that ElementLowByte takes from it; an element that gives none
    // refuses the array.
    static void ConvertToVector(Platform::SAFEARRAY* array, Vorsk::FastVector<std::uint8_t>& bytes);
};

// The byte a number stands for: an integer gives its low byte as written
// (two's complement), a floating-point number with an integral value that
// value's low byte. Any other type (fractions, texts, pointers, dates...)
// gives none: false. By-reference values are not followed.
VORSKCOMHELPER_EXPORT bool ElementLowByte(Platform::VARTYPE type, const void* value, std::uint8_t& byte) noexcept;
VORSKCOMHELPER_EXPORT bool VariantLowByte(const Platform::VARIANT& value, std::uint8_t& byte) noexcept;

// Reads a VT_ARRAY|VT_VARIANT or VT_ARRAY|VT_BSTR value of one dimension
// into `strings` (resized; an empty array leaves them as they were). Each
// variant element is converted to text with VariantChangeType; a VT_EMPTY
// element, another type or dimension count answer E_INVALIDARG, a failing
// platform call its code, anything else E_UNEXPECTED. Elements before a
// failing one stay in the list. Never throws.
VORSKCOMHELPER_EXPORT Platform::HRESULT SetWStringVFromVariant(Platform::VARIANT value,
                                                               std::vector<std::u16string>& strings) noexcept;

} // namespace VorskCOM
