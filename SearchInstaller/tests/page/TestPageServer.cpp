// A page for the installer object's scripted tests, as a COM server of its
// own ("ZorvoSearchInstallerTest.Page"): a script hands it the installer
// object and a domain, and it sites the object as a browser would, in a
// site whose browser shows a document of that domain (support/FakePage.h).
//
//   Host(object, domain)  sites the object in a page of `domain`
//   Leave(object)         takes its site away
//   Safety(object)        what the object answers when the host asks it to
//                         be safe for untrusted callers and data (its
//                         SetInterfaceSafetyOptions result)

#include "support/FakePage.h"

#include <VorskCOMHelper/VorskCOMClassRegistry.h>
#include <VorskCOMHelper/VorskDispatchObject.h>

#include <Platform/ComObjectSite.h>

#include <cstdint>
#include <string>

namespace TestPage {

// {4D63EA20-FF4E-4FEE-BA45-5463BBB15D4B}
inline constexpr Platform::IID IID_ITestPage = {0x4D63EA20, 0xFF4E, 0x4FEE,
                                                {0xBA, 0x45, 0x54, 0x63, 0xBB, 0xB1, 0x5D, 0x4B}};
// {A1B493DC-5640-45CA-B74B-B305A2213A40}
inline constexpr Platform::CLSID CLSID_TestPage = {0xA1B493DC, 0x5640, 0x45CA,
                                                   {0xB7, 0x4B, 0xB3, 0x05, 0xA2, 0x21, 0x3A, 0x40}};

struct ITestPage : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ITestPage;
    virtual Platform::HRESULT Host(Platform::IDispatch* object, Platform::BSTR domain) = 0;
    virtual Platform::HRESULT Leave(Platform::IDispatch* object) = 0;
    virtual Platform::HRESULT Safety(Platform::IDispatch* object, std::int32_t* result) = 0;

protected:
    ~ITestPage() = default;
};

struct TestPageClass {
    static constexpr Platform::GUID uuid = CLSID_TestPage;
};

class TestPageObject : public VorskCOM::DispatchObject<TestPageObject, TestPageClass, ITestPage> {
public:
    static const VorskCOM::DispatchTable& Table()
    {
        static const VorskCOM::DispatchTable table{
            VorskCOM::DispatchMethod<&ITestPage::Host>(u"Host", 1),
            VorskCOM::DispatchMethod<&ITestPage::Leave>(u"Leave", 2),
            VorskCOM::DispatchMethod<&ITestPage::Safety>(u"Safety", 3),
        };
        return table;
    }

    Platform::HRESULT Host(Platform::IDispatch* object, Platform::BSTR domain) override
    {
        return Guard([&] {
            Platform::IUnknown* site = ZorvoSearchInstaller::Testing::MakePageSite(
                std::u16string(domain != nullptr ? domain : u"", Platform::SysStringLen(domain)));
            const Platform::HRESULT result = SiteOf(object, site);
            site->Release();
            return result;
        });
    }
    Platform::HRESULT Leave(Platform::IDispatch* object) override
    {
        return Guard([&] { return SiteOf(object, nullptr); });
    }
    Platform::HRESULT Safety(Platform::IDispatch* object, std::int32_t* result) override
    {
        return Guard([&] {
            VorskCOM::CheckPointer(object);
            VorskCOM::CheckPointer(result);
            Platform::IObjectSafety* safety = nullptr;
            const Platform::HRESULT found = object->QueryInterface(Platform::IID_IObjectSafety,
                                                                   reinterpret_cast<void**>(&safety));
            if (Platform::FAILED(found))
                return found;
            *result = safety->SetInterfaceSafetyOptions(
                Platform::IID_IDispatch,
                Platform::INTERFACESAFE_FOR_UNTRUSTED_CALLER | Platform::INTERFACESAFE_FOR_UNTRUSTED_DATA,
                Platform::INTERFACESAFE_FOR_UNTRUSTED_CALLER | Platform::INTERFACESAFE_FOR_UNTRUSTED_DATA);
            safety->Release();
            return Platform::S_OK;
        });
    }

private:
    static Platform::HRESULT SiteOf(Platform::IDispatch* object, Platform::IUnknown* site)
    {
        VorskCOM::CheckPointer(object);
        Platform::IObjectWithSite* sited = nullptr;
        const Platform::HRESULT found = object->QueryInterface(Platform::IID_IObjectWithSite,
                                                               reinterpret_cast<void**>(&sited));
        if (Platform::FAILED(found))
            return found;
        const Platform::HRESULT result = sited->SetSite(site);
        sited->Release();
        return result;
    }
};

const VorskCOM::ClassRegistrationData TEST_PAGE_REGISTRATION = {&CLSID_TestPage, u"ZorvoSearchInstallerTest.Page.1",
                                                                 u"ZorvoSearchInstallerTest.Page",
                                                                 u"Test page Class", u"Apartment"};

// An address inside this module, for its path (never interposed).
[[gnu::visibility("hidden")]] void TestPageAnchor() {}

} // namespace TestPage

#define TEST_PAGE_EXPORT extern "C" __attribute__((visibility("default")))

TEST_PAGE_EXPORT Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return VorskCOM::GetClassObjectOf<TestPage::TestPageObject>(clsid, iid, object);
}

TEST_PAGE_EXPORT Platform::HRESULT DllCanUnloadNow()
{
    return VorskCOM::ModuleCanUnload();
}

TEST_PAGE_EXPORT Platform::HRESULT DllRegisterServer()
{
    return VorskCOM::RegisterClasses(VorskCOM::ModulePathOf(reinterpret_cast<const void*>(&TestPage::TestPageAnchor)),
                                     {&TestPage::TEST_PAGE_REGISTRATION, 1});
}

TEST_PAGE_EXPORT Platform::HRESULT DllUnregisterServer()
{
    return VorskCOM::UnregisterClasses({&TestPage::TEST_PAGE_REGISTRATION, 1});
}

#undef TEST_PAGE_EXPORT
