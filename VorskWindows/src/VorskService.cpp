#include <VorskWindows/VorskService.h>

#include "VorskServiceMessages.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace VorskWindows {


BasicService::BasicService(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, const std::u16string& name,
                           const std::u16string& displayName, const std::u16string& dependencies)
    : m_Name(name), m_DisplayName(displayName), m_Dependencies(dependencies), m_Log(log)
{
    for (char16_t& c : m_Dependencies)
        if (c == u',')
            c = u'\0';
    // The list's own end, then the end of the list.
    m_Dependencies.push_back(u'\0');
    m_Dependencies.push_back(u'\0');
}

BasicService::~BasicService() = default;

void BasicService::Install(bool create)
{
    VorskThread::CriticalSectionLock lock(m_InstallLock);
    Log(VORSK_SERVICE_STEP(WindowsMessages::SERVICE_INSTALL_ERROR, WindowsMessages::SERVICE_INSTALLING),
        Vorsk::LogEntryCallInterface::NORMAL);
    Uninstall();
    CustomInstall(create);
    Log(VORSK_SERVICE_STEP(WindowsMessages::SERVICE_INSTALL_ERROR, WindowsMessages::SERVICE_INSTALLED),
        Vorsk::LogEntryCallInterface::NORMAL);
}

void BasicService::Uninstall()
{
    VorskThread::CriticalSectionLock lock(m_InstallLock);
    Log(VORSK_SERVICE_STEP(WindowsMessages::SERVICE_UNINSTALL_ERROR, WindowsMessages::SERVICE_UNINSTALLING),
        Vorsk::LogEntryCallInterface::NORMAL);
    CustomUninstall();
    Log(VORSK_SERVICE_STEP(WindowsMessages::SERVICE_UNINSTALL_ERROR, WindowsMessages::SERVICE_UNINSTALLED),
        Vorsk::LogEntryCallInterface::NORMAL);
}

void BasicService::Stop()
{
    std::lock_guard<std::mutex> lock(m_LoopLock);
    Log(VORSK_SERVICE_STEP(WindowsMessages::SERVICE_STOP_ERROR, WindowsMessages::SERVICE_STOP_ATTEMPT),
        Vorsk::LogEntryCallInterface::NORMAL);
    m_QuitRequested = true;
    m_LoopWake.notify_all();
}

void BasicService::CustomInstall(bool)
{
}

void BasicService::CustomUninstall()
{
}

void BasicService::CustomInitialize()
{
}

void BasicService::CustomUninitialize()
{
}

void BasicService::Run()
{
    CustomInitialize();
    Log(VORSK_SERVICE_STEP(WindowsMessages::SERVICE_RUN_ERROR, WindowsMessages::SERVICE_RUNNING), Vorsk::LogEntryCallInterface::NORMAL);
    MessageLoop();
    Log(VORSK_SERVICE_STEP(WindowsMessages::SERVICE_RUN_ERROR, WindowsMessages::SERVICE_STOP_PENDING),
        Vorsk::LogEntryCallInterface::NORMAL);
    CustomUninitialize();
}

void BasicService::MessageLoop()
{
    std::unique_lock<std::mutex> lock(m_LoopLock);
    m_LoopThread = static_cast<pid_t>(::syscall(SYS_gettid));
    m_LoopWake.wait(lock, [this] { return m_QuitRequested; });
    m_QuitRequested = false;
    m_LoopThread = 0;
}

void BasicService::CtrlStop()
{
    Stop();
}

void BasicService::CtrlPause()
{
}

void BasicService::CtrlContinue()
{
}

void BasicService::CtrlInterrogate()
{
}

void BasicService::CtrlShutDown()
{
}

void BasicService::Log(const std::u16string& text, Vorsk::LogEntryCallInterface::EntrySeverities severity) const
{
    if (!m_Log.IsNull())
        m_Log->AddEntry(text, severity);
}

void BasicService::Log(const Vorsk::SmartPtr<Vorsk::MessageInfo>& message,
                       Vorsk::LogEntryCallInterface::EntrySeverities severity) const
{
    if (!m_Log.IsNull())
        m_Log->AddEntry(message, severity);
}

AutoSCHandle::~AutoSCHandle()
{
    if (m_Handle >= 0)
        ::close(m_Handle);
}

} // namespace VorskWindows
