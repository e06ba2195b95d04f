#include <ZorvoExplorerToolbar/Toolbar_ActiveInstall.h>
#include <ZorvoExplorerToolbar/Toolbar_Config.h>
#include <ZorvoExplorerToolbar/Toolbar_DllRegProcs.h>
#include <ZorvoExplorerToolbar/Toolbar_Ids.h>
#include <ZorvoExplorerToolbar/Toolbar_Install.h>

#include <Pavex/PavexComObjectSafety.h>
#include <Pavex/PavexRegistry.h>

#include <VorskCOMHelper/VorskCOMObject.h>

#include <Pavex/PavexStrings.h>

#include <Platform/Registry.h>
#include <Platform/Utf8.h>

#include <cstdlib>
#include <vector>

namespace Toolbar {

namespace DllRegProcsDetail {

const VorskCOM::ClassRegistrationData REGISTRATIONS[] = {
    {.clsid = &CLSID_ExplorerToolbar,
     .progId = BAND_PROGID,
     .versionIndependentProgId = nullptr,
     .description = u"Zorvo Explorer Toolbar",
     .threadingModel = u"Apartment"},
    {.clsid = &CLSID_ToolbarInstaller,
     .progId = INSTALLER_PROGID,
     .versionIndependentProgId = nullptr,
     .description = u"Zorvo Explorer Toolbar",
     .threadingModel = u"Apartment",
     .programmable = true,
     .typeLibId = &LIBID_MarivellExplorerToolbar},
};

BandClassObjectFunction g_Band = nullptr;

Platform::HRESULT GetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    if (object == nullptr)
        return Platform::E_POINTER;
    if (clsid == CLSID_ExplorerToolbar) {
        *object = nullptr;
        return g_Band != nullptr ? g_Band(iid, object) : Platform::CLASS_E_CLASSNOTAVAILABLE;
    }
    return VorskCOM::GetClassObjectOf<TToolbarInstaller>(clsid, iid, object);
}

// The classes in this process's class registry while the module is loaded.
const VorskCOM::ClassRegistrar BAND_REGISTRAR(REGISTRATIONS[0], &GetClassObject);
const VorskCOM::ClassRegistrar INSTALLER_REGISTRAR(REGISTRATIONS[1], &GetClassObject);

std::string GuidText(const Platform::GUID& guid)
{
    char16_t buffer[40] = {};
    Platform::StringFromGUID2(guid, buffer, 40);
    return Platform::NarrowToUtf8(buffer);
}

// The administrator's list of install domains, when given.
void WriteAdministratorDomains()
{
    const char* domains = std::getenv("KYTO_TOOLBAR_INSTALL_DOMAINS");
    if (domains == nullptr)
        return;
    Pavex::TPavexRegistry registry(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_ALL_ACCESS);
    registry.OpenKey(std::string("\\") + Settings::SYSTEM_KEY, true);
    registry.WriteString(ALLOWED_INSTALL_DOMAINS_VALUE, domains);
}

} // namespace DllRegProcsDetail

std::span<const VorskCOM::ClassRegistrationData> ClassRegistrations() noexcept
{
    return DllRegProcsDetail::REGISTRATIONS;
}

void SetBandClassObject(BandClassObjectFunction function)
{
    DllRegProcsDetail::g_Band = function;
}

Platform::HRESULT ToolbarGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return DllRegProcsDetail::GetClassObject(clsid, iid, object);
}

Platform::HRESULT ToolbarRegisterServer()
{
    Platform::HRESULT result = VorskCOM::RegisterClasses(TToolbarInstall::ModulePath(), ClassRegistrations());
    try {
        if (Platform::SUCCEEDED(result))
            Pavex::UpdateSafetyCategories(CLSID_ToolbarInstaller,
                                          Pavex::soSafeForScripting | Pavex::soSafeForInitializing);
        DllRegProcsDetail::WriteAdministratorDomains();
    } catch (...) {
        result = Platform::E_FAIL;
    }
    if (!TToolbarInstall::RegisterToolbar())
        return Platform::E_FAIL;
    return result;
}

Platform::HRESULT ToolbarUnregisterServer()
{
    // Categories of other programs under the installer's class survive the
    // class's removal.
    std::vector<std::string> foreign;
    const std::string categories = "\\CLSID\\" + DllRegProcsDetail::GuidText(CLSID_ToolbarInstaller) +
                                   "\\Implemented Categories";
    try {
        Pavex::UpdateSafetyCategories(CLSID_ToolbarInstaller, 0);
        Platform::HKEY key{};
        const std::u16string path = Platform::WidenUtf8(categories.substr(1));
        if (Platform::RegOpenKeyExW(Platform::HKEY_CLASSES_ROOT, path.c_str(), 0, Platform::KEY_READ, &key) == 0) {
            char16_t name[256];
            for (std::uint32_t i = 0;; ++i) {
                std::uint32_t length = 256;
                if (Platform::RegEnumKeyExW(key, i, name, &length) != 0)
                    break;
                foreign.push_back(Platform::NarrowToUtf8(std::u16string_view(name, length)));
            }
            Platform::RegCloseKey(key);
        }
    } catch (...) {
        return Platform::E_FAIL;
    }
    const Platform::HRESULT result = VorskCOM::UnregisterClasses(ClassRegistrations());
    try {
        Pavex::TPavexRegistry registry(Pavex::HKEY_CLASSES_ROOT, Pavex::KEY_ALL_ACCESS);
        for (const std::string& name : foreign)
            registry.CreateKey(categories + "\\" + name);
    } catch (...) {
        return Platform::E_FAIL;
    }
    return result;
}

} // namespace Toolbar

extern "C" {

Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return Toolbar::ToolbarGetClassObject(clsid, iid, object);
}

Platform::HRESULT DllCanUnloadNow()
{
    return VorskCOM::ModuleCanUnload();
}

Platform::HRESULT DllRegisterServer()
{
    return Toolbar::ToolbarRegisterServer();
}

Platform::HRESULT DllUnregisterServer()
{
    return Toolbar::ToolbarUnregisterServer();
}

} // extern "C"
