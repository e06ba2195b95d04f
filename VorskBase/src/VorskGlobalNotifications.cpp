#include <VorskBase/VorskGlobalNotifications.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskSEHInit.h>

#include <VorskMem/VorskCriticalSection.h>

#include <cstdlib>
#include <utility>

namespace Vorsk {

namespace {

// The lock and the default interface are never destroyed, so threads that
// report while the process exits still find them.
VorskThread::CriticalSection& InterfaceLock()
{
    static auto* lock = new VorskThread::CriticalSection(4000);
    return *lock;
}

GlobalNotifications& DefaultInterface()
{
    static auto* notifications = new OnTheStack<GlobalNotifications>();
    return *notifications;
}

// The interface a host installed, holding one reference; null while the
// default is installed.
GlobalNotifications* g_Installed = nullptr;

GlobalNotifications* Installed()
{
    return g_Installed != nullptr ? g_Installed : &DefaultInterface();
}

// At unload the installed interface is released and the default is back.
struct InstalledRelease {
    ~InstalledRelease()
    {
        VorskThread::CriticalSectionLock lock(InterfaceLock());
        if (g_Installed != nullptr)
            std::exchange(g_Installed, nullptr)->Release();
    }
};

// Built when the library loads, in this order: the lock and the default
// interface, then the process-wide SEHInit that reports to them.
const bool g_InterfaceReady = (InterfaceLock(), DefaultInterface(), true);
const InstalledRelease g_InstalledRelease;
const SEHInit g_ProcessSEHInit;

} // namespace

GlobalNotifications::~GlobalNotifications() = default;

void GlobalNotifications::UnhandledException(const NotificationContext&) {}

void GlobalNotifications::UnhandledExceptionInfo(const Platform::ExceptionPointers*) {}

void GlobalNotifications::UnexpectedException()
{
    std::abort();
}

void GlobalNotifications::Terminate()
{
    std::abort();
}

void GlobalNotifications::AvailableDiskSpaceIsGettingLow(const NotificationContext&) {}

void GlobalNotifications::NoMoreAvailableDiskSpace(const NotificationContext&) {}

void GlobalNotifications::NoMoreAvailableMemory(const NotificationContext&) {}

void GlobalNotifications::ForceShutdown(const std::u16string&) {}

SmartPtr<GlobalNotifications> GlobalNotifications::SetNotificationInterface(
    const SmartPtr<GlobalNotifications>& notifications)
{
    VorskThread::CriticalSectionLock lock(InterfaceLock());
    SmartPtr<GlobalNotifications> previous(Installed());
    GlobalNotifications* chosen = notifications.Get();
    if (chosen == nullptr || chosen == previous.Get())
        return previous;
    if (chosen == &DefaultInterface()) {
        chosen = nullptr;
    } else {
        chosen->AddRef();
    }
    if (g_Installed != nullptr)
        g_Installed->Release();
    g_Installed = chosen;
    return previous;
}

SmartPtr<GlobalNotifications> GlobalNotifications::GetNotificationInterface()
{
    VorskThread::CriticalSectionLock lock(InterfaceLock());
    return SmartPtr<GlobalNotifications>(Installed());
}

std::int32_t BaseException::HandleException(const Platform::ExceptionPointers* pointers)
{
    GlobalNotifications::GetNotificationInterface()->UnhandledExceptionInfo(pointers);
    return 0;
}

} // namespace Vorsk
