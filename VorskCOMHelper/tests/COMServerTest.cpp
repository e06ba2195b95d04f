// Registers the test server module in a private registry folder, creates
// its class by ProgID through the class registry (which loads the module
// with dlopen), and drives it late-bound and through its events.

#include "COMTestSupport.h"
#include "TestServerInterfaces.h"

#include <VorskCOMHelper/VorskCOMClassRegistry.h>
#include <VorskCOMHelper/VorskDispatchDriver.h>

#include <Platform/ComConnectionPoints.h>
#include <Platform/ComMemory.h>
#include <Platform/Registry.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace Platform;

// The registry folder of these tests, private to the process.
class RegistryFolderEnvironment {
public:
    RegistryFolderEnvironment()
    {
        char name[] = "/tmp/kyto-com-registry-XXXXXX";
        m_Path = mkdtemp(name);
        setenv("KYTO_REGISTRY_DIR", m_Path.c_str(), 1);
    }
    ~RegistryFolderEnvironment()
    {
        unsetenv("KYTO_REGISTRY_DIR");
        std::system(("rm -rf '" + m_Path + "'").c_str());
    }
    std::string Hive() const { return m_Path + "/HKEY_LOCAL_MACHINE.reg"; }

private:
    std::string m_Path;
};

using EntryPoint = HRESULT (*)();

// Calls an entry point of the test server through a handle of its own.
HRESULT CallServer(const char* name)
{
    void* handle = dlopen(VORSK_COM_TEST_SERVER, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return E_FAIL;
    auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, name));
    const HRESULT result = entry != nullptr ? entry() : E_FAIL;
    dlclose(handle);
    return result;
}

// An event sink counting OnValue calls.
struct ValueSink : VorskCOM::Testing::FakeDispatch {
    std::atomic<int> calls{0};
    std::atomic<int> last{0};
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                   std::uint32_t*) override
    {
        if (id != TestServer::DISPID_ON_VALUE || flags != DISPATCH_METHOD || parameters->cArgs != 1)
            return DISP_E_MEMBERNOTFOUND;
        ++calls;
        last = parameters->rgvarg[0].lVal;
        return S_OK;
    }
};

class COMServerModule : public testing::Test {
protected:
    RegistryFolderEnvironment m_Registry;
};

