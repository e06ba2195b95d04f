/*
 * Calls the members of an automation object through IDispatch, by id or by name. Arguments are
 * pushed first, in the order the member declares them, and Call then passes the whole list to
 * Invoke, empties it and keeps the returned value in m_Result. The buffer fills from its end
 * backwards, because DISPPARAMS wants the last parameter first, so no reversal is needed before a
 * call. A name is turned into an id first, and a name that does not resolve throws before the
 * pushed arguments are used. Failures come out as DispatchDriver::Exception, which carries the
 * HRESULT and a readable text.
 */
#include <VorskCOMHelper/VorskDispatchDriver.h>

#include <Platform/ComResultText.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace VorskCOM {

namespace DispatchDriverDetail {

std::u16string CodeText(Platform::HRESULT code)
{
    return Platform::ComResultMessage(code);
}

// The length comes from the BSTR itself and not from a terminator, so embedded zero characters
// survive. A null BSTR, which automation treats as an empty string, gives empty text.
std::u16string BstrOrEmpty(Platform::BSTR text)
{
    return text != nullptr ? std::u16string(text, Platform::SysStringLen(text)) : std::u16string();
}

// Frees the strings of an exception record once it has been read.
void FreeExceptionInfo(Platform::EXCEPINFO& info) noexcept
{
    Platform::SysFreeString(info.bstrSource);
    Platform::SysFreeString(info.bstrDescription);
    Platform::SysFreeString(info.bstrHelpFile);
    // The pointers are reset so that freeing the same record again does nothing, since
    // SysFreeString accepts null.
    info.bstrSource = info.bstrDescription = info.bstrHelpFile = nullptr;
}

} // namespace DispatchDriverDetail

DispatchDriver::Exception::Exception(Platform::HRESULT code)
    : Vorsk::Exception(DispatchDriverDetail::CodeText(code)), m_Code(code)
{
}

// The text is the code's message, the source and the description joined by " - ". The strings are
// copied here, so the caller may free the record afterwards. A missing string leaves its place
// empty but keeps its separator.
DispatchDriver::Exception::Exception(Platform::HRESULT code, const Platform::EXCEPINFO& info)
    : Vorsk::Exception(DispatchDriverDetail::CodeText(code) + u" - " +
                       DispatchDriverDetail::BstrOrEmpty(info.bstrSource) + u" - " +
                       DispatchDriverDetail::BstrOrEmpty(info.bstrDescription)),
      m_Code(code)
{
}

DispatchDriver::Exception::Exception(const Exception& other) : Vorsk::Exception(other), m_Code(other.m_Code) {}

DispatchDriver::Exception& DispatchDriver::Exception::operator=(const Exception& other)
{
    Vorsk::Exception::operator=(other);
    m_Code = other.m_Code;
    return *this;
}

// The index of the first used slot starts at the capacity, which means that nothing is stored yet.
// With a capacity of 0 no array is allocated, and the first push grows the buffer.
DispatchDriver::Arguments::Arguments(std::uint32_t capacity) : m_Capacity(capacity), m_FirstIndex(capacity)
{
    if (capacity > 0) {
        m_Slots = new Platform::VARIANT[capacity];
        for (std::uint32_t i = 0; i < capacity; ++i)
            Platform::VariantInit(&m_Slots[i]);
    }
}

DispatchDriver::Arguments::~Arguments()
{
    Clear();
    delete[] m_Slots;
}

// A by-reference slot only points at the caller's variable, so it is reset without touching what
// it points to. Other slots own their contents, and VariantClear releases them.
void DispatchDriver::Arguments::ClearArg(Platform::VARIANT& slot) noexcept
{
    if ((slot.vt & Platform::VT_BYREF) != 0)
        Platform::VariantInit(&slot);
    else
        Platform::VariantClear(&slot);
}

// Only the slots from m_FirstIndex up are in use, so only those are released. The array itself is
// kept for the next call.
void DispatchDriver::Arguments::Clear() noexcept
{
    for (std::uint32_t i = m_FirstIndex; i < m_Capacity; ++i)
        ClearArg(m_Slots[i]);
    m_Count = 0;
    m_FirstIndex = m_Capacity;
    m_First = nullptr;
}

