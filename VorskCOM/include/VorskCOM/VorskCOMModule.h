#pragma once
// The library as an in-process COM server: its entry points and the
// registration data of its classes.
//
// DllGetClassObject serves the class objects of the classes made by class
// id (VorskMessages, VorskBinaryData, VorskFileSystem); every other class
// id, the registered ones included, answers CLASS_E_CLASSNOTAVAILABLE. The
// other objects come from the factory functions CreateBinaryStream,
// CreateProgressCall, CreateBinaryData, CreateCOMMutex and
// CreateIFilterWrapper (declared with their classes). DllRegisterServer writes the keys of all seven
// registered classes into the machine hive of the registry store (see
// VorskCOMHelper/VorskCOMClassRegistry.h); DllUnregisterServer removes them.

#include <VorskCOM/VorskCOMExport.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <Platform/ComInterfaces.h>

#include <span>

namespace VorskCOM {

// The seven registered classes, in the order of the class table.
VORSKCOM_EXPORT std::span<const ClassRegistrationData> ModuleClassRegistrations() noexcept;

} // namespace VorskCOM

extern "C" {
VORSKCOM_EXPORT Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object);
VORSKCOM_EXPORT Platform::HRESULT DllCanUnloadNow();
VORSKCOM_EXPORT Platform::HRESULT DllRegisterServer();
VORSKCOM_EXPORT Platform::HRESULT DllUnregisterServer();
}
