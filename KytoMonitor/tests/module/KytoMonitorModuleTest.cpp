// The monitor server as COM clients meet it, from a program that does not
// link it: registered into a private machine hive (twice, then removed), the
// monitor created by its ProgID (the class registry loads the module by the
// path the hive names) and driven by name through IDispatch, unloaded once
// its objects are gone and loaded again.

#include <KytoMonitor/KytoMonitorIds.h>
#include <KytoMonitor/KytoMonitorInterfaces.h>

#include "FakeInstance.h"
#include "FakeMonitorRecords.h"

#include <VorskCOMHelper/VorskCOMClassRegistry.h>
#include <VorskCOMHelper/VorskDispatchDriver.h>

#include <VorskBase/VorskMessages.h>

#include <Platform/ComConnectionPoints.h>
#include <Platform/ComMemory.h>
#include <Platform/ComString.h>
#include <Platform/MessageWindow.h>
#include <Platform/Registry.h>
#include <Platform/Utf8.h>

#include "VorskServerModuleTest.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

using namespace Platform;

// Ties the shared server-module fixture to the monitor's module, whose path the build supplies as
// KYTO_MONITOR_MODULE. The hive, child-process and loaded-module helpers used below come from the
// base.
class MonitorServer : public Vorsk::Testing::ServerModuleTest {
protected:
    MonitorServer() : ServerModuleTest(KYTO_MONITOR_MODULE) {}
};

const std::u16string CLASSES = u"SOFTWARE\\Classes\\";

TEST_F(MonitorServer, RegistrationWritesTheMonitorsKeysOnceAndUnregistrationKeepsClsid)
{
    ASSERT_EQ(CallModuleInChild("DllRegisterServer"), S_OK);
    // The whole hive is kept as text, so a second registration that added, dropped or altered even
    // one value would break the equality below.
    const std::string once = HiveText();
    // Registering again leaves one set of keys.
    ASSERT_EQ(CallModuleInChild("DllRegisterServer"), S_OK);
    EXPECT_EQ(HiveText(), once);

    const RegistryHive hive = Hive();
    const std::u16string clsid = GuidToString(KytoMonitor::Monitor::uuid);
    EXPECT_EQ(Text(hive, CLASSES + u"KytoMonitor.Monitor.3.0"), u"Kyto Monitor Class");
    EXPECT_EQ(Text(hive, CLASSES + u"KytoMonitor.Monitor.3.0\\CLSID"), clsid);
    EXPECT_FALSE(hive.KeyExists(CLASSES + u"KytoMonitor.Monitor"));
    // The exact list is compared, not just the presence of keys, so a stray extra key fails too.
    // The order of the names counts as well.
    EXPECT_EQ(hive.SubKeys(u"SOFTWARE\\Classes"), (std::vector<std::u16string>{u"CLSID", u"KytoMonitor.Monitor.3.0"}));
    EXPECT_EQ(hive.SubKeys(CLASSES + u"CLSID"), (std::vector<std::u16string>{clsid}));

    const std::u16string key = CLASSES + u"CLSID\\" + clsid;
    EXPECT_EQ(Text(hive, key), u"Kyto Monitor Class");
    EXPECT_EQ(Text(hive, key + u"\\ProgID"), u"KytoMonitor.Monitor.3.0");
    EXPECT_FALSE(hive.KeyExists(key + u"\\VersionIndependentProgID"));
    EXPECT_TRUE(hive.KeyExists(key + u"\\Programmable"));
    EXPECT_EQ(Text(hive, key + u"\\TypeLib"), GuidToString(KytoMonitor::LIBID_KytoMonitor));
    char resolved[PATH_MAX];
    // The registered path is compared in resolved form, since the build's path may hold links or
    // relative parts that realpath removes.
    ASSERT_NE(realpath(KYTO_MONITOR_MODULE, resolved), nullptr);
    EXPECT_EQ(Text(hive, key + u"\\InprocServer32"), WidenUtf8(resolved));
    EXPECT_EQ(Text(hive, key + u"\\InprocServer32", u"ThreadingModel"), u"Both");
    // The log-entry objects are nobody's to create.
    EXPECT_FALSE(hive.KeyExists(CLASSES + u"CLSID\\" + GuidToString(KytoMonitor::LogEntry::uuid)));

    ASSERT_EQ(CallModuleInChild("DllUnregisterServer"), S_OK);
    // The hive is opened again after unregistration. The monitor's own keys must be gone, while
    // the CLSID parent stays because other servers register under it too.
    const RegistryHive after = Hive();
    EXPECT_FALSE(after.KeyExists(CLASSES + u"KytoMonitor.Monitor.3.0"));
    EXPECT_FALSE(after.KeyExists(key));
    EXPECT_TRUE(after.KeyExists(CLASSES + u"CLSID"));
    CLSID found{};
    EXPECT_EQ(VorskCOM::CLSIDFromProgID(u"KytoMonitor.Monitor.3.0", &found), CO_E_CLASSSTRING);
}

