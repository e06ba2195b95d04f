#include <VorskCOMHelper/VorskCOMErrorInfo.h>

#include <VorskCOMHelper/VorskCOMObject.h>

#include <atomic>
#include <new>
#include <string>

namespace VorskCOM {

namespace {

// The error information object: written once by its creator through
// ICreateErrorInfo, then read through IErrorInfo. It takes no lock: it is
// filled before it is published.
class ErrorInfoObject final
    : public LightObject<ErrorInfoObject, Platform::IErrorInfo, Platform::ICreateErrorInfo> {
public:
    Platform::HRESULT GetGUID(Platform::GUID* guid) override
    {
        if (guid == nullptr)
            return Platform::E_INVALIDARG;
        *guid = m_Guid;
        return Platform::S_OK;
    }
    Platform::HRESULT GetSource(Platform::BSTR* source) override { return Give(m_Source, source); }
    Platform::HRESULT GetDescription(Platform::BSTR* description) override
    {
        return Give(m_Description, description);
    }
    Platform::HRESULT GetHelpFile(Platform::BSTR* helpFile) override { return Give(m_HelpFile, helpFile); }
    Platform::HRESULT GetHelpContext(std::uint32_t* helpContext) override
    {
        if (helpContext == nullptr)
            return Platform::E_INVALIDARG;
        *helpContext = m_HelpContext;
        return Platform::S_OK;
    }

    Platform::HRESULT SetGUID(Platform::REFGUID guid) override
    {
        m_Guid = guid;
        return Platform::S_OK;
    }
    Platform::HRESULT SetSource(const char16_t* source) override { return Take(source, m_Source); }
    Platform::HRESULT SetDescription(const char16_t* description) override
    {
        return Take(description, m_Description);
    }
    Platform::HRESULT SetHelpFile(const char16_t* helpFile) override { return Take(helpFile, m_HelpFile); }
    Platform::HRESULT SetHelpContext(std::uint32_t helpContext) override
    {
        m_HelpContext = helpContext;
        return Platform::S_OK;
    }

private:
    friend class LightObject<ErrorInfoObject, Platform::IErrorInfo, Platform::ICreateErrorInfo>;
    ~ErrorInfoObject() = default;

    static Platform::HRESULT Give(const std::u16string& text, Platform::BSTR* out)
    {
        if (out == nullptr)
            return Platform::E_INVALIDARG;
        *out = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
        return *out != nullptr ? Platform::S_OK : Platform::E_OUTOFMEMORY;
    }
    static Platform::HRESULT Take(const char16_t* text, std::u16string& field)
    {
        try {
            field = text != nullptr ? text : u"";
        } catch (const std::bad_alloc&) {
            return Platform::E_OUTOFMEMORY;
        }
        return Platform::S_OK;
    }

    Platform::GUID m_Guid = Platform::IID_NULL;
    std::u16string m_Source;
    std::u16string m_Description;
    std::u16string m_HelpFile;
    std::uint32_t m_HelpContext = 0;
};

// The calling thread's slot; its reference is dropped when the thread ends.
struct ThreadErrorInfoSlot {
    Platform::IErrorInfo* info = nullptr;
    ~ThreadErrorInfoSlot()
    {
        if (info != nullptr)
            info->Release();
    }
};

thread_local ThreadErrorInfoSlot t_ErrorInfoSlot;

} // namespace

Platform::HRESULT CreateErrorInfo(Platform::ICreateErrorInfo** created) noexcept
{
    if (created == nullptr)
        return Platform::E_INVALIDARG;
    auto* object = new (std::nothrow) ErrorInfoObject;
    if (object == nullptr) {
        *created = nullptr;
        return Platform::E_OUTOFMEMORY;
    }
    *created = object;
    object->AddRef();
    return Platform::S_OK;
}

Platform::HRESULT SetErrorInfo(std::uint32_t reserved, Platform::IErrorInfo* info) noexcept
{
    if (reserved != 0)
        return Platform::E_INVALIDARG;
    if (info != nullptr)
        info->AddRef();
    Platform::IErrorInfo* previous = t_ErrorInfoSlot.info;
    t_ErrorInfoSlot.info = info;
    if (previous != nullptr)
        previous->Release();
    return Platform::S_OK;
}

Platform::HRESULT GetErrorInfo(std::uint32_t reserved, Platform::IErrorInfo** info) noexcept
{
    if (info == nullptr || reserved != 0)
        return Platform::E_INVALIDARG;
    *info = t_ErrorInfoSlot.info;
    t_ErrorInfoSlot.info = nullptr;
    return *info != nullptr ? Platform::S_OK : Platform::S_FALSE;
}

} // namespace VorskCOM
