#include <Platform/ComInterfaces.h>
#include <Platform/ComSafeArray.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace Platform {

namespace {

// The descriptor is preceded by its element type, as on the platform; the
// prefix keeps the descriptor aligned for its pointer member.
constexpr std::size_t SAFEARRAY_PREFIX = alignof(std::max_align_t);

// Largest element block: the element count and byte size stay 32-bit.
constexpr std::uint64_t MAX_BYTES = std::numeric_limits<std::uint32_t>::max();

std::uint32_t ElementSize(VARTYPE type)
{
    switch (type) {
    case VT_I1: case VT_UI1:
        return 1;
    case VT_I2: case VT_UI2: case VT_BOOL:
        return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR:
        return 4;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8:
        return 8;
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_UNKNOWN: case VT_DISPATCH:
        return sizeof(IUnknown*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

std::uint16_t Features(VARTYPE type)
{
    switch (type) {
    case VT_BSTR:
        return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN:
        return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH:
        return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT:
        return FADF_HAVEVARTYPE | FADF_VARIANT;
    default:
        return FADF_HAVEVARTYPE;
    }
}

char* BlockOf(SAFEARRAY* array)
{
    return reinterpret_cast<char*>(array) - SAFEARRAY_PREFIX;
}

VARTYPE TypeOf(SAFEARRAY* array)
{
    VARTYPE type;
    std::memcpy(&type, BlockOf(array), sizeof type);
    return type;
}

SAFEARRAYBOUND* Bounds(SAFEARRAY* array)
{
    return array->rgsabound;
}

std::uint64_t ElementCount(SAFEARRAY* array)
{
    std::uint64_t count = 1;
    for (std::uint32_t i = 0; i < array->cDims; ++i)
        count *= Bounds(array)[i].cElements;
    return count;
}

// Copies one element value of `type` into the zeroed or cleared `target`.
HRESULT CopyElement(VARTYPE type, const void* source, void* target, std::uint32_t size)
{
    switch (type) {
    case VT_BSTR: {
        const BSTR text = *static_cast<const BSTR*>(source);
        BSTR copy = nullptr;
        if (text != nullptr) {
            copy = SysAllocStringLen(text, SysStringLen(text));
            if (copy == nullptr)
                return E_OUTOFMEMORY;
        }
        *static_cast<BSTR*>(target) = copy;
        return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        IUnknown* object = *static_cast<IUnknown* const*>(source);
        if (object != nullptr)
            object->AddRef();
        *static_cast<IUnknown**>(target) = object;
        return S_OK;
    }
    case VT_VARIANT:
        VariantInit(static_cast<VARIANT*>(target));
        return VariantCopy(static_cast<VARIANT*>(target), static_cast<const VARIANT*>(source));
    default:
        std::memcpy(target, source, size);
        return S_OK;
    }
}

// Releases what one element of `type` owns.
void FreeElement(VARTYPE type, void* element)
{
    switch (type) {
    case VT_BSTR:
        SysFreeString(*static_cast<BSTR*>(element));
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        if (IUnknown* object = *static_cast<IUnknown**>(element))
            object->Release();
        break;
    case VT_VARIANT:
        VariantClear(static_cast<VARIANT*>(element));
        break;
    default:
        break;
    }
}

// Releases what the elements own and zeroes them.
void ClearElements(SAFEARRAY* array)
{
    if (array->pvData == nullptr)
        return;
    const std::uint64_t count = ElementCount(array);
    const VARTYPE type = TypeOf(array);
    for (std::uint64_t i = 0; i < count; ++i)
        FreeElement(type, static_cast<char*>(array->pvData) + i * array->cbElements);
    std::memset(array->pvData, 0, static_cast<std::size_t>(count * array->cbElements));
}

} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE type, std::uint32_t dimensions, const SAFEARRAYBOUND* bounds)
{
    const std::uint32_t size = ElementSize(type);
    if (size == 0 || dimensions == 0 || dimensions > std::numeric_limits<std::uint16_t>::max() || bounds == nullptr)
        return nullptr;
    std::uint64_t bytes = size;
    for (std::uint32_t i = 0; i < dimensions; ++i) {
        bytes *= bounds[i].cElements;
        if (bytes > MAX_BYTES)
            return nullptr;
    }
    const std::size_t descriptor = offsetof(SAFEARRAY, rgsabound) + std::size_t(dimensions) * sizeof(SAFEARRAYBOUND);
    char* block = static_cast<char*>(std::calloc(1, SAFEARRAY_PREFIX + descriptor));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &type, sizeof type);
    SAFEARRAY* array = new (block + SAFEARRAY_PREFIX) SAFEARRAY{};
    array->cDims = static_cast<std::uint16_t>(dimensions);
    array->fFeatures = Features(type);
    array->cbElements = size;
    for (std::uint32_t i = 0; i < dimensions; ++i)
        Bounds(array)[i] = bounds[dimensions - 1 - i];
    if (bytes != 0) {
        array->pvData = std::calloc(1, static_cast<std::size_t>(bytes));
        if (array->pvData == nullptr) {
            std::free(block);
            return nullptr;
        }
    }
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, std::int32_t lowerBound, std::uint32_t count)
{
    const SAFEARRAYBOUND bound{count, lowerBound};
    return SafeArrayCreate(type, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (array == nullptr)
        return S_OK;
    if (array->cLocks != 0)
        return DISP_E_ARRAYISLOCKED;
    ClearElements(array);
    std::free(array->pvData);
    std::free(BlockOf(array));
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy)
{
    if (copy == nullptr)
        return E_INVALIDARG;
    *copy = nullptr;
    if (source == nullptr)
        return S_OK;
    const VARTYPE type = TypeOf(source);
    // SafeArrayCreate takes the bounds in the caller's order.
    SAFEARRAYBOUND* bounds = new (std::nothrow) SAFEARRAYBOUND[source->cDims];
    if (bounds == nullptr)
        return E_OUTOFMEMORY;
    for (std::uint32_t i = 0; i < source->cDims; ++i)
        bounds[i] = Bounds(source)[source->cDims - 1 - i];
    SAFEARRAY* result = SafeArrayCreate(type, source->cDims, bounds);
    delete[] bounds;
    if (result == nullptr)
        return E_OUTOFMEMORY;
    const std::uint64_t count = ElementCount(source);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t offset = i * source->cbElements;
        const HRESULT copied = CopyElement(type, static_cast<char*>(source->pvData) + offset,
                                           static_cast<char*>(result->pvData) + offset, source->cbElements);
        if (FAILED(copied)) {
            SafeArrayDestroy(result);
            return copied;
        }
    }
    *copy = result;
    return S_OK;
}

std::uint32_t SafeArrayGetDim(SAFEARRAY* array)
{
    return array != nullptr ? array->cDims : 0;
}

std::uint32_t SafeArrayGetElemsize(SAFEARRAY* array)
{
    return array != nullptr ? array->cbElements : 0;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type)
{
    if (array == nullptr || type == nullptr)
        return E_INVALIDARG;
    *type = TypeOf(array);
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, std::uint32_t dimension, std::int32_t* bound)
{
    if (array == nullptr || bound == nullptr)
        return E_INVALIDARG;
    if (dimension == 0 || dimension > array->cDims)
        return DISP_E_BADINDEX;
    *bound = Bounds(array)[array->cDims - dimension].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, std::uint32_t dimension, std::int32_t* bound)
{
    if (array == nullptr || bound == nullptr)
        return E_INVALIDARG;
    if (dimension == 0 || dimension > array->cDims)
        return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = Bounds(array)[array->cDims - dimension];
    *bound = static_cast<std::int32_t>(std::int64_t(b.lLbound) + std::int64_t(b.cElements) - 1);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array)
{
    if (array == nullptr)
        return E_INVALIDARG;
    if (array->cLocks == std::numeric_limits<std::uint32_t>::max())
        return E_UNEXPECTED;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array)
{
    if (array == nullptr)
        return E_INVALIDARG;
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (array == nullptr || data == nullptr)
        return E_INVALIDARG;
    const HRESULT locked = SafeArrayLock(array);
    if (FAILED(locked))
        return locked;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    return SafeArrayUnlock(array);
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const std::int32_t* indices, void** element)
{
    if (array == nullptr || indices == nullptr || element == nullptr)
        return E_INVALIDARG;
    std::uint64_t cell = 0;
    std::uint64_t stride = 1;
    for (std::uint32_t i = 0; i < array->cDims; ++i) {
        const SAFEARRAYBOUND& b = Bounds(array)[i];
        const std::int64_t offset = std::int64_t(indices[i]) - b.lLbound;
        if (offset < 0 || offset >= std::int64_t(b.cElements))
            return DISP_E_BADINDEX;
        cell += std::uint64_t(offset) * stride;
        stride *= b.cElements;
    }
    *element = static_cast<char*>(array->pvData) + cell * array->cbElements;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const std::int32_t* indices, void* value)
{
    if (value == nullptr)
        return E_INVALIDARG;
    void* element;
    const HRESULT found = SafeArrayPtrOfIndex(array, indices, &element);
    if (FAILED(found))
        return found;
    return CopyElement(TypeOf(array), element, value, array->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const std::int32_t* indices, const void* value)
{
    if (value == nullptr && array != nullptr && TypeOf(array) != VT_BSTR && TypeOf(array) != VT_UNKNOWN &&
        TypeOf(array) != VT_DISPATCH)
        return E_INVALIDARG;
    void* element;
    const HRESULT found = SafeArrayPtrOfIndex(array, indices, &element);
    if (FAILED(found))
        return found;
    const VARTYPE type = TypeOf(array);
    // Strings and interfaces come as the pointer itself, not its address.
    const bool isPointer = type == VT_BSTR || type == VT_UNKNOWN || type == VT_DISPATCH;
    const void* source = isPointer ? static_cast<const void*>(&value) : value;
    // Copy first, so a failed copy leaves the old element in place.
    alignas(VARIANT) unsigned char copy[sizeof(VARIANT)];
    const HRESULT copied = CopyElement(type, source, copy, array->cbElements);
    if (FAILED(copied))
        return copied;
    FreeElement(type, element);
    std::memcpy(element, copy, array->cbElements);
    return S_OK;
}

} // namespace Platform
