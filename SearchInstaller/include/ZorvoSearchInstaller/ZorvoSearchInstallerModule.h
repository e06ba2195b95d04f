#pragma once
// The library as an in-process COM server of one creatable class, the
// installer object (ZorvoSearchInstallerIds.h), apartment-threaded.
//
// DllGetClassObject serves the installer's class object (any other class
// id: CLASS_E_CLASSNOTAVAILABLE); DllCanUnloadNow answers S_OK once no
// installer object lives and no server lock is held. DllRegisterServer
// writes into the machine hive of the registry store
// (VorskCOMHelper/VorskCOMClassRegistry.h) under SOFTWARE\Classes:
// "ZorvoSearchInstaller.ZorvoSearchInstallerObject.1" with the class's
// description and its CLSID; "ZorvoSearchInstaller.ZorvoSearchInstallerObject"
// with the description, CLSID and CurVer (the versioned name); and
// "CLSID\{id}" rewritten whole, with the description, ProgID,
// VersionIndependentProgID, Programmable, InprocServer32 (this module's
// absolute path, ThreadingModel "Apartment") and TypeLib (the library id;
// type libraries do not exist here, so none is registered).
// DllUnregisterServer removes the ProgID keys and the class key, never
// "CLSID" itself.
//
// While the module is loaded its class is also known to the class registry
// of the process. Several servers export these names: call them through the
// module's own handle (dlopen and dlsym), as the class registry does.

#include <ZorvoSearchInstaller/ZorvoSearchInstallerExport.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <Platform/ComInterfaces.h>

#include <cstdint>
#include <span>
#include <string>

namespace ZorvoSearchInstaller {

// The one registered class: the installer object.
ZORVOSEARCHINSTALLER_EXPORT std::span<const VorskCOM::ClassRegistrationData> ModuleClassRegistrations() noexcept;

// The module's string table: the project name (IDS_PROJNAME) and the
// descriptions of the object's failures. An empty text for an id it does
// not hold.
inline constexpr std::uint32_t IDS_PROJNAME = 100;
inline constexpr std::uint32_t IDS_PAGE_NOT_ALLOWED = 101;
inline constexpr std::uint32_t IDS_INSTALL_FAILED = 102;
inline constexpr std::uint32_t IDS_NO_UNINSTALL_COMMAND = 103;
inline constexpr std::uint32_t IDS_BAD_SETTINGS_ADDRESS = 104;
ZORVOSEARCHINSTALLER_EXPORT std::u16string LoadModuleString(std::uint32_t id);

} // namespace ZorvoSearchInstaller

extern "C" {
ZORVOSEARCHINSTALLER_EXPORT Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid,
                                                                void** object);
ZORVOSEARCHINSTALLER_EXPORT Platform::HRESULT DllCanUnloadNow();
ZORVOSEARCHINSTALLER_EXPORT Platform::HRESULT DllRegisterServer();
ZORVOSEARCHINSTALLER_EXPORT Platform::HRESULT DllUnregisterServer();
}
