#pragma once
// The system object: what the service program runs for one instance.
//
// It reads the instance's paths from the machine registry, below the base
// key (normally "SOFTWARE\Zorvo\Kyto\3.50"):
//
//   Install\InstallationPath         text, required    the installed files
//   Install\CoreDumpPath             text, optional    crash files; else <installation>/CoreDumps/
//   Install\DisableCoreDump          number, optional  not 0: no crash files (any other type: on)
//   Instance\<name>\ConfigPath       text              the configuration folder; made empty when missing
//
// Paths are UTF-8, read and written as the registry's UTF-16 texts:
//
//   definitions document   <installation>/Instance/Defaults.xml
//   stop words             <installation>/Instance/<name>/StopWords.txt
//   result header          <installation>/Instance/<name>/HighlightResultHeader.htm
//   configuration files    <configuration>/current.cfg, <configuration>/last.cfg
//
// Start creates the instance when a configuration file exists; otherwise it
// serves first-time setup until an administrator gives the instance's
// folders, writes the first configuration and then creates the instance.
// The first configuration is "last.cfg": a Global section with the five
// folders and an empty CustomConverters section, an empty Converters and
// an empty PhysicalIndexes section. While the instance lives, the process notifications are a KytoNotifications
// of the crash-dump folder and the stop event; releasing the system object
// releases the instance (which stops it) and puts the notifications back as
// they were.
//
// First-time setup serves the pipe "KytoInstanceFirstTimeSetup350" followed
// by the instance's name, its socket 0660 and of the admin group. A request
// is one message: the code (32) and the six folders (RequestFirstTimeSetup),
// read through a bounded window; a request that ends short or runs past the
// window ends its connection. The reply is a ResultDefaultCommand:
//   - a caller that is neither the process's user nor an administrator:
//     message 0, 0x80070005, nothing changed;
//   - a configuration folder that is not absolute: 0x80004005, nothing
//     changed;
//   - a configuration folder that holds a configuration file already:
//     message 1 (also logged), 0x80004005, ConfigPath empty again;
//   - a configuration or instance that cannot be made: its text (logged),
//     0x80004005, the new "last.cfg" deleted;
// after each of which the caller may send another request; success is no
// error and code 0. The stop event ends the wait, and Start returns
// without an instance and without an error.

#include "KytoInstanceFactory.h"
#include "KytoSystemPaths.h"

#include <VorskSecurity/VorskNetworkID.h>
#include <VorskWindows/VorskRegistry.h>

#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskLogDispatcher.h>

#include <VorskBase/VorskSmartPtr.h>

#include <functional>
#include <string>
#include <vector>

namespace VorskThread {
class EventSemaphore;
}

namespace KytoServiceNS {

class KytoNotifications;

// The process's user: false, with both texts empty, when the process has no
// user token; otherwise its name and domain, and whether it is this
// platform's local system account (root).
bool GetServiceAccount(std::u16string& domain, std::u16string& user);

// A text value of `key` as UTF-8 (the registry keeps texts as UTF-16,
// which a path of any script survives). The registry library's errors: a
// missing value, another type, a failed read.
std::string ReadRegistryText(const VorskWindows::RegKeyW& key, const std::u16string& name);

class KytoSystem : public Vorsk::RefCounted {
public:
    // Opens the keys (a missing one raises RegistryException), prepares the
    // thread library's COM model and reads the paths. `stopEvent` is the
    // service's manual-reset stop event, borrowed.
    KytoSystem(const std::string& instanceName, const std::string& baseKey, VorskThread::EventSemaphore* stopEvent,
               const Vorsk::SmartPtr<Vorsk::LogCallInterface>& serviceLog,
               KytoInstanceFactory createInstance = CreateKytoInstance);
    ~KytoSystem() override;

    KytoSystem(const KytoSystem&) = delete;
    KytoSystem& operator=(const KytoSystem&) = delete;

    void Start();

    const KytoSystemPaths& Paths() const noexcept { return m_Paths; }
    // The process notifications while the instance lives (null before it
    // is created): whether they stopped the run for a failure stays known
    // after this object is gone.
    const Vorsk::SmartPtr<KytoNotifications>& Notifications() const noexcept { return m_OwnNotifications; }
    bool HasInstance() const noexcept { return !m_Instance.IsNull(); }
    // Whether the identities (a pipe caller's) may run first-time setup: the
    // process's user or Administrators among them.
    bool IsSetupAllowed(const std::vector<VorskSecurity::NetworkID>& identities) const;

    // The pipe name of first-time setup for an instance.
    static std::string SetupPipeName(const std::string& instanceName);
    // Bytes a setup request may take.
    static constexpr std::uint32_t SETUP_REQUEST_BUDGET = 256u * 1024u;

private:
    void ReadPaths();
    bool ConfigurationExists() const;
    void CreateInstance();
    void PerformFirstTimeSetup();
    // Writes the configuration folder into the registry.
    void WriteConfigPath(const std::u16string& folder);
    Vorsk::SmartPtr<VorskWindows::RegKeyW> WritableInstanceKey() const;

    std::string m_InstanceName;
    VorskThread::EventSemaphore* m_StopEvent;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_ServiceLog;
    KytoInstanceFactory m_CreateInstance;
    Vorsk::SmartPtr<VorskWindows::RegKeyW> m_BaseKey;
    Vorsk::SmartPtr<VorskWindows::RegKeyW> m_InstallKey;
    Vorsk::SmartPtr<VorskWindows::RegKeyW> m_InstancesKey;
    Vorsk::SmartPtr<VorskWindows::RegKeyW> m_InstanceKey;
    KytoSystemPaths m_Paths;
    Vorsk::SmartPtr<Vorsk::RefCounted> m_Instance;
    Vorsk::SmartPtr<KytoNotifications> m_OwnNotifications;
    Vorsk::SmartPtr<Vorsk::GlobalNotifications> m_PreviousNotifications;
};

} // namespace KytoServiceNS
