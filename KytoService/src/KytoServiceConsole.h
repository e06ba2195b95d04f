#pragma once
// The console of a run: where the service log shows.
//
//   - Stand-alone, when standard output is a terminal: the console log
//     (VorskWindows/VorskConsoleLog.h) on that terminal, titled "Zorvo Kyto
//     3.5 [<instance>]" (message 11), keeping 1000 lines. Closing it (Ctrl+C
//     on the console) sets the stop event.
//   - Otherwise (as a service, whose standard error the journal keeps, or
//     stand-alone without a terminal): one line per closed entry on
//     standard error, "<SEVERITY>: <comment>", its control characters as
//     spaces.
//
// The service log is Log(); the console goes with the last reference to
// the console and to its log.

#include <VorskCore/VorskLogCallInterface.h>

#include <VorskBase/VorskSmartPtr.h>

#include <string>

namespace VorskThread {
class EventSemaphore;
}

namespace KytoServiceNS {

class ServiceConsole : public Vorsk::RefCounted {
public:
    // `stopEvent`: borrowed.
    ServiceConsole(bool standalone, const std::u16string& instanceName, VorskThread::EventSemaphore* stopEvent);
    ~ServiceConsole() override;

    ServiceConsole(const ServiceConsole&) = delete;
    ServiceConsole& operator=(const ServiceConsole&) = delete;

    const Vorsk::SmartPtr<Vorsk::LogCallInterface>& Log() const noexcept { return m_Log; }

    static std::u16string Title(const std::u16string& instanceName);

private:
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
};

} // namespace KytoServiceNS
