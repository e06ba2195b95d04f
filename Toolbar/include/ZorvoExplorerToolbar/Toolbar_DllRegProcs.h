#pragma once
// The toolbar server's registration and class objects: the band
// ("MarivellExplorerToolbar.ExplorerToolbar") and the installer
// ("MarivellExplorerToolbar.Installer"), both apartment-threaded, the
// installer marked safe for scripting and for initialising. Registration
// writes the classes into the machine hive, the administrator's list of
// install domains ($KYTO_TOOLBAR_INSTALL_DOMAINS, when set), and then runs
// the toolbar's registration step: E_FAIL when that step fails (the COM
// entries stay). The module exports DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer, DllUnregisterServer and UninstallDll.

#include <ZorvoExplorerToolbar/ZorvoExplorerToolbarExport.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <Platform/ComInterfaces.h>

#include <span>

namespace Toolbar {

ZORVOEXPLORERTOOLBAR_EXPORT std::span<const VorskCOM::ClassRegistrationData> ClassRegistrations() noexcept;
ZORVOEXPLORERTOOLBAR_EXPORT Platform::HRESULT ToolbarRegisterServer();
ZORVOEXPLORERTOOLBAR_EXPORT Platform::HRESULT ToolbarUnregisterServer();
ZORVOEXPLORERTOOLBAR_EXPORT Platform::HRESULT ToolbarGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid,
                                                                    void** object);
// The band's class object, once the band's unit is loaded (null before).
using BandClassObjectFunction = Platform::HRESULT (*)(Platform::REFIID iid, void** object);
ZORVOEXPLORERTOOLBAR_EXPORT void SetBandClassObject(BandClassObjectFunction function);

} // namespace Toolbar

extern "C" {
ZORVOEXPLORERTOOLBAR_EXPORT Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid,
                                                                void** object);
ZORVOEXPLORERTOOLBAR_EXPORT Platform::HRESULT DllCanUnloadNow();
ZORVOEXPLORERTOOLBAR_EXPORT Platform::HRESULT DllRegisterServer();
ZORVOEXPLORERTOOLBAR_EXPORT Platform::HRESULT DllUnregisterServer();
}