TEST_F(COMServerModule, RegisteredCreatedByProgIdAndDrivenLateBound)
{
    ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
    RegistryHive hive;
    bool trusted = false;
    ASSERT_EQ(RegistryStore::Read(m_Registry.Hive(), hive, &trusted), 0);
    EXPECT_TRUE(trusted);
    RegistryValue value;
    std::u16string text;
    ASSERT_TRUE(hive.GetValue(u"SOFTWARE\\Classes\\VorskTest.Thing\\CurVer", u"", value));
    value.AsText(text);
    EXPECT_EQ(text, u"VorskTest.Thing.1");
    const std::u16string clsidKey = u"SOFTWARE\\Classes\\CLSID\\" + GuidToString(TestServer::CLSID_TestThing);
    ASSERT_TRUE(hive.GetValue(clsidKey + u"\\InprocServer32", u"ThreadingModel", value));
    value.AsText(text);
    EXPECT_EQ(text, u"Free");

    CLSID clsid = {};
    ASSERT_EQ(VorskCOM::CLSIDFromProgID(u"vorsktest.THING", &clsid), S_OK); // CurVer, any case
    EXPECT_TRUE(clsid == TestServer::CLSID_TestThing);
    EXPECT_EQ(VorskCOM::CLSIDFromProgID(u"VorskTest.Nothing", &clsid), CO_E_CLASSSTRING);

    IDispatch* created = nullptr;
    ASSERT_EQ(VorskCOM::CoCreateInstance(clsid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER, IID_IDispatch,
                                         reinterpret_cast<void**>(&created)),
              S_OK);
    Vorsk::SmartPtr<IDispatch> thing(created, false);
    char16_t* progId = nullptr;
    ASSERT_EQ(VorskCOM::ProgIDFromCLSID(clsid, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"VorskTest.Thing.1");
    CoTaskMemFree(progId);

    {
        VorskCOM::DispatchDriver driver(thing);
        // Coercion: texts and doubles become the method's longs.
        VARIANT a;
        VariantInit(&a);
        a.vt = VT_BSTR;
        a.bstrVal = SysAllocString(u"40");
        driver.PushByVal(a);
        driver.PushByVal(Vorsk::Variant(2.0));
        driver.Invoke(u"add");
        EXPECT_EQ(driver.RetVal().AsLong(), 42);

        driver.PushByVal(Vorsk::Variant(u"Pebble"));
        driver.PutProperty(u"NAME");
        driver.GetProperty(u"Name");
        EXPECT_EQ(driver.RetVal().AsWString(), u"Pebble");
        driver.GetProperty(u"Flag");
        EXPECT_EQ(driver.RetVal().GetType(), Vorsk::DataType::BOOL);

        driver.PushByVal(Vorsk::Variant(u"no rights for the pebble"));
        try {
            driver.Invoke(u"Fail");
            FAIL();
        } catch (const VorskCOM::DispatchDriver::Exception& e) {
            EXPECT_EQ(e.Error(), DISP_E_EXCEPTION);
            EXPECT_EQ(e.What(), u"The called object raised an exception. - VorskTest.Thing.1 - no rights for the pebble");
        }
    }

    // Events to two advised sinks.
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(thing->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    IConnectionPoint* point = nullptr;
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(container->FindConnectionPoint(TestServer::ITestThingEvents::uuid, &point), S_OK);
    container->Release();
    ValueSink first, second;
    std::uint32_t firstCookie = 0, secondCookie = 0;
    ASSERT_EQ(point->Advise(&first, &firstCookie), S_OK);
    ASSERT_EQ(point->Advise(&second, &secondCookie), S_OK);
    EXPECT_NE(firstCookie, secondCookie);
    IEnumConnections* connections = nullptr;
    ASSERT_EQ(point->EnumConnections(&connections), S_OK);
    CONNECTDATA data[3];
    std::uint32_t fetched = 0;
    EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    for (std::uint32_t i = 0; i < fetched; ++i)
        data[i].pUnk->Release();
    connections->Release();
    {
        VorskCOM::DispatchDriver driver(thing);
        driver.PushByVal(Vorsk::Variant(7));
        driver.Invoke(u"Fire");
        EXPECT_EQ(driver.RetVal().AsLong(), 2);
    }
    EXPECT_EQ(first.calls.load(), 1);
    EXPECT_EQ(second.last.load(), 7);
    EXPECT_EQ(point->Unadvise(firstCookie), S_OK);
    EXPECT_EQ(point->Unadvise(firstCookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(secondCookie), S_OK);
    EXPECT_EQ(first.references.load(), 1u);
    point->Release();

    EXPECT_EQ(CallServer("DllCanUnloadNow"), S_FALSE);
    thing.Reset();
    EXPECT_EQ(CallServer("DllCanUnloadNow"), S_OK);
    VorskCOM::CoFreeUnusedLibraries();

    ASSERT_EQ(CallServer("DllUnregisterServer"), S_OK);
    EXPECT_EQ(VorskCOM::CLSIDFromProgID(u"VorskTest.Thing", &clsid), CO_E_CLASSSTRING);
}

TEST_F(COMServerModule, ConcurrentCreationAndCalls)
{
    ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
    CLSID clsid = {};
    ASSERT_EQ(VorskCOM::CLSIDFromProgID(u"VorskTest.Thing.1", &clsid), S_OK);
    IDispatch* shared = nullptr;
    ASSERT_EQ(VorskCOM::CoCreateInstance(clsid, nullptr, VorskCOM::CLSCTX_ALL, IID_IDispatch,
                                         reinterpret_cast<void**>(&shared)),
              S_OK);
    Vorsk::SmartPtr<IDispatch> thing(shared, false);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            try {
                for (int i = 0; i < 50; ++i) {
                    IDispatch* own = nullptr;
                    if (FAILED(VorskCOM::CoCreateInstance(clsid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER, IID_IDispatch,
                                                          reinterpret_cast<void**>(&own))))
                        ++failures;
                    else
                        own->Release();
                    VorskCOM::DispatchDriver driver{thing};
                    driver.PushByVal(Vorsk::Variant(i));
                    driver.PushByVal(Vorsk::Variant(t));
                    driver.Invoke(u"Add");
                    if (driver.RetVal().AsLong() != i + t)
                        ++failures;
                    driver.PushByVal(Vorsk::Variant(u"name"));
                    driver.PutProperty(u"Name");
                    driver.GetProperty(u"Name");
                }
            } catch (...) {
                ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(COMServerModule, UntrustedRegistrationsAreNotLoaded)
{
    const CLSID fake = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};
    auto registerModule = [&](const std::string& module) {
        return RegistryStore::Update(m_Registry.Hive(), [&](RegistryHive& hive) {
            hive.SetValue(u"SOFTWARE\\Classes\\CLSID\\" + GuidToString(fake) + u"\\InprocServer32", u"",
                          RegistryValue::Text(std::u16string(module.begin(), module.end())));
            return true;
        });
    };
    IUnknown* object = nullptr;
    ASSERT_EQ(registerModule("relative/libX.so"), 0);
    EXPECT_EQ(VorskCOM::CoCreateInstance(fake, nullptr, VorskCOM::CLSCTX_ALL, IID_IUnknown,
                                         reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    // A module file that others may write.
    const std::string open = std::string(std::getenv("KYTO_REGISTRY_DIR")) + "/open.so";
    std::system(("cp " VORSK_COM_TEST_SERVER " '" + open + "' && chmod 0666 '" + open + "'").c_str());
    ASSERT_EQ(registerModule(open), 0);
    EXPECT_EQ(VorskCOM::CoCreateInstance(fake, nullptr, VorskCOM::CLSCTX_ALL, IID_IUnknown,
                                         reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    // A trusted module, but a hive others may write.
    chmod(open.c_str(), 0755);
    chmod(m_Registry.Hive().c_str(), 0666);
    EXPECT_EQ(VorskCOM::CoCreateInstance(fake, nullptr, VorskCOM::CLSCTX_ALL, IID_IUnknown,
                                         reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    chmod(m_Registry.Hive().c_str(), 0644);
    // Trusted: loaded, but the module does not serve this class.
    EXPECT_EQ(VorskCOM::CoCreateInstance(fake, nullptr, VorskCOM::CLSCTX_ALL, IID_IUnknown,
                                         reinterpret_cast<void**>(&object)),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(VorskCOM::CoCreateInstance(fake, nullptr, VorskCOM::CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                         reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    VorskCOM::CoFreeUnusedLibraries();
}

} // namespace
