/*
 * Turns a failed COM result into a C++ exception. OleCheck hands a success straight back; for a
 * failure it prefers the description left on the thread, falls back to the platform's text, and
 * throws either as UTF-8.
 */
#include "OleSysError.h"

#include <VorskCOMHelper/VorskCOMErrorInfo.h>

#include <Platform/ComErrorInfo.h>
#include <Platform/ComResultText.h>
#include <Platform/ComString.h>
#include <Platform/Utf8.h>

namespace KytoConsole {

EOleSysError::EOleSysError(Platform::HRESULT result, std::string message)
    : Pavex::EPavexException(std::move(message)), m_Result(result)
{
}

EOleSysError::~EOleSysError() = default;

const char* EOleSysError::ClassName() const noexcept
{
    return "EOleSysError";
}

namespace {

// The description the failing call left, or empty.
std::u16string TakeErrorDescription()
{
    Platform::IErrorInfo* info = nullptr;
    if (VorskCOM::GetErrorInfo(0, &info) != Platform::S_OK || info == nullptr)
        return {};
    std::u16string text;
    Platform::BSTR description = nullptr;
    // The length comes from the BSTR itself, so a description with embedded nulls is copied whole.
    if (info->GetDescription(&description) == Platform::S_OK && description != nullptr)
        text.assign(description, Platform::SysStringLen(description));
    Platform::SysFreeString(description);
    info->Release();
    return text;
}

} // namespace

Platform::HRESULT OleCheck(Platform::HRESULT result)
{
    // Failures are the negative values, so S_FALSE (1) is returned to the caller like S_OK.
    if (result >= 0)
        return result;
    std::u16string text = TakeErrorDescription();
    if (text.empty())
        text = Platform::ComResultMessage(result);
    throw EOleSysError(result, Platform::NarrowToUtf8(text));
}

} // namespace KytoConsole
