#pragma once
// The library as an in-process COM server of one creatable class, the
// monitor object "KytoMonitor.Monitor.3.0" (KytoMonitorIds.h); the log-entry
// objects it hands to its sinks are made inside the server only.
//
// DllGetClassObject serves the monitor's class object (any other class id:
// CLASS_E_CLASSNOTAVAILABLE); DllCanUnloadNow answers S_OK once no monitor
// or log-entry object lives and no server lock is held. DllRegisterServer
// writes into the machine hive of the registry store
// (VorskCOMHelper/VorskCOMClassRegistry.h) under SOFTWARE\Classes:
// "KytoMonitor.Monitor.3.0" with "Kyto Monitor Class" and its CLSID;
// "CLSID\{id}" rewritten whole, with "Kyto Monitor Class", ProgID,
// Programmable, InprocServer32 (this module's absolute path, ThreadingModel
// "Both") and TypeLib (the library id). There is no version-independent
// ProgID and no type library to register. DllUnregisterServer removes the
// ProgID key and the class key, never "CLSID" itself.
//
// While the module is loaded its class is also known to the class registry
// of the process, so the monitor's errors name its ProgID even where no
// hive holds it. Several servers export these names: call them through the
// module's own handle (dlopen and dlsym), as the class registry does.
//
// The module's catalogue "KytoMonitorMsg-I" holds no message. Its pipes are
// opened on the process's pool "CreatePipePool" (two threads) of the
// instance protocol library, which every monitor object shares.

#include <KytoMonitor/KytoMonitorExport.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <Platform/ComInterfaces.h>

#include <span>

namespace KytoMonitor {

// The one registered class: the monitor object.
KYTOMONITOR_EXPORT std::span<const VorskCOM::ClassRegistrationData> ModuleClassRegistrations() noexcept;

} // namespace KytoMonitor

extern "C" {
KYTOMONITOR_EXPORT Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object);
KYTOMONITOR_EXPORT Platform::HRESULT DllCanUnloadNow();
KYTOMONITOR_EXPORT Platform::HRESULT DllRegisterServer();
KYTOMONITOR_EXPORT Platform::HRESULT DllUnregisterServer();
}
