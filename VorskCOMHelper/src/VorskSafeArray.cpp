#include <VorskCOMHelper/VorskSafeArray.h>

#include <VorskCOMHelper/VorskCOMExceptions.h>

#include <cmath>
#include <cstring>
#include <new>

namespace VorskCOM {

VORSK_DEFINE_EXCEPTION(BaseSafeArray::SafeArrayException)
VORSK_DEFINE_EXCEPTION(BaseSafeArray::InvalidSafeArrayException)

namespace {

[[noreturn]] void RefuseSafeArray()
{
    throw BaseSafeArray::InvalidSafeArrayException();
}

// Keeps an array's data locked for the scope; Unlock reports the unlock.
class SafeArrayDataLock {
public:
    explicit SafeArrayDataLock(Platform::SAFEARRAY* array) : m_Array(array) {}
    ~SafeArrayDataLock()
    {
        if (m_Data != nullptr)
            Platform::SafeArrayUnaccessData(m_Array);
    }
    Platform::HRESULT Lock() noexcept { return Platform::SafeArrayAccessData(m_Array, &m_Data); }
    Platform::HRESULT Unlock() noexcept
    {
        m_Data = nullptr;
        return Platform::SafeArrayUnaccessData(m_Array);
    }
    void* Data() const noexcept { return m_Data; }

private:
    Platform::SAFEARRAY* m_Array;
    void* m_Data = nullptr;
};

// The element count of a one-dimensional array; false for an empty one.
bool ArrayExtent(Platform::SAFEARRAY* array, std::uint32_t& count, Platform::HRESULT& failure)
{
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    failure = Platform::SafeArrayGetLBound(array, 1, &lower);
    if (Platform::SUCCEEDED(failure))
        failure = Platform::SafeArrayGetUBound(array, 1, &upper);
    if (Platform::FAILED(failure))
        return false;
    if (upper < lower) {
        count = 0;
        return false;
    }
    count = static_cast<std::uint32_t>(static_cast<std::int64_t>(upper) - lower + 1);
    return true;
}

std::u16string BstrText(Platform::BSTR text)
{
    return text != nullptr ? std::u16string(text, Platform::SysStringLen(text)) : std::u16string();
}

// The text of one variant element; a failing conversion throws its code.
std::u16string VariantText(const Platform::VARIANT& element)
{
    Platform::VARIANT copy;
    Platform::VariantInit(&copy);
    Check(Platform::VariantChangeType(&copy, &element, 0, Platform::VT_BSTR));
    std::u16string text = BstrText(copy.bstrVal);
    Platform::VariantClear(&copy);
    return text;
}

// Reads a one-dimensional array: `resize` gets the element count (not
// called for an empty array), `read` each element's index and address and
// answers false to refuse the array. Every refusal throws.
template <class Resize, class Read>
void ReadArrayElements(Platform::SAFEARRAY* array, Resize&& resize, Read&& read)
{
    if (Platform::SafeArrayGetDim(array) != 1)
        RefuseSafeArray();
    std::uint32_t count = 0;
    Platform::HRESULT failure = Platform::S_OK;
    if (!ArrayExtent(array, count, failure)) {
        if (Platform::FAILED(failure))
            RefuseSafeArray();
        return;
    }
    resize(count);
    SafeArrayDataLock lock(array);
    if (Platform::FAILED(lock.Lock()))
        RefuseSafeArray();
    const std::uint32_t size = Platform::SafeArrayGetElemsize(array);
    for (std::uint32_t i = 0; i < count; ++i)
        if (!read(i, static_cast<const char*>(lock.Data()) + std::size_t(i) * size))
            RefuseSafeArray();
    if (Platform::FAILED(lock.Unlock()))
        RefuseSafeArray();
}

} // namespace

BaseSafeArray::BaseSafeArray(Platform::VARTYPE type, std::uint32_t count) noexcept
    : m_Array(Platform::SafeArrayCreateVector(type, 0, count))
{
}

BaseSafeArray::~BaseSafeArray()
{
    if (m_Array != nullptr)
        Platform::SafeArrayDestroy(m_Array);
}

Platform::SAFEARRAY* BaseSafeArray::GetSafeArrayAndRelease() noexcept
{
    Platform::SAFEARRAY* array = m_Array;
    m_Array = nullptr;
    return array;
}

BSTRSafeArray::BSTRSafeArray(const std::vector<std::u16string>& strings)
    : BaseSafeArray(Platform::VT_VARIANT, static_cast<std::uint32_t>(strings.size()))
{
    if (m_Array == nullptr)
        throw std::bad_alloc();
    auto* elements = static_cast<Platform::VARIANT*>(m_Array->pvData);
    for (std::size_t i = 0; i < strings.size(); ++i) {
        Platform::BSTR text =
            Platform::SysAllocStringLen(strings[i].data(), static_cast<std::uint32_t>(strings[i].size()));
        if (text == nullptr)
            throw std::bad_alloc();
        elements[i].vt = Platform::VT_BSTR;
        elements[i].bstrVal = text;
    }
}

void BSTRSafeArray::ConvertToVector(Platform::SAFEARRAY* array, std::vector<std::u16string>& strings)
{
    if (array == nullptr || (array->fFeatures & (Platform::FADF_BSTR | Platform::FADF_VARIANT)) == 0)
        RefuseSafeArray();
    const bool variants = (array->fFeatures & Platform::FADF_VARIANT) != 0;
    ReadArrayElements(
        array, [&](std::uint32_t count) { strings.resize(count); },
        [&](std::uint32_t i, const void* element) {
            if (!variants) {
                strings[i] = BstrText(*static_cast<const Platform::BSTR*>(element));
                return true;
            }
            try {
                strings[i] = VariantText(*static_cast<const Platform::VARIANT*>(element));
            } catch (const Exception&) {
                return false;
            }
            return true;
        });
}

BYTESafeArray::BYTESafeArray(const Vorsk::FastVector<std::uint8_t>& bytes)
    : BaseSafeArray(Platform::VT_VARIANT, static_cast<std::uint32_t>(bytes.size()))
{
    if (m_Array == nullptr)
        throw std::bad_alloc();
    auto* elements = static_cast<Platform::VARIANT*>(m_Array->pvData);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        elements[i].vt = Platform::VT_UI1;
        elements[i].bVal = bytes[i];
    }
}

