#pragma once
// The log sink that reports every closed entry to the system log (syslog,
// facility daemon) under a source name: the service program adds it to
// its logs.
//
// Each entry becomes one message tagged with the source name, its text the
// entry's comment (as data; control characters become spaces), its
// severity by the entry's: WARNING warning, ERROR and FATAL err, NORMAL
// and IMPORTANT info, any other value notice. Header lines and the line
// text are ignored. Reports never raise: a log that cannot be reached is
// skipped.

#include <VorskWindows/VorskWindowsExport.h>

#include <VorskCore/VorskBaseLog.h>

#include <memory>
#include <string>

namespace Platform {
class SystemLog;
}

namespace VorskWindows {

class VORSKWINDOWS_EXPORT EventLog : public Vorsk::BaseLog {
public:
    explicit EventLog(const std::u16string& sourceName);
    ~EventLog() override;

protected:
    void vOutputLine(const std::u16string& line, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry) override;

private:
    std::u16string m_SourceName;
    std::unique_ptr<Platform::SystemLog> m_Log;
};

} // namespace VorskWindows
