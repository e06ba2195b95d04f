#pragma once
// The fixture of the monitor's tests against the fake instance: a fake
// instance (instance "Fake"), a machine hive of its own (the monitor's
// settings), and a monitor made by its class id as a client makes it.

#include "FakeInstance.h"
#include "FakeMonitorRecords.h"
#include "MonitorTestSupport.h"

#include <KytoMonitor/KytoMonitorIds.h>
#include <KytoMonitor/KytoMonitorInterfaces.h>

#include "MonitorStreamReader.h"

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <Platform/Registry.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace KytoMonitor::Testing {

using Tolvan::Testing::FakeInstance;
using Tolvan::Testing::FakeLogEntry;
using Tolvan::Testing::FakeMonitorRecords;

// A new monitor with one reference for the caller; null on failure.
inline IMonitor* CreateMonitor()
{
    IMonitor* monitor = nullptr;
    if (VorskCOM::CoCreateInstance(Monitor::uuid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER, IID_IMonitor,
                                   reinterpret_cast<void**>(&monitor)) != Platform::S_OK)
        return nullptr;
    return monitor;
}

class MonitorFixture : public testing::Test {
protected:
    void SetUp() override
    {
        if (const char* saved = std::getenv("KYTO_REGISTRY_DIR"))
            m_SavedRegistry = saved;
        ::setenv("KYTO_REGISTRY_DIR", m_Registry.Path().c_str(), 1);
        m_Fake = std::make_unique<FakeInstance>();
        m_Monitor = CreateMonitor();
        ASSERT_NE(m_Monitor, nullptr);
    }
    void TearDown() override
    {
        if (m_Monitor != nullptr)
            m_Monitor->Release();
        m_Fake.reset();
        if (m_SavedRegistry.empty())
            ::unsetenv("KYTO_REGISTRY_DIR");
        else
            ::setenv("KYTO_REGISTRY_DIR", m_SavedRegistry.c_str(), 1);
        // Nothing of this test waits for a later one.
        Platform::MessageWindow::PumpPending();
    }

    Platform::HRESULT Connect(const char16_t* server = u"localhost", const std::u16string* instance = nullptr,
                              Platform::VARIANT_BOOL impersonate = Platform::VARIANT_FALSE,
                              const char16_t* clientAddress = nullptr)
    {
        return Connect(*m_Monitor, server, instance, impersonate, clientAddress);
    }
    Platform::HRESULT Connect(IMonitor& monitor, const char16_t* server = u"localhost",
                              const std::u16string* instance = nullptr,
                              Platform::VARIANT_BOOL impersonate = Platform::VARIANT_FALSE,
                              const char16_t* clientAddress = nullptr)
    {
        const std::u16string name = instance != nullptr ? *instance : Platform::WidenUtf8(m_Fake->Name());
        return monitor.Connect(Text(server), Text(name), impersonate, Text(clientAddress));
    }
    bool Connected(IMonitor* monitor = nullptr)
    {
        Platform::VARIANT_BOOL connected = Platform::VARIANT_FALSE;
        EXPECT_EQ((monitor != nullptr ? monitor : m_Monitor)->get_Connected(&connected), Platform::S_OK);
        return connected != Platform::VARIANT_FALSE;
    }
    // Sets a number of the monitor's settings (read at each Connect).
    void Setting(const char16_t* name, std::uint32_t value)
    {
        ASSERT_EQ(Platform::RegistryStore::Update(Platform::RegistryStore::MachineHivePath(),
                                                  [&](Platform::RegistryHive& hive) {
                                                      hive.SetValue(MonitorLimits::SETTINGS_KEY, name,
                                                                    Platform::RegistryValue::Number(value));
                                                      return true;
                                                  }),
                  0);
    }
    // Queues one stream message of records.
    void Push(const std::function<void(FakeMonitorRecords&)>& write)
    {
        m_Fake->PushStream([&](Vorsk::BinaryStream& stream) {
            FakeMonitorRecords records(stream);
            write(records);
        });
    }
    // Waits until `count` messages wait for this thread (without pumping).
    static bool WaitForPending(std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        while (Platform::MessageWindow::PendingCount() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The descriptor stays readable until a pump: look again soon.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Sinks outlive the monitor, which keeps references to those advised.
    RecordingSink m_Sink;
    RecordingSink m_Other;
    RecordingSink m_Mute{false};
    Vorsk::Testing::ScratchDirectory m_Registry;
    std::string m_SavedRegistry;
    std::unique_ptr<FakeInstance> m_Fake;
    IMonitor* m_Monitor = nullptr;
};

} // namespace KytoMonitor::Testing
