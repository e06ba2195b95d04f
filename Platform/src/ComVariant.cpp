/*
 * Manages the life of a VARIANT: setting it empty, releasing what it owns and duplicating it. The
 * type tag decides ownership: strings, interface pointers and arrays held by value belong to the
 * VARIANT, while a VT_BYREF value is borrowed and is neither released nor duplicated. VariantCopy
 * clears its destination through VariantClear, so the destination must hold an initialised value
 * before the call.
 */
#include <Platform/ComInterfaces.h>
#include <Platform/ComSafeArray.h>
#include <Platform/ComVariant.h>

#include <cstring>

namespace Platform {

namespace {

// Whether a VARIANT may hold `type` by value.
bool IsValidType(VARTYPE type)
{
    if ((type & VT_ARRAY) != 0)
        return true;
    switch (type & VT_TYPEMASK) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_VARIANT: case VT_UNKNOWN:
    case VT_DECIMAL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT:
    case VT_UINT: case VT_RECORD:
        return true;
    default:
        return false;
    }
}

} // namespace

void VariantInit(VARIANT* variant)
{
    std::memset(variant, 0, sizeof *variant);
    variant->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* variant)
{
    if (variant == nullptr)
        return E_INVALIDARG;
    if (!IsValidType(variant->vt))
        return DISP_E_BADVARTYPE;
    if ((variant->vt & VT_BYREF) == 0) {
        if ((variant->vt & VT_ARRAY) != 0) {
            // On failure the variant keeps its tag and pointer, so it still describes the array.
            const HRESULT result = SafeArrayDestroy(variant->parray);
            if (FAILED(result))
                return result;
        } else {
            switch (variant->vt) {
            case VT_BSTR:
                SysFreeString(variant->bstrVal);
                break;
            case VT_UNKNOWN:
                if (variant->punkVal != nullptr)
                    variant->punkVal->Release();
                break;
            case VT_DISPATCH:
                if (variant->pdispVal != nullptr)
                    variant->pdispVal->Release();
                break;
            default:
                break;
            }
        }
    }
    // The empty tag makes a second clear release nothing.
    VariantInit(variant);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source)
{
    if (destination == nullptr || source == nullptr)
        return E_INVALIDARG;
    if (!IsValidType(source->vt))
        return DISP_E_BADVARTYPE;
    // The clear below would release the very value that is then read, so a copy onto itself ends
    // here.
    if (destination == source)
        return S_OK;
    const HRESULT cleared = VariantClear(destination);
    if (FAILED(cleared))
        return cleared;
    // Built aside and assigned last: when a string or array copy fails, the destination stays
    // VT_EMPTY and holds no pointer of the source's.
    VARIANT copy = *source;
    if ((source->vt & VT_BYREF) == 0) {
        if ((source->vt & VT_ARRAY) != 0) {
            copy.parray = nullptr;
            if (source->parray != nullptr) {
                const HRESULT result = SafeArrayCopy(source->parray, &copy.parray);
                if (FAILED(result))
                    return result;
            }
        } else {
            switch (source->vt) {
            case VT_BSTR:
                if (source->bstrVal != nullptr) {
                    // Copying by length keeps null characters inside the string.
                    copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
                    if (copy.bstrVal == nullptr)
                        return E_OUTOFMEMORY;
                }
                break;
            case VT_UNKNOWN:
                // The object is shared, not cloned; this reference balances the Release in
                // VariantClear.
                if (source->punkVal != nullptr)
                    source->punkVal->AddRef();
                break;
            case VT_DISPATCH:
                if (source->pdispVal != nullptr)
                    source->pdispVal->AddRef();
                break;
            default:
                break;
            }
        }
    }
    *destination = copy;
    return S_OK;
}

} // namespace Platform
