#pragma once
// COMLogEntry: the read-only automation view of one log entry the monitor
// received (ILogEntry). It copies nothing: every property reads the shared
// local entry at the moment of the call, under the object's lock and then
// the entry's own. The monitor makes one per entry, binds it at once and
// hands the same object to every event of that entry; clients cannot create
// it (it is in no class map and no registry). Marked for the library's
// own tests.

#include <KytoMonitor/KytoMonitorExport.h>
#include <KytoMonitor/KytoMonitorIds.h>
#include <KytoMonitor/KytoMonitorInterfaces.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskCore/VorskLogCallInterface.h>

#include <VorskBase/VorskSmartPtr.h>

namespace KytoMonitor {

class KYTOMONITOR_EXPORT COMLogEntry : public VorskCOM::DispatchObject<COMLogEntry, LogEntry, ILogEntry, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    COMLogEntry();
    ~COMLogEntry();

    // Binds the object to `entry`, releasing the one it had.
    void SetEntry(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry);

    // The ILogEntry severity of a log severity: WARNING and IMPORTANT trade
    // places (0 normal, 1 warning, 2 important, 3 error, 4 fatal); a value
    // outside the log's five is answered as it is.
    static std::int32_t SeverityOf(std::int32_t logSeverity) noexcept;

    Platform::HRESULT get_Closed(Platform::VARIANT_BOOL* closed) override;
    Platform::HRESULT get_Field(Platform::BSTR name, Platform::BSTR* value) override;
    Platform::HRESULT get_Severity(std::int32_t* severity) override;
    Platform::HRESULT get_DateTime(Platform::DATE* dateTime) override;
    Platform::HRESULT get_Duration(double* duration) override;
    Platform::HRESULT get_Progress(double* progress) override;
    Platform::HRESULT get_Comment(Platform::BSTR* comment) override;

private:
    // The bound entry; E_UNEXPECTED (raised) while unbound.
    const Vorsk::LogEntryCallInterface& Entry() const;

    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> m_Entry;
};

} // namespace KytoMonitor
