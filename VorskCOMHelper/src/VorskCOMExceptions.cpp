#include <VorskCOMHelper/VorskCOMExceptions.h>

#include <Platform/ComResultText.h>

#include <new>
#include <utility>

namespace VorskCOM {

_com_error::_com_error(Platform::HRESULT code, Platform::IErrorInfo* info) noexcept : m_Code(code), m_Info(info) {}

_com_error::_com_error(const _com_error& other) noexcept : m_Code(other.m_Code), m_Info(other.m_Info)
{
    if (m_Info != nullptr)
        m_Info->AddRef();
}

_com_error& _com_error::operator=(const _com_error& other) noexcept
{
    if (this != &other) {
        if (other.m_Info != nullptr)
            other.m_Info->AddRef();
        if (m_Info != nullptr)
            m_Info->Release();
        m_Code = other.m_Code;
        m_Info = other.m_Info;
        m_Message.reset();
    }
    return *this;
}

_com_error::~_com_error()
{
    if (m_Info != nullptr)
        m_Info->Release();
}

const std::u16string& _com_error::ErrorMessage() const
{
    if (m_Message == nullptr) {
        std::u16string text = Platform::ComResultMessage(m_Code);
        // One trailing line end is not part of the text.
        if (text.size() > 1 && text.back() == u'\n') {
            text.pop_back();
            if (!text.empty() && text.back() == u'\r')
                text.pop_back();
        }
        m_Message = std::make_unique<std::u16string>(std::move(text));
    }
    return *m_Message;
}

namespace {

std::u16string TakeErrorText(Platform::HRESULT result, Platform::BSTR text)
{
    std::u16string value;
    if (Platform::SUCCEEDED(result) && text != nullptr)
        value.assign(text, Platform::SysStringLen(text));
    Platform::SysFreeString(text);
    return value;
}

} // namespace

std::u16string _com_error::Description() const
{
    if (m_Info == nullptr)
        return {};
    Platform::BSTR text = nullptr;
    const Platform::HRESULT result = m_Info->GetDescription(&text);
    return TakeErrorText(result, text);
}

std::u16string _com_error::Source() const
{
    if (m_Info == nullptr)
        return {};
    Platform::BSTR text = nullptr;
    const Platform::HRESULT result = m_Info->GetSource(&text);
    return TakeErrorText(result, text);
}

Exception::Exception(Platform::HRESULT code, Platform::IErrorInfo* info) noexcept : m_Error(code, info) {}

Exception::Exception(const Exception& other) : Vorsk::Exception(other), m_Error(other.m_Error) {}

Exception& Exception::operator=(const Exception& other)
{
    if (this != &other) {
        Vorsk::Exception::operator=(other);
        m_Error = other.m_Error;
    }
    return *this;
}

Exception::~Exception() = default;

const std::u16string& Exception::What() const
{
    m_WhatText = GetWhat() + m_Error.ErrorMessage();
    return m_WhatText;
}

Vorsk::BaseException* Exception::Copy() const
{
    return new (std::nothrow) Exception(*this);
}

void Exception::Throw() const
{
    throw Exception(*this);
}

VORSK_DEFINE_EXCEPTION(COMHelperException)
VORSK_DEFINE_EXCEPTION(ActiveScriptsException)

Platform::HRESULT Check(Platform::HRESULT code)
{
    if (Platform::FAILED(code))
        throw Exception(code, nullptr);
    return code;
}

} // namespace VorskCOM
