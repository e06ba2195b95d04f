#pragma once
// Helpers of the administration server's tests: texts for one call, the
// error information a failed call left, and results read back.

#include <KytoAdmin/KytoAdminIds.h>
#include <KytoAdmin/KytoAdminInterfaces.h>

#include <VorskCOMHelper/VorskCOMErrorInfo.h>
#include <VorskCOMHelper/VorskCOMObject.h>

#include <Platform/ComErrorInfo.h>
#include <Platform/ComString.h>
#include <Platform/Utf8.h>

#include <atomic>
#include <string>
#include <utility>

namespace KytoAdmin::Testing {

// A BSTR for the length of one call.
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

// The text of a result BSTR, freed.
inline std::u16string Take(Platform::BSTR text)
{
    std::u16string value(text != nullptr ? text : u"", Platform::SysStringLen(text));
    Platform::SysFreeString(text);
    return value;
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

inline std::string Utf8(const std::u16string& text)
{
    return Platform::NarrowToUtf8(text);
}

// A class in whose name the helpers raise errors: the root's identifiers
// (errors name "KytoAdmin.Admin.3.0"), or those of an unregistered class.
struct UnregisteredClass {
    static constexpr Platform::GUID uuid = {0x1F2E3D4C, 0x5B6A, 0x4978, {0x86, 0x95, 0xA4, 0xB3, 0xC2, 0xD1, 0xE0, 0xF1}};
};
struct IUnregistered : Platform::IDispatch {
    static constexpr Platform::IID uuid = {0x2A3B4C5D, 0x6E7F, 0x4081, {0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8, 0x09}};

protected:
    ~IUnregistered() = default;
};

template <class CoClass, class Interface>
class Caller : public VorskCOM::_BaseObject<Caller<CoClass, Interface>, CoClass, Interface> {};

using RootCaller = Caller<Admin, IAdmin>;

// An automation object whose default property (DISPID_VALUE) is a text;
// counted from 1, never deleted (it lives on the test's stack).
class ValueObject : public Platform::IDispatch {
public:
    explicit ValueObject(std::u16string text) : m_Text(std::move(text)) {}

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override
    {
        if (!(iid == Platform::IID_IUnknown) && !(iid == Platform::IID_IDispatch)) {
            *object = nullptr;
            return Platform::E_NOINTERFACE;
        }
        *object = static_cast<Platform::IDispatch*>(this);
        AddRef();
        return Platform::S_OK;
    }
    std::uint32_t AddRef() override { return ++m_References; }
    std::uint32_t Release() override { return --m_References; }
    Platform::HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        *count = 0;
        return Platform::S_OK;
    }
    Platform::HRESULT GetTypeInfo(std::uint32_t, Platform::LCID, Platform::ITypeInfo**) override
    {
        return Platform::E_NOTIMPL;
    }
    Platform::HRESULT GetIDsOfNames(Platform::REFIID, Platform::OLECHAR**, std::uint32_t, Platform::LCID,
                                    Platform::DISPID*) override
    {
        return Platform::DISP_E_UNKNOWNNAME;
    }
    Platform::HRESULT Invoke(Platform::DISPID member, Platform::REFIID, Platform::LCID, std::uint16_t flags,
                             Platform::DISPPARAMS*, Platform::VARIANT* result, Platform::EXCEPINFO*,
                             std::uint32_t*) override
    {
        if (member != Platform::DISPID_VALUE || (flags & Platform::DISPATCH_PROPERTYGET) == 0 || result == nullptr)
            return Platform::DISP_E_MEMBERNOTFOUND;
        Platform::VariantInit(result);
        result->vt = Platform::VT_BSTR;
        result->bstrVal = Platform::SysAllocStringLen(m_Text.data(), static_cast<std::uint32_t>(m_Text.size()));
        return Platform::S_OK;
    }

private:
    std::atomic<std::uint32_t> m_References{1};
    std::u16string m_Text;
};

// The HRESULT of a helper's call: S_OK, or the code it threw.
template <class Call>
Platform::HRESULT CodeOf(Call&& call)
{
    return VorskCOM::RunGuarded([&] {
        call();
        return Platform::S_OK;
    });
}
using OtherCaller = Caller<UnregisteredClass, IUnregistered>;

} // namespace KytoAdmin::Testing