void BYTESafeArray::ConvertToVector(Platform::SAFEARRAY* array, Vorsk::FastVector<std::uint8_t>& bytes)
{
    Platform::VARTYPE type = Platform::VT_EMPTY;
    if (array == nullptr || Platform::FAILED(Platform::SafeArrayGetVartype(array, &type)))
        RefuseSafeArray();
    ReadArrayElements(
        array, [&](std::uint32_t count) { bytes.resize(count); },
        [&](std::uint32_t i, const void* element) {
            return type == Platform::VT_VARIANT
                       ? VariantLowByte(*static_cast<const Platform::VARIANT*>(element), bytes[i])
                       : ElementLowByte(type, element, bytes[i]);
        });
}

bool ElementLowByte(Platform::VARTYPE type, const void* value, std::uint8_t& byte) noexcept
{
    using namespace Platform;
    // Every integer is little-endian: its first byte is its low byte.
    switch (type) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8:
        std::memcpy(&byte, value, 1);
        return true;
    case VT_R4: case VT_R8: {
        double real;
        if (type == VT_R4) {
            float single;
            std::memcpy(&single, value, sizeof single);
            real = single;
        } else {
            std::memcpy(&real, value, sizeof real);
        }
        if (!std::isfinite(real) || std::trunc(real) != real || std::fabs(real) >= 9.2e18)
            return false;
        byte = static_cast<std::uint8_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(real)));
        return true;
    }
    default:
        return false;
    }
}

bool VariantLowByte(const Platform::VARIANT& value, std::uint8_t& byte) noexcept
{
    return ElementLowByte(value.vt, &value.llVal, byte);
}

Platform::HRESULT SetWStringVFromVariant(Platform::VARIANT value, std::vector<std::u16string>& strings) noexcept
{
    try {
        const bool variants = value.vt == (Platform::VT_ARRAY | Platform::VT_VARIANT);
        if (!variants && value.vt != (Platform::VT_ARRAY | Platform::VT_BSTR))
            throw Exception(Platform::E_INVALIDARG, nullptr);
        Platform::SAFEARRAY* array = value.parray;
        if (array == nullptr || Platform::SafeArrayGetDim(array) != 1)
            throw Exception(Platform::E_INVALIDARG, nullptr);
        std::uint32_t count = 0;
        Platform::HRESULT failure = Platform::S_OK;
        if (!ArrayExtent(array, count, failure))
            return Check(failure);
        strings.resize(count);
        SafeArrayDataLock lock(array);
        Check(lock.Lock());
        for (std::uint32_t i = 0; i < count; ++i) {
            if (variants) {
                const Platform::VARIANT& element = static_cast<const Platform::VARIANT*>(lock.Data())[i];
                if (element.vt == Platform::VT_EMPTY)
                    throw Exception(Platform::E_INVALIDARG, nullptr);
                strings[i] = VariantText(element);
            } else {
                strings[i] = BstrText(static_cast<const Platform::BSTR*>(lock.Data())[i]);
            }
        }
        Check(lock.Unlock());
        return Platform::S_OK;
    } catch (const Exception& e) {
        return e.Error();
    } catch (...) {
        return Platform::E_UNEXPECTED;
    }
}

} // namespace VorskCOM