// Grows by 16 slots and keeps the arguments packed against the end, so that m_FirstIndex + m_Count
// == m_Capacity still holds. With 4 of 4 slots used, the new capacity is 20, the old contents land
// in slots 16 to 19, and the next push takes slot 15.
void DispatchDriver::Arguments::IncreaseCapacity()
{
    const std::uint32_t capacity = m_Capacity + 16;
    auto* slots = new Platform::VARIANT[capacity];
    const std::uint32_t firstIndex = capacity - m_Count;
    for (std::uint32_t i = 0; i < firstIndex; ++i)
        Platform::VariantInit(&slots[i]);
    // The slots are moved as raw bytes, so ownership of strings and objects passes to the new
    // array. That is why the old array is deleted without VariantClear, which would release what
    // the new slots now hold.
    if (m_Count > 0)
        std::memcpy(static_cast<void*>(slots + firstIndex), m_Slots + m_FirstIndex, m_Count * sizeof(Platform::VARIANT));
    delete[] m_Slots;
    // The members change only after the allocation has succeeded. If new throws, the buffer is as
    // it was before.
    m_Slots = slots;
    m_Capacity = capacity;
    m_FirstIndex = firstIndex;
    m_First = m_Count > 0 ? m_Slots + m_FirstIndex : nullptr;
}

// Hands out the slot just below the ones in use, empty and ready to be filled. The reference is
// good only until the next push, which may move the slots to a larger array.
Platform::VARIANT& DispatchDriver::Arguments::NextSlot()
{
    if (m_Count == m_Capacity)
        IncreaseCapacity();
    --m_FirstIndex;
    ++m_Count;
    m_First = m_Slots + m_FirstIndex;
    ClearArg(*m_First);
    return *m_First;
}

// Stores the VARIANT bit by bit, without VariantCopy, so the buffer takes over what it owns and
// releases it in Clear. The caller must not clear the same value as well.
void DispatchDriver::Arguments::PushByVal(const Platform::VARIANT& value)
{
    NextSlot() = value;
}

// The slot keeps only the address of the caller's VARIANT, which therefore has to stay alive until
// the call has been made. The called object can write its answer through it.
void DispatchDriver::Arguments::PushByRef(Platform::VARIANT& value)
{
    Platform::VARIANT& slot = NextSlot();
    slot.vt = Platform::VT_BYREF | Platform::VT_VARIANT;
    slot.pvarVal = &value;
}

DispatchDriver::DispatchDriver() : m_Arguments(INITIAL_CAPACITY) {}

DispatchDriver::DispatchDriver(const Vorsk::SmartPtr<Platform::IDispatch>& dispatch)
    : m_Dispatch(dispatch), m_Arguments(INITIAL_CAPACITY)
{
}

// The copy shares the automation object but starts with an empty argument list. Pushed arguments
// and the last result stay with the original.
DispatchDriver::DispatchDriver(const DispatchDriver& other)
    : m_Dispatch(other.m_Dispatch), m_Arguments(INITIAL_CAPACITY)
{
}

// Only the target object is replaced. Arguments already pushed on this driver stay and go to the
// new object with the next call.
DispatchDriver& DispatchDriver::operator=(const DispatchDriver& other)
{
    m_Dispatch = other.m_Dispatch;
    return *this;
}

DispatchDriver& DispatchDriver::operator=(const Vorsk::SmartPtr<Platform::IDispatch>& dispatch)
{
    m_Dispatch = dispatch;
    return *this;
}

void DispatchDriver::PushByVal(const Vorsk::Variant& value)
{
    m_Arguments.PushByVal(value.AsWindowsVariant());
}

void DispatchDriver::GetIdOfName(const std::u16string& name, Platform::DISPID& id)
{
    GetIdsOfNames(&name, &id, 1);
}

