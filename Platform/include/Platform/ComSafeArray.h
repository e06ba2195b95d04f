#pragma once
// SAFEARRAY: the bounded, self-describing array of COM automation.
//
// Elements lie in one block. rgsabound keeps the bounds given to
// SafeArrayCreate in reverse order, as the platform does: rgsabound[0] is
// the last dimension, which varies fastest in the block. Index vectors
// follow rgsabound (indices[0] for the last dimension); dimension numbers
// count from 1 in the order given to SafeArrayCreate.
// An array of BSTR, VARIANT, IUnknown or IDispatch elements owns them:
// destroying it frees the strings, clears the variants and releases the
// interfaces; SafeArrayPutElement stores copies and SafeArrayGetElement
// returns copies. A locked array (SafeArrayLock, SafeArrayAccessData)
// cannot be destroyed.

#include <Platform/PlatformExport.h>
#include <Platform/ComResult.h>
#include <Platform/ComVariant.h>

#include <cstdint>

namespace Platform {

struct PLATFORM_EXPORT SAFEARRAYBOUND {
    std::uint32_t cElements;
    std::int32_t lLbound;
};

struct PLATFORM_EXPORT SAFEARRAY {
    std::uint16_t cDims;
    std::uint16_t fFeatures;
    std::uint32_t cbElements;
    std::uint32_t cLocks;
    void* pvData;
    // cDims bounds: the allocation extends past this first one.
    SAFEARRAYBOUND rgsabound[1];
};

// fFeatures
inline constexpr std::uint16_t FADF_AUTO = 0x0001;
inline constexpr std::uint16_t FADF_STATIC = 0x0002;
inline constexpr std::uint16_t FADF_EMBEDDED = 0x0004;
inline constexpr std::uint16_t FADF_FIXEDSIZE = 0x0010;
inline constexpr std::uint16_t FADF_RECORD = 0x0020;
inline constexpr std::uint16_t FADF_HAVEIID = 0x0040;
inline constexpr std::uint16_t FADF_HAVEVARTYPE = 0x0080;
inline constexpr std::uint16_t FADF_BSTR = 0x0100;
inline constexpr std::uint16_t FADF_UNKNOWN = 0x0200;
inline constexpr std::uint16_t FADF_DISPATCH = 0x0400;
inline constexpr std::uint16_t FADF_VARIANT = 0x0800;

// A new array of `dimensions` dimensions with zeroed elements, or null for
// an element type an array cannot hold (VT_EMPTY, VT_NULL, by-reference
// types...), no dimension, or too many elements.
PLATFORM_EXPORT SAFEARRAY* SafeArrayCreate(VARTYPE type, std::uint32_t dimensions, const SAFEARRAYBOUND* bounds);
// A one-dimensional array of `count` elements from `lowerBound`.
PLATFORM_EXPORT SAFEARRAY* SafeArrayCreateVector(VARTYPE type, std::int32_t lowerBound, std::uint32_t count);
// Frees the array and what its elements own. A null array is S_OK; a
// locked one DISP_E_ARRAYISLOCKED.
PLATFORM_EXPORT HRESULT SafeArrayDestroy(SAFEARRAY* array);
// An independent copy (elements copied as SafeArrayGetElement does).
PLATFORM_EXPORT HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy);

PLATFORM_EXPORT std::uint32_t SafeArrayGetDim(SAFEARRAY* array);
PLATFORM_EXPORT std::uint32_t SafeArrayGetElemsize(SAFEARRAY* array);
PLATFORM_EXPORT HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type);
PLATFORM_EXPORT HRESULT SafeArrayGetLBound(SAFEARRAY* array, std::uint32_t dimension, std::int32_t* bound);
PLATFORM_EXPORT HRESULT SafeArrayGetUBound(SAFEARRAY* array, std::uint32_t dimension, std::int32_t* bound);

PLATFORM_EXPORT HRESULT SafeArrayLock(SAFEARRAY* array);
PLATFORM_EXPORT HRESULT SafeArrayUnlock(SAFEARRAY* array);
// Locks the array and gives its element block.
PLATFORM_EXPORT HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
PLATFORM_EXPORT HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// The address of the element at `indices` (one per dimension, in the
// order of rgsabound); DISP_E_BADINDEX when one is out of its bounds.
PLATFORM_EXPORT HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const std::int32_t* indices, void** element);
// Copies the element at `indices` out of (Get) or into (Put) the array.
// Get stores into what `value` points at: a BSTR, an interface pointer, a
// VARIANT or the plain value. Put takes a BSTR or an interface pointer
// itself (a null one is allowed), else the address of the VARIANT or plain
// value; it replaces and frees the previous element.
PLATFORM_EXPORT HRESULT SafeArrayGetElement(SAFEARRAY* array, const std::int32_t* indices, void* value);
PLATFORM_EXPORT HRESULT SafeArrayPutElement(SAFEARRAY* array, const std::int32_t* indices, const void* value);

} // namespace Platform
