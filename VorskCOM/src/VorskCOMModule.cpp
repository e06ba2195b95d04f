#include <VorskCOM/VorskCOMModule.h>

#include <VorskCOM/VorskCOMBinaryData.h>
#include <VorskCOM/VorskCOMFileSystem.h>
#include <VorskCOM/VorskCOMIds.h>
#include <VorskCOM/VorskCOMMessages.h>

#include <VorskCOMHelper/VorskCOMObject.h>

namespace VorskCOM {

namespace ModuleDetail {

const ClassRegistrationData REGISTRATIONS[] = {
    {&VorskBinaryStream::uuid, u"VorskCOM.VorskBinaryStream.1", u"VorskCOM.VorskBinaryStream",
     u"VorskBinaryStream Class", u"Free"},
    {&VorskLogCallInterface::uuid, u"VorskCOM.VorskLogCall.1", u"VorskCOM.VorskLogCall", u"VorskLogCall Class",
     u"Free"},
    {&VorskProgressCall::uuid, u"VorskCOM.VorskProgressCall.1", u"VorskCOM.VorskProgressCall",
     u"VorskProgressCall Class", u"Free"},
    {&VorskMessages::uuid, u"VorskCOM.VorskMessages.1.00", u"VorskCOM.VorskMessages", u"VorskMessages Class",
     u"Free"},
    {&VorskFileSystem::uuid, u"VorskCOM.VorskFileSystem.1.70", u"VorskCOM.VorskFileSystem",
     u"VorskFileSystem Class", u"Both"},
    {&VorskBinaryData::uuid, u"VorskCOM.VorskBinaryData.1.70", u"VorskCOM.VorskBinaryData",
     u"VorskBinaryData Class", u"Free"},
    // The mutex has class keys only: no ProgID keys of its own.
    {&VorskMutex::uuid, u"VorskCOM.VorskMutex.1.70", u"VorskCOM.VorskMutex", u"VorskMutex Class", u"Free",
     false},
};

// An address inside this library, for its path (never interposed).
[[gnu::visibility("hidden")]] void ModuleAnchor() {}

} // namespace ModuleDetail

std::span<const ClassRegistrationData> ModuleClassRegistrations() noexcept
{
    return ModuleDetail::REGISTRATIONS;
}

} // namespace VorskCOM

extern "C" {

Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    // The three classes made by class id; the other registered classes are
    // made by code only.
    return VorskCOM::GetClassObjectOf<VorskCOM::VorskCOMMessages, VorskCOM::VorskCOMBinaryData,
                                      VorskCOM::VorskCOMFileSystem>(clsid, iid, object);
}

Platform::HRESULT DllCanUnloadNow()
{
    return VorskCOM::ModuleCanUnload();
}

Platform::HRESULT DllRegisterServer()
{
    return VorskCOM::RegisterClasses(
        VorskCOM::ModulePathOf(reinterpret_cast<const void*>(&VorskCOM::ModuleDetail::ModuleAnchor)),
        VorskCOM::ModuleClassRegistrations());
}

Platform::HRESULT DllUnregisterServer()
{
    return VorskCOM::UnregisterClasses(VorskCOM::ModuleClassRegistrations());
}

} // extern "C"
