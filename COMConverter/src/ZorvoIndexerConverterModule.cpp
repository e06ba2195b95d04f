/*
 * Makes the converter class available through COM, both inside the process and through the
 * registry. One registration table feeds the registrar object, which acts while the library is
 * loaded, and the exported functions that register and unregister the class. Requests for a class
 * object pass through one GetClassObject, whether they come by the registrar or by
 * DllGetClassObject. Registration writes the class entries first and the application key after
 * them.
 */
#include <COMConverter/ZorvoIndexerConverterModule.h>

#include "CZorvoIndexerConverter.h"

#include <COMConverter/IZorvoIndexerConverter.h>

#include <VorskCOMHelper/VorskCOMObject.h>

#include <Platform/ComGuid.h>
#include <Platform/Registry.h>

namespace Tolvan {

namespace ModuleDetail {

// The registrar below takes the first row by reference, so the table has to be defined before it.
// The "Free" threading model puts objects in the multithreaded apartment, where calls can arrive
// on several threads at once.
const VorskCOM::ClassRegistrationData REGISTRATIONS[] = {
    {.clsid = &CLSID_ZorvoIndexerConverter,
     .progId = ZORVO_INDEXER_CONVERTER_PROGID,
     .versionIndependentProgId = ZORVO_INDEXER_CONVERTER_VERSION_INDEPENDENT_PROGID,
     .description = u"Kyto Converter Class",
     .threadingModel = u"Free",
     .appId = &APPID_ZorvoIndexerConverter,
     .programmable = true},
};

Platform::HRESULT GetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return VorskCOM::GetClassObjectOf<CZorvoIndexerConverter>(clsid, iid, object);
}

// The class of this library, for the process while it is loaded.
const VorskCOM::ClassRegistrar REGISTRAR(REGISTRATIONS[0], &GetClassObject);

// An address inside this library, for its path (never interposed).
[[gnu::visibility("hidden")]] void ModuleAnchor() {}

} // namespace ModuleDetail

std::span<const VorskCOM::ClassRegistrationData> ConverterHostClassRegistrations() noexcept
{
    return ModuleDetail::REGISTRATIONS;
}

} // namespace Tolvan

extern "C" {

Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return Tolvan::ModuleDetail::GetClassObject(clsid, iid, object);
}

Platform::HRESULT DllCanUnloadNow()
{
    return VorskCOM::ModuleCanUnload();
}

Platform::HRESULT DllRegisterServer()
{
    using namespace Tolvan;
    // The anchor's address leads to the path of the library that holds this code, whatever program
    // loaded it. A failure here returns before the application key is touched.
    const Platform::HRESULT registered = VorskCOM::RegisterClasses(
        VorskCOM::ModulePathOf(reinterpret_cast<const void*>(&ModuleDetail::ModuleAnchor)),
        ConverterHostClassRegistrations());
    if (Platform::FAILED(registered))
        return registered;
    // The application key of the surrogate: its own description and an
    // empty surrogate name.
    const std::u16string key = u"SOFTWARE\\Classes\\AppID\\" + Platform::GuidToString(APPID_ZorvoIndexerConverter);
    // The callers are COM clients that expect an HRESULT, so no exception may leave this function;
    // whatever is thrown becomes a registry write error.
    try {
        const int result = Platform::RegistryStore::Update(Platform::RegistryStore::MachineHivePath(),
                                                           [&](Platform::RegistryHive& hive) {
                                                               hive.SetValue(key, u"", Platform::RegistryValue::Text(
                                                                                           u"Kyto Converter Classes"));
                                                               hive.SetValue(key, u"DLLSurrogate",
                                                                             Platform::RegistryValue::Text(u""));
                                                               return true;
                                                           });
        // Zero from Update counts as success, and other values become the same error as an
        // exception.
        return result == 0 ? Platform::S_OK : Platform::REGDB_E_WRITEREGDB;
    } catch (...) {
        return Platform::REGDB_E_WRITEREGDB;
    }
}

Platform::HRESULT DllUnregisterServer()
{
    return VorskCOM::UnregisterClasses(Tolvan::ConverterHostClassRegistrations());
}

} // extern "C"
