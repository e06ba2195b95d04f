// A COM server built as its own shared object, as the system's servers
// are: one connectable dispatch class, its class object, registration and
// the module's entry points.

#include "TestServerInterfaces.h"

#include <VorskCOMHelper/VorskCOMClassRegistry.h>
#include <VorskCOMHelper/VorskConnectionPoints.h>

#include <string>

namespace TestServer {

// Wraps the class id in a type with a static uuid, the same shape the interfaces have, so it can
// be a template argument.
struct TestThingClass {
    static constexpr Platform::GUID uuid = CLSID_TestThing;
};

class TestThing : public VorskCOM::ConnectableDispatchObject<TestThing, TestThingClass, ITestThing, ITestThingEvents> {
public:
    // The table is built on the first call and then shared by every instance; C++ makes that
    // initialisation thread-safe.
    static const VorskCOM::DispatchTable& Table()
    {
        // Reading and writing Name share id 2, as one property. Flag states its type because a
        // plain 16-bit integer does not reveal that it is a boolean.
        static const VorskCOM::DispatchTable table{
            VorskCOM::DispatchMethod<&ITestThing::Add>(u"Add", 1),
            VorskCOM::DispatchGet<&ITestThing::get_Name>(u"Name", 2),
            VorskCOM::DispatchPut<&ITestThing::put_Name>(u"Name", 2),
            VorskCOM::DispatchMethod<&ITestThing::Fail>(u"Fail", 3),
            VorskCOM::DispatchMethod<&ITestThing::Fire>(u"Fire", 4),
            VorskCOM::DispatchGet<&ITestThing::get_Flag>(u"Flag", 5).Returns(Platform::VT_BOOL),
        };
        return table;
    }

    Platform::HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) override
    {
        // The body runs inside Guard, which supplies the method's HRESULT; the pointer check comes
        // first so that a null `sum` is never written through.
        return Guard([&] {
            VorskCOM::CheckPointer(sum);
            *sum = a + b;
            return Platform::S_OK;
        });
    }
    Platform::HRESULT get_Name(Platform::BSTR* name) override
    {
        // SysAllocStringLen copies by length, so embedded zeros survive, and the caller must free
        // the result with SysFreeString.
        return Guard([&] {
            VorskCOM::CheckPointer(name);
            *name = Platform::SysAllocStringLen(m_Name.data(), static_cast<std::uint32_t>(m_Name.size()));
            return Platform::S_OK;
        });
    }
    Platform::HRESULT put_Name(Platform::BSTR name) override
    {
        return Guard([&] {
            // A null BSTR counts as an empty string: SysStringLen gives 0 for it, and the u""
            // keeps a null pointer out of assign.
            m_Name.assign(name != nullptr ? name : u"", Platform::SysStringLen(name));
            return Platform::S_OK;
        });
    }
    Platform::HRESULT Fail(Platform::BSTR text) override
    {
        return Guard([&] {
            // The caller is meant to see E_ACCESSDENIED, so ReportError has to leave the body; the
            // S_OK below only completes the lambda.
            ReportError(text != nullptr ? text : u"", Platform::E_ACCESSDENIED, 0, true);
            return Platform::S_OK;
        });
    }
    Platform::HRESULT Fire(std::int32_t value, std::int32_t* called) override
    {
        // Outside the object lock: sinks may call back.
        return UnlockedGuard([&] {
            VorskCOM::CheckPointer(called);
            // A VT_I4 value owns no memory, so the argument needs no VariantClear afterwards.
            Platform::VARIANT argument;
            Platform::VariantInit(&argument);
            argument.vt = Platform::VT_I4;
            argument.lVal = value;
            *called = static_cast<std::int32_t>(EventPoint().Fire(DISPID_ON_VALUE, &argument, 1));
            return Platform::S_OK;
        });
    }
    Platform::HRESULT get_Flag(std::int16_t* flag) override
    {
        return Guard([&] {
            // VARIANT_TRUE is -1, not 1, so callers should compare with VARIANT_FALSE or use the
            // constant.
            VorskCOM::CheckPointer(flag);
            *flag = Platform::VARIANT_TRUE;
            return Platform::S_OK;
        });
    }

private:
    // Touched only inside Guard, never from the UnlockedGuard body in Fire, which runs without the
    // object lock.
    std::u16string m_Name;
};

// Registering and unregistering both use this one record, so the same ids and names are removed as
// were added.
const VorskCOM::ClassRegistrationData TEST_THING_REGISTRATION = {&CLSID_TestThing, u"VorskTest.Thing.1",
                                                                  u"VorskTest.Thing", u"TestThing Class", u"Free"};

// An address inside this module, for its path (never interposed).
[[gnu::visibility("hidden")]] void TestServerAnchor() {}

} // namespace TestServer

// C linkage keeps the names unmangled and default visibility exports them, so a loader can find
// the entry points by name.
#define TEST_SERVER_EXPORT extern "C" __attribute__((visibility("default")))

TEST_SERVER_EXPORT Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return VorskCOM::GetClassObjectOf<TestServer::TestThing>(clsid, iid, object);
}

TEST_SERVER_EXPORT Platform::HRESULT DllCanUnloadNow()
{
    return VorskCOM::ModuleCanUnload();
}

// The module's path is derived from an address within it, so the registration follows wherever the
// shared object was loaded from.
TEST_SERVER_EXPORT Platform::HRESULT DllRegisterServer()
{
    return VorskCOM::RegisterClasses(VorskCOM::ModulePathOf(reinterpret_cast<const void*>(&TestServer::TestServerAnchor)),
                                     {&TestServer::TEST_THING_REGISTRATION, 1});
}

TEST_SERVER_EXPORT Platform::HRESULT DllUnregisterServer()
{
    return VorskCOM::UnregisterClasses({&TestServer::TEST_THING_REGISTRATION, 1});
}

#undef TEST_SERVER_EXPORT