TEST_F(MonitorServer, OnlyTheMonitorHasAClassObject)
{
    EXPECT_EQ(CallModuleInChild("DllGetClassObject", NarrowToUtf8(GuidToString(KytoMonitor::Monitor::uuid)).c_str()),
              S_OK);
    // LogEntry has a class id of its own, yet asking for its class object must fail: entries reach
    // clients only from a monitor. The interface id below is refused in the same way.
    EXPECT_EQ(CallModuleInChild("DllGetClassObject", NarrowToUtf8(GuidToString(KytoMonitor::LogEntry::uuid)).c_str()),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(CallModuleInChild("DllGetClassObject", NarrowToUtf8(GuidToString(KytoMonitor::IID_IMonitor)).c_str()),
              CLASS_E_CLASSNOTAVAILABLE);
}

// Keeps the first entry object it is handed.
struct KeepingSink : KytoMonitor::IMonitorEvents {
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == KytoMonitor::IID_IMonitorEvents) {
            *object = static_cast<KytoMonitor::IMonitorEvents*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants because the sink lives on the test's stack and its scope, not its
    // references, ends it. This is also why QueryInterface needs no AddRef. The sink must
    // therefore outlive the monitor that it is advised on.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    HRESULT EntryAdded(KytoMonitor::ILogEntry* entry) override
    {
        if (kept == nullptr) {
            kept = entry;
            // The entry pointer is only lent for the duration of the call, so keeping it needs a
            // reference. The test gives that one back with its final Release; later entries are
            // ignored and take none.
            kept->AddRef();
        }
        return S_OK;
    }
    HRESULT EntryClosed(KytoMonitor::ILogEntry*) override { return S_OK; }
    HRESULT EntryCancelled(KytoMonitor::ILogEntry*) override { return S_OK; }
    HRESULT EntryChanged(KytoMonitor::ILogEntry*) override { return S_OK; }
    HRESULT Disconnected() override { return S_OK; }

    KytoMonitor::ILogEntry* kept = nullptr;
};

// Returns void because the ASSERT macros need it; a failed one leaves only this function, and the
// calling test goes on. The cookie is dropped since nothing unadvises: the connection is left to
// end with the monitor.
void Advise(IDispatch* monitor, IUnknown* sink)
{
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(monitor->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(container->FindConnectionPoint(KytoMonitor::IID_IMonitorEvents, &point), S_OK);
    std::uint32_t cookie = 0;
    EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
    point->Release();
    container->Release();
}

// Hands the caller one reference, or null when the ProgID lookup or the creation fails. Storing an
// IID_IMonitor result in an IDispatch pointer relies on the monitor's interface deriving from
// IDispatch.
IDispatch* CreateMonitor()
{
    CLSID clsid{};
    if (VorskCOM::CLSIDFromProgID(u"KytoMonitor.Monitor.3.0", &clsid) != S_OK)
        return nullptr;
    IDispatch* monitor = nullptr;
    if (VorskCOM::CoCreateInstance(clsid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER, KytoMonitor::IID_IMonitor,
                                   reinterpret_cast<void**>(&monitor)) != S_OK)
        return nullptr;
    return monitor;
}

// A script's view: the monitor by ProgID, connected by name, its log
// entries' objects alive, the module held until the last of them goes.
TEST_F(MonitorServer, TheMonitorIsMadeByProgIdAndTheModuleUnloadsAndReloads)
{
    // The load and unload checks need a process that starts without the module, so a copy left by
    // another test would make them meaningless.
    if (ModuleLoaded())
        GTEST_SKIP() << "an earlier test of this process loaded the module";
    ASSERT_EQ(CallModuleInChild("DllRegisterServer"), S_OK);
    // Taken before the first load, this count is the baseline: it must be exceeded while the
    // module is loaded and reached again after each unload.
    const std::int32_t catalogues = Vorsk::VorskMessagesInit::Count();
    Tolvan::Testing::FakeInstance fake;
    // The second round repeats everything with the same registration and the same fake, which
    // shows that an unloaded module can be loaded afresh.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_FALSE(ModuleLoaded());
        IDispatch* monitor = CreateMonitor();
        ASSERT_NE(monitor, nullptr);
        EXPECT_TRUE(ModuleLoaded());
        // Its empty catalogue is registered while it is loaded.
        EXPECT_GT(Vorsk::VorskMessagesInit::Count(), catalogues);
        char16_t* progId = nullptr;
        ASSERT_EQ(VorskCOM::ProgIDFromCLSID(KytoMonitor::Monitor::uuid, &progId), S_OK);
        EXPECT_EQ(std::u16string(progId), u"KytoMonitor.Monitor.3.0");
        CoTaskMemFree(progId);

        KeepingSink sink;
        Advise(monitor, &sink);
        fake.NewStream();
        fake.PushStream([](Vorsk::BinaryStream& stream) {
            Tolvan::Testing::FakeMonitorRecords(stream).New(1, Tolvan::Testing::FakeLogEntry{u"kept"}).End();
        });
        {
            // The block ends the driver, and with it its hold on the monitor, before the release
            // checks that follow.
            VorskCOM::DispatchDriver driver{Vorsk::SmartPtr<IDispatch>(monitor)};
            driver.PushByVal(Vorsk::Variant(u"localhost"));
            driver.PushByVal(Vorsk::Variant(u"Fake"));
            driver.PushByVal(Vorsk::Variant(false));
            driver.PushByVal(Vorsk::Variant(u""));
            driver.Invoke(u"Connect");
            // The property is asked for as "connected" here and as "Connected" after the
            // disconnect; both spellings must find it, as dispatch names ignore case.
            driver.GetProperty(u"connected");
            EXPECT_TRUE(driver.RetVal().AsBool());
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Pumping messages lets the event reach the sink on this thread. The short waits keep
            // the deadline checked, and after 60 seconds the assertion below reports the missing
            // entry before it is dereferenced.
            while (sink.kept == nullptr && std::chrono::steady_clock::now() < deadline) {
                MessageWindow::WaitForPending(100);
                MessageWindow::PumpPending();
            }
            ASSERT_NE(sink.kept, nullptr);
            driver.Invoke(u"Disconnect");
            driver.GetProperty(u"Connected");
            EXPECT_FALSE(driver.RetVal().AsBool());
        }
        EXPECT_EQ(CallLoadedModule("DllCanUnloadNow"), S_FALSE);
        monitor->Release();
        // The entry object a client keeps holds the module too.
        EXPECT_EQ(CallLoadedModule("DllCanUnloadNow"), S_FALSE);
        // With the entry alive this call must leave the module in place. Reading the comment
        // afterwards runs module code, and shows that the entry outlives both the connection and
        // its monitor.
        VorskCOM::CoFreeUnusedLibraries();
        EXPECT_TRUE(ModuleLoaded());
        Platform::BSTR comment = nullptr;
        ASSERT_EQ(sink.kept->get_Comment(&comment), S_OK);
        EXPECT_EQ(std::u16string(comment), u"kept");
        SysFreeString(comment);
        // This drops the last object of the module, so the answer turns from S_FALSE to S_OK and
        // the next CoFreeUnusedLibraries really unloads it.
        sink.kept->Release();
        EXPECT_EQ(CallLoadedModule("DllCanUnloadNow"), S_OK);
        VorskCOM::CoFreeUnusedLibraries();
        EXPECT_FALSE(ModuleLoaded());
        EXPECT_EQ(Vorsk::VorskMessagesInit::Count(), catalogues);
    }
}

} // namespace
