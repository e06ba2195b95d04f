#include <VorskCOMHelper/VorskCOMObject.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>
#include <VorskCOMHelper/VorskCOMErrorInfo.h>

#include <VorskCore/VorskUtilities.h>

#include <Platform/ComMemory.h>

namespace VorskCOM {

void PublishErrorInfo(const std::u16string& text, Platform::HRESULT code, std::uint32_t helpContext,
                      Platform::REFIID iid, Platform::REFCLSID clsid) noexcept
{
    try {
        const std::u16string description = text.empty() ? Vorsk::GetLastErrorMessage(code) : text;
        Platform::ICreateErrorInfo* create = nullptr;
        if (Platform::FAILED(CreateErrorInfo(&create)))
            return;
        create->SetGUID(iid);
        char16_t* progId = nullptr;
        if (Platform::SUCCEEDED(ProgIDFromCLSID(clsid, &progId))) {
            create->SetSource(progId);
            Platform::CoTaskMemFree(progId);
        } else {
            create->SetSource(u"unknown class");
        }
        if (helpContext != 0)
            create->SetHelpContext(helpContext);
        create->SetDescription(description.c_str());
        Platform::IErrorInfo* info = nullptr;
        if (Platform::SUCCEEDED(create->QueryInterface(Platform::IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
            SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    } catch (...) {
        // Error information is a courtesy: its failure is not reported.
    }
}

} // namespace VorskCOM