// In IDispatch the first name is the member and any further names are its parameters, so one call
// resolves names of a single member. On failure the exception is thrown and the ids should not be
// used.
void DispatchDriver::GetIdsOfNames(const std::u16string* names, Platform::DISPID* ids, std::uint32_t count)
{
    // Zero-terminated copies: the object reads the names as C strings.
    std::vector<std::u16string> copies(names, names + count);
    std::vector<Platform::OLECHAR*> pointers(count);
    for (std::uint32_t i = 0; i < count; ++i)
        pointers[i] = copies[i].data();
    const Platform::HRESULT result = m_Dispatch->GetIDsOfNames(Platform::IID_NULL, pointers.data(), count,
                                                               Platform::LOCALE_USER_DEFAULT, ids);
    if (Platform::FAILED(result))
        throw Exception(result);
}

// The single route to the object for methods, gets and puts. The pushed arguments are used up
// whether the call succeeds or fails, so a retry has to push them again.
void DispatchDriver::Call(Platform::DISPID id, std::uint16_t flags)
{
    Platform::DISPID putId = Platform::DISPID_PROPERTYPUT;
    Platform::DISPPARAMS parameters = {m_Arguments.First(), nullptr, m_Arguments.Count(), 0};
    // Automation requires the new value of a property put to be passed as a named argument with
    // the id DISPID_PROPERTYPUT. It is the first array element and so the last one pushed, which
    // puts index arguments before the value.
    if (flags == Platform::DISPATCH_PROPERTYPUT) {
        parameters.rgdispidNamedArgs = &putId;
        parameters.cNamedArgs = 1;
    }
    Platform::VARIANT result;
    Platform::VariantInit(&result);
    Platform::EXCEPINFO info;
    // The object fills the record only when it reports an exception. Zeroing it keeps the string
    // pointers null otherwise, so that they can be freed on every failure path.
    std::memset(&info, 0, sizeof info);
    const Platform::HRESULT code = m_Dispatch->Invoke(id, Platform::IID_NULL, Platform::LOCALE_USER_DEFAULT, flags,
                                                      &parameters, &result, &info, nullptr);
    // Done before the result code is looked at, so that a failed call does not leave its arguments
    // in front of those of the next one.
    m_Arguments.Clear();
    if (Platform::FAILED(code)) {
        Platform::VariantClear(&result);
        if (code == Platform::DISP_E_EXCEPTION) {
            // An object may postpone building its error texts and leave a callback instead. It has
            // to run before the strings are read.
            if (info.pfnDeferredFillIn != nullptr)
                info.pfnDeferredFillIn(&info);
            // The exception copies the strings while they still exist. The record is freed next,
            // and only then is the exception thrown.
            Exception error(code, info);
            DispatchDriverDetail::FreeExceptionInfo(info);
            throw error;
        }
        DispatchDriverDetail::FreeExceptionInfo(info);
        throw Exception(code);
    }
    // The raw result has to be released on both ways out, including when storing it in m_Result
    // throws.
    try {
        m_Result = Vorsk::Variant(result);
    } catch (...) {
        Platform::VariantClear(&result);
        throw;
    }
    Platform::VariantClear(&result);
}

void DispatchDriver::Invoke(Platform::DISPID id)
{
    Call(id, Platform::DISPATCH_METHOD);
}

void DispatchDriver::GetProperty(Platform::DISPID id)
{
    Call(id, Platform::DISPATCH_PROPERTYGET);
}

void DispatchDriver::PutProperty(Platform::DISPID id)
{
    Call(id, Platform::DISPATCH_PROPERTYPUT);
}

// The id is looked up again on each call by name. Code that calls the same member often can fetch
// the id once with GetIdOfName and use the overload that takes it.
void DispatchDriver::Invoke(const std::u16string& name)
{
    Platform::DISPID id = Platform::DISPID_UNKNOWN;
    GetIdOfName(name, id);
    Invoke(id);
}

void DispatchDriver::GetProperty(const std::u16string& name)
{
    Platform::DISPID id = Platform::DISPID_UNKNOWN;
    GetIdOfName(name, id);
    GetProperty(id);
}

void DispatchDriver::PutProperty(const std::u16string& name)
{
    Platform::DISPID id = Platform::DISPID_UNKNOWN;
    GetIdOfName(name, id);
    PutProperty(id);
}

} // namespace VorskCOM
