#pragma once
// VARIANT: the tagged value of COM automation, with the platform's type
// numbers (VT_*), which scripts and type descriptions rely on.
//
// A VARIANT owns what its type says it holds: a BSTR (VT_BSTR), a counted
// interface reference (VT_UNKNOWN, VT_DISPATCH) or a SAFEARRAY (VT_ARRAY
// combined with the element type). VariantClear releases that and leaves
// VT_EMPTY; VariantCopy makes an independent copy. With VT_BYREF the
// VARIANT only points at a value owned elsewhere and owns nothing.

#include <Platform/PlatformExport.h>
#include <Platform/ComResult.h>
#include <Platform/ComString.h>
#include <Platform/OleTime.h>

#include <cstdint>

namespace Platform {

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;
struct VARIANT;

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using SCODE = std::int32_t;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// A currency amount: a 64-bit integer scaled by 10000.
struct PLATFORM_EXPORT CY {
    std::int64_t int64;
};

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_INT_PTR = 37,
    VT_UINT_PTR = 38,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    VT_STREAM = 66,
    VT_STORAGE = 67,
    VT_STREAMED_OBJECT = 68,
    VT_STORED_OBJECT = 69,
    VT_BLOB_OBJECT = 70,
    VT_CF = 71,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_ILLEGAL = 0xFFFF,
    VT_ILLEGALMASKED = 0x0FFF,
    VT_TYPEMASK = 0x0FFF,
};

struct PLATFORM_EXPORT VARIANT {
    VARTYPE vt;
    std::uint16_t wReserved1;
    std::uint16_t wReserved2;
    std::uint16_t wReserved3;
    union {
        std::int64_t llVal;
        std::int32_t lVal;
        std::uint8_t bVal;
        std::int16_t iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        std::uint8_t* pbVal;
        std::int16_t* piVal;
        std::int32_t* plVal;
        std::int64_t* pllVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        char cVal;
        std::uint16_t uiVal;
        std::uint32_t ulVal;
        std::uint64_t ullVal;
        std::int32_t intVal;
        std::uint32_t uintVal;
        char* pcVal;
        std::uint16_t* puiVal;
        std::uint32_t* pulVal;
        std::uint64_t* pullVal;
        std::int32_t* pintVal;
        std::uint32_t* puintVal;
    };
};

using VARIANTARG = VARIANT;

// Makes the VARIANT empty without looking at what it held.
PLATFORM_EXPORT void VariantInit(VARIANT* variant);
// Releases what the VARIANT owns and makes it empty. DISP_E_BADVARTYPE
// (and nothing released) for a type a VARIANT cannot hold.
PLATFORM_EXPORT HRESULT VariantClear(VARIANT* variant);
// Clears `destination`, then makes it an independent copy of `source`:
// strings and arrays duplicated, interfaces counted once more.
PLATFORM_EXPORT HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);

// Flags of VariantChangeType.
inline constexpr std::uint16_t VARIANT_NOVALUEPROP = 0x01; // never read an object's value member
inline constexpr std::uint16_t VARIANT_ALPHABOOL = 0x02;   // BOOL to text as "True"/"False"

// Converts `source` (by-reference values followed) to `type` into
// `destination`, which may be `source` itself; `destination` is cleared
// and replaced only on success. One rule set, independent of any locale:
// - the same type copies; VT_EMPTY as target empties;
// - numbers, BOOL, DATE, CY and EMPTY convert among themselves: integers
//   in range keep their value, fractions round half to even, a value out
//   of the target's range gives DISP_E_OVERFLOW; BOOL is -1 or 0 as a
//   number, and any non-zero number is true; EMPTY is 0 (or false, "");
// - to text: integers in decimal, doubles with up to 15 significant digits
//   (floats 7) and '.', BOOL as "-1"/"0" (with VARIANT_ALPHABOOL
//   "True"/"False"), dates as "YYYY-MM-DD HH:MM:SS", currency in decimal
//   with up to 4 fraction digits, EMPTY as "";
// - from text: a decimal or floating-point number of the C locale with
//   surrounding blanks allowed (out of range: DISP_E_OVERFLOW), "True" or
//   "False" in any case for BOOL, "YYYY-MM-DD[ HH:MM:SS]" for DATE;
//   anything else DISP_E_TYPEMISMATCH;
// - an object (IDispatch, or IUnknown offering it) converts through its
//   DISPID_VALUE property (unless VARIANT_NOVALUEPROP), whose failure is
//   the answer; IUnknown and IDispatch convert into each other;
// - every other pair (NULL, ERROR, arrays, DECIMAL...) gives
//   DISP_E_TYPEMISMATCH; a target a VARIANT cannot hold by value gives
//   DISP_E_BADVARTYPE.
PLATFORM_EXPORT HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, std::uint16_t flags,
                                          VARTYPE type);

} // namespace Platform
