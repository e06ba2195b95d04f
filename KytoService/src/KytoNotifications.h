#pragma once
// The service program's process notifications: every emergency that the
// process reports (an exception escaping a thread, a processor fault, a
// call of the terminate handler, low or exhausted disk space, exhausted
// memory, a forced shutdown) goes to the process log with severity FATAL;
// exceptions leave crash files, and what the service cannot survive sets
// the stop event, so that the service shuts down in order.
//
//   notification                    off-able  crash files  logged                          stop event
//   UnhandledException              yes       no           its description, then 18 *      set *
//   UnhandledExceptionInfo          no        yes          7 (IMPORTANT) when written      -
//   UnexpectedException             no        yes          7 when written, then 17         -
//   Terminate                       no        yes          7 when written, then 19         -
//   AvailableDiskSpaceIsGettingLow  yes       no           14, or 32 naming its path *     set *
//   NoMoreAvailableDiskSpace        yes       no           15, or 33 naming its path *     set *
//   NoMoreAvailableMemory           yes       no           16 *                            set *
//   ForceShutdown                   no        no           the text given                  set
//   (* only while the stop event is not set yet)
//
// A notification that sets the stop event while it is not set yet stops the
// service for a failure: the object keeps that it did, with the text it
// logged (StoppedForFailure), and the run ends with a failure status. One
// that comes once a stop is under way (a clean stop, or another failure's)
// is logged and changes nothing of it.
//
// An exception is described as "Unhandled exception (<class>) in <thread>
// - <text>", the library exception first, else the standard one; without
// either, "Unhandled exception in <thread> - Unknown exception.".
//
// Crash files are a core file and a text crash report (VorskWindows/
// VorskProcessDump.h: 0600, created exclusively, never through a link: they
// may hold documents and passwords) in the dump folder, which is created
// 0700 with its missing parents when it is not there; in the development
// environment they go to the private temporary directory instead. Only a
// processor fault's files name the faulting thread and its state. With
// dumps off nothing is written and message 7 not logged.
//
// Each notification runs whole under the object's lock, so the lines and
// files of simultaneous events do not interleave and the test and the
// setting of the stop event are one step. Errors of the crash files and of
// the event go back to the reporting code. SwitchOff (for the object a
// system object uninstalls) makes the off-able notifications do nothing
// from then on.

#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskMem/VorskCriticalSection.h>

#include <string>

namespace VorskThread {
class EventSemaphore;
}

namespace KytoServiceNS {

class KytoNotifications : public Vorsk::GlobalNotifications {
public:
    // `dumpFolder` gets a final "/" when it has none; `stopEvent` (borrowed,
    // not null) is best manual-reset, so that testing it consumes nothing.
    KytoNotifications(const std::string& dumpFolder, bool dumpsOn, VorskThread::EventSemaphore* stopEvent);
    ~KytoNotifications() override;

    void SwitchOff();

    void UnhandledException(const Vorsk::NotificationContext& context) override;
    void UnhandledExceptionInfo(const Platform::ExceptionPointers* pointers) override;
    void UnexpectedException() override;
    void Terminate() override;
    void AvailableDiskSpaceIsGettingLow(const Vorsk::NotificationContext& context) override;
    void NoMoreAvailableDiskSpace(const Vorsk::NotificationContext& context) override;
    void NoMoreAvailableMemory(const Vorsk::NotificationContext& context) override;
    void ForceShutdown(const std::u16string& reason) override;

    // The description of an escaped exception (above).
    static std::u16string DescribeException(const Vorsk::NotificationContext& context);

    // Whether one of its notifications set the stop event (the service
    // stops for a failure); `reason` is then the text that one logged.
    bool StoppedForFailure(std::u16string& reason) const;

private:
    // Logs `messageId` and sets the stop event, unless it is set already.
    void ShutDownOnce(std::int32_t messageId);
    // The same with the message `namingId` naming `path` (the folder or
    // file whose volume ran short), when the notification names one.
    void ShutDownOnce(std::int32_t messageId, std::int32_t namingId, const std::u16string& path);
    // Sets the stop event for the failure that logged `reason`; the first
    // to set it is kept.
    void StopForFailure(const std::u16string& reason);
    void WriteCrashFiles(const Platform::ExceptionPointers* pointers);

    std::string m_DumpFolder;
    VorskThread::EventSemaphore* m_StopEvent;
    mutable VorskThread::CriticalSection m_Lock{4000};
    bool m_SwitchedOff = false;
    bool m_DumpsOn;
    bool m_StoppedForFailure = false;
    std::u16string m_StopReason;
};

} // namespace KytoServiceNS
