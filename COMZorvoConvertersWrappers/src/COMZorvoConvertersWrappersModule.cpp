/*
 * Makes this library a COM in-process server for the two conversion classes and the
 * document-information class. One static table holds their registration data, and registering and
 * unregistering both read it through the same span, so they cover the same classes. Creation goes
 * another way: DllGetClassObject works from a list of C++ types and does not look at the table.
 */
#include <COMZorvoConvertersWrappers/COMZorvoConvertersWrappersModule.h>

#include "CConversionData.h"
#include "CDocumentInfo.h"

#include <VorskCOMHelper/VorskCOMObject.h>

namespace COMZorvoConvertersWrappersNS {

namespace ModuleDetail {

// Each class: both ProgIDs, the class key with the application and type
// library ids, threading model "Free". The document-information class's
// versioned ProgID keeps the description it has always been registered
// with.
const VorskCOM::ClassRegistrationData REGISTRATIONS[] = {
    {.clsid = &PreConversion::uuid,
     .progId = u"KytoCustomConverter.PreConversion.1.10",
     .versionIndependentProgId = u"KytoCustomConverter.PreConversion",
     .description = u"Kyto PreConversion Class",
     .threadingModel = u"Free",
     .appId = &APPID_COMZorvoConvertersWrappers,
     .programmable = true,
     .typeLibId = &LIBID_COMZorvoConvertersWrappers},
    {.clsid = &PostConversion::uuid,
     .progId = u"KytoCustomConverter.PostConversion.1.10",
     .versionIndependentProgId = u"KytoCustomConverter.PostConversion",
     .description = u"Kyto PostConversion Class",
     .threadingModel = u"Free",
     .appId = &APPID_COMZorvoConvertersWrappers,
     .programmable = true,
     .typeLibId = &LIBID_COMZorvoConvertersWrappers},
    {.clsid = &DocumentInfo::uuid,
     .progId = u"KytoCustomConverter.DocumentInfo.1.10",
     .versionIndependentProgId = u"KytoCustomConverter.DocumentInfo",
     .description = u"Kyto DocumentInfo Class",
     .threadingModel = u"Free",
     .appId = &APPID_COMZorvoConvertersWrappers,
     .programmable = true,
     .typeLibId = &LIBID_COMZorvoConvertersWrappers,
     .progIdDescription = u"Kyto ocumentInfo Class"},
};

// An address inside this library, for its path (never interposed).
[[gnu::visibility("hidden")]] void ModuleAnchor() {}

} // namespace ModuleDetail

std::span<const VorskCOM::ClassRegistrationData> ModuleClassRegistrations() noexcept
{
    // The span points into a static array, so it needs no owner and stays valid while the library
    // is loaded. Its length follows the array, so a new entry reaches both callers unaided.
    return ModuleDetail::REGISTRATIONS;
}

} // namespace COMZorvoConvertersWrappersNS

extern "C" {

Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    using namespace COMZorvoConvertersWrappersNS;
    // A class has to be in this type list as well as in REGISTRATIONS: with the table entry alone
    // it would be registered, yet COM could not create it.
    return VorskCOM::GetClassObjectOf<CPreConversion, CPostConversion, CDocumentInfo>(clsid, iid, object);
}

Platform::HRESULT DllCanUnloadNow()
{
    return VorskCOM::ModuleCanUnload();
}

Platform::HRESULT DllRegisterServer()
{
    using namespace COMZorvoConvertersWrappersNS;
    // The path is worked out from an address at the time of the call, so the registration names
    // the file this library was loaded from.
    return VorskCOM::RegisterClasses(
        VorskCOM::ModulePathOf(reinterpret_cast<const void*>(&ModuleDetail::ModuleAnchor)),
        ModuleClassRegistrations());
}

Platform::HRESULT DllUnregisterServer()
{
    return VorskCOM::UnregisterClasses(COMZorvoConvertersWrappersNS::ModuleClassRegistrations());
}

} // extern "C"
