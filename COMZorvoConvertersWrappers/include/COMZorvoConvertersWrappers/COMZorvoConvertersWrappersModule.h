#pragma once
// The library as an in-process COM server.
//
// DllGetClassObject serves the class objects of the three classes; an
// object made that way holds no document (see the interfaces). The
// conversion framework makes its objects with the factory functions
// instead (COMZorvoConvertersWrappers.h). DllRegisterServer writes the
// keys of the three classes into the machine hive of the registry store
// (see VorskCOMHelper/VorskCOMClassRegistry.h): both ProgIDs, the class
// key with this module's absolute path, threading model "Free", the
// application id and the type library id; DllUnregisterServer removes
// them. Type libraries, proxies and surrogates do not exist here.
//
// Several servers export these names: call them through the module's own
// handle (dlopen and dlsym), as the class registry does.

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <Platform/ComInterfaces.h>

#include <span>

namespace COMZorvoConvertersWrappersNS {

// The three registered classes: PreConversion, PostConversion, DocumentInfo.
std::span<const VorskCOM::ClassRegistrationData> ModuleClassRegistrations() noexcept;

} // namespace COMZorvoConvertersWrappersNS

extern "C" {
Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object);
// S_OK when no object and no server lock is left.
Platform::HRESULT DllCanUnloadNow();
Platform::HRESULT DllRegisterServer();
Platform::HRESULT DllUnregisterServer();
}
