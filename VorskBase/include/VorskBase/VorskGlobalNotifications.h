#pragma once
// The process's one notification interface.
//
// Any code reports here what concerns the whole process: an exception that
// escaped a thread, a processor fault, a call of the terminate handler, low
// or exhausted disk space, exhausted memory, a request to shut down. The
// base library installs a default interface when it loads; a host program
// installs its own (which logs, writes crash reports or stops the service)
// and, when it stops, installs again the interface it replaced.
//
// The installed interface is never null. It is read and changed under a
// lock, but its operations run outside that lock, on the reporting thread,
// possibly on several threads at once: implementations must be thread-safe.
// A caller's SmartPtr keeps an interface alive while it is used, even when
// another thread installs a different one meanwhile.

#include <VorskBase/VorskBaseExport.h>
#include <VorskBase/VorskSmartPtr.h>

#include <string>

namespace Platform {
struct ExceptionPointers;
}

namespace Vorsk {

class NotificationContext;

class VORSKBASE_EXPORT GlobalNotifications : public RefCounted {
public:
    GlobalNotifications() = default;
    ~GlobalNotifications() override;

    // An exception escaped a thread (and the thread ended), or a processor
    // fault is being reported. The base does nothing.
    virtual void UnhandledException(const NotificationContext& context);
    // A processor fault about to end the process (see SEHInit). The base
    // does nothing.
    virtual void UnhandledExceptionInfo(const Platform::ExceptionPointers* pointers);
    // Kept for hosts that report it; the C++ runtime of this platform no
    // longer has an unexpected handler. The base aborts.
    virtual void UnexpectedException();
    // std::terminate was called. The base aborts.
    virtual void Terminate();
    // The base of each of the following does nothing.
    virtual void AvailableDiskSpaceIsGettingLow(const NotificationContext& context);
    virtual void NoMoreAvailableDiskSpace(const NotificationContext& context);
    virtual void NoMoreAvailableMemory(const NotificationContext& context);
    virtual void ForceShutdown(const std::u16string& reason);

    // Installs `notifications` and returns the interface installed before.
    // Installing the installed interface changes nothing; null is refused
    // (nothing changes and the installed interface is returned).
    static SmartPtr<GlobalNotifications> SetNotificationInterface(const SmartPtr<GlobalNotifications>& notifications);
    static SmartPtr<GlobalNotifications> GetNotificationInterface();
};

} // namespace Vorsk
