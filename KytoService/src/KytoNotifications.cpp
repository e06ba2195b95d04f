/*
 * Turns process-wide failure reports into log lines, crash files and an orderly stop. The public
 * notifications take m_Lock and then call private helpers that do not lock themselves: the
 * ShutDownOnce pair and StopForFailure for the stop event, WriteCrashFiles for the dumps. The stop
 * event doubles as the sign that a stop is under way, so it is tested before a shutdown message is
 * logged and posted last. The reason of the first failure is kept for StoppedForFailure.
 */
#include "KytoNotifications.h"

#include "KytoProcessLog.h"
#include "KytoServiceException.h"

#include <VorskWindows/VorskProcessDump.h>

#include <VorskFile/VorskPath.h>
#include <VorskThread/VorskEventSemaphore.h>

#include <VorskCore/VorskUtilities.h>

#include <VorskBase/VorskNotificationContext.h>

#include <Platform/FaultSignals.h>
#include <Platform/RuntimeDirectory.h>
#include <Platform/Utf8.h>

#include <cerrno>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <typeinfo>
#include <unistd.h>

namespace KytoServiceNS {

namespace NotificationsDetail {

using Severity = Vorsk::LogEntryCallInterface::EntrySeverities;

std::string ClassName(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so it must go back through free and not delete.
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                           &std::free);
    // A name that cannot be demangled is given in its raw form, so the description still names a
    // class.
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Creates the folder and its missing parents, each 0700: crash files hold
// what the process held. The file library's error when one cannot be made.
void MakePrivateFolder(const std::string& folder)
{
    struct stat status;
    // An existing folder is accepted as it is; its mode is not changed to 0700.
    if (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return;
    // The search starts at 1 to skip the leading "/". "/a/b/" is made as "/a", "/a/b" and, when no
    // further slash is found, the whole text.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // EEXIST is no error here: a parent is often there already, and another process may make
        // one in between.
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            VorskFile::PathTThrow::ThrowError(VorskFile::PathTThrow::CANNOT_CREATE, part, std::string(), errno);
        if (slash == std::string::npos)
            break;
    }
    // EEXIST is also what a plain file of that name gives, so the result is checked once more. An
    // empty folder name ends here as well.
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        VorskFile::PathTThrow::ThrowError(VorskFile::PathTThrow::CANNOT_CREATE, folder, std::string(), ENOTDIR);
}

void Log(const std::u16string& text, Severity severity)
{
    ProcessLog()->AddEntry(text, severity);
}

void Log(std::int32_t messageId, Severity severity)
{
    ProcessLog()->AddEntry(KYTO_SERVICE_MESSAGE(messageId), severity);
}

} // namespace NotificationsDetail

namespace ND = NotificationsDetail;

// An empty dump folder stays empty, since adding "/" would turn it into the root folder.
KytoNotifications::KytoNotifications(const std::string& dumpFolder, bool dumpsOn,
                                     VorskThread::EventSemaphore* stopEvent)
    : m_DumpFolder(dumpFolder.empty() || dumpFolder.back() == '/' ? dumpFolder : dumpFolder + "/"),
      m_StopEvent(stopEvent),
      m_DumpsOn(dumpsOn)
{
}

KytoNotifications::~KytoNotifications() = default;

void KytoNotifications::SwitchOff()
{
    // Taking the lock waits for a notification running on another thread, so none of the off-able
    // ones is still at work there once this returns.
    VorskThread::CriticalSectionLock lock(m_Lock);
    m_SwitchedOff = true;
}

std::u16string KytoNotifications::DescribeException(const Vorsk::NotificationContext& context)
{
    std::u16string text = u"Unhandled exception ";
    std::u16string message = u"Unknown exception.";
    if (const Vorsk::BaseException* exception = context.Exception()) {
        text += u"(" + Platform::WidenUtf8(ND::ClassName(typeid(*exception))) + u") ";
        message = exception->What();
    } else if (const std::exception* exception = context.StdException()) {
        // typeid of the dereferenced pointer gives the class of the object thrown, not
        // std::exception. A std::runtime_error with the text "disk" in thread "Worker" reads
        // "Unhandled exception (std::runtime_error) in Worker - disk".
        text += u"(" + Platform::WidenUtf8(ND::ClassName(typeid(*exception))) + u") ";
        message = Platform::WidenUtf8(exception->what());
    }
    return text + u"in " + Platform::WidenUtf8(context.ThreadName()) + u" - " + message;
}

void KytoNotifications::UnhandledException(const Vorsk::NotificationContext& context)
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    if (m_SwitchedOff)
        return;
    const std::u16string description = DescribeException(context);
    // Logged before the event is tested, so an exception during a shutdown still leaves its
    // description in the log.
    ND::Log(description, Vorsk::LogEntryCallInterface::FATAL);
    if (m_StopEvent->Posted())
        return;
    ND::Log(ServiceMsg::SHUTDOWN_UNHANDLED_EXCEPTION, Vorsk::LogEntryCallInterface::FATAL);
    // The reason kept is the description, not the general shutdown text logged just before.
    StopForFailure(description);
}

void KytoNotifications::UnhandledExceptionInfo(const Platform::ExceptionPointers* pointers)
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    WriteCrashFiles(pointers);
}

void KytoNotifications::UnexpectedException()
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    // The files come first, so message 7 naming them stands before the shutdown line in the log.
    WriteCrashFiles(nullptr);
    ND::Log(ServiceMsg::SHUTDOWN_UNEXPECTED_EXCEPTION, Vorsk::LogEntryCallInterface::FATAL);
}

void KytoNotifications::Terminate()
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    WriteCrashFiles(nullptr);
    ND::Log(ServiceMsg::SHUTDOWN_TERMINATE, Vorsk::LogEntryCallInterface::FATAL);
}

void KytoNotifications::AvailableDiskSpaceIsGettingLow(const Vorsk::NotificationContext& context)
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    if (!m_SwitchedOff)
        ShutDownOnce(ServiceMsg::SHUTDOWN_LOW_DISK_SPACE, ServiceMsg::SHUTDOWN_LOW_DISK_SPACE_ON, context.Path());
}

void KytoNotifications::NoMoreAvailableDiskSpace(const Vorsk::NotificationContext& context)
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    if (!m_SwitchedOff)
        ShutDownOnce(ServiceMsg::SHUTDOWN_NO_DISK_SPACE, ServiceMsg::SHUTDOWN_NO_DISK_SPACE_ON, context.Path());
}

void KytoNotifications::NoMoreAvailableMemory(const Vorsk::NotificationContext&)
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    if (!m_SwitchedOff)
        ShutDownOnce(ServiceMsg::SHUTDOWN_NO_MEMORY);
}

void KytoNotifications::ForceShutdown(const std::u16string& reason)
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    // The reason is logged even when a stop is under way, and m_SwitchedOff is not consulted.
    ND::Log(reason, Vorsk::LogEntryCallInterface::FATAL);
    if (m_StopEvent->Posted())
        return;
    StopForFailure(reason);
}

void KytoNotifications::ShutDownOnce(std::int32_t messageId)
{
    // Several threads may run short at the same time; the first to get the lock logs and posts,
    // the others return here.
    if (m_StopEvent->Posted())
        return;
    ND::Log(messageId, Vorsk::LogEntryCallInterface::FATAL);
    StopForFailure(ServiceText(messageId));
}

void KytoNotifications::ShutDownOnce(std::int32_t messageId, std::int32_t namingId, const std::u16string& path)
{
    if (path.empty()) {
        ShutDownOnce(messageId);
        return;
    }
    if (m_StopEvent->Posted())
        return;
    // One message object serves both the log entry and the reason kept, so both name the same
    // path.
    const Vorsk::SmartPtr<Vorsk::MessageInfo> message = KYTO_SERVICE_MESSAGE(namingId, path);
    ProcessLog()->AddEntry(message, Vorsk::LogEntryCallInterface::FATAL);
    StopForFailure(message->GetMsg(false));
}

void KytoNotifications::StopForFailure(const std::u16string& reason)
{
    // Callers have tested the event already; the flag keeps the first reason even if the event
    // should read as unset again.
    if (!m_StoppedForFailure) {
        m_StoppedForFailure = true;
        m_StopReason = reason;
    }
    // Posted after the reason is stored. A thread woken by it that asks StoppedForFailure waits
    // for the lock and then finds the reason complete.
    m_StopEvent->Post();
}

bool KytoNotifications::StoppedForFailure(std::u16string& reason) const
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    // Without a failure the caller's `reason` is left untouched.
    if (m_StoppedForFailure)
        reason = m_StopReason;
    return m_StoppedForFailure;
}

void KytoNotifications::WriteCrashFiles(const Platform::ExceptionPointers* pointers)
{
    if (!m_DumpsOn)
        return;
    // A copy, so the switch to the temporary directory lasts for this call only.
    std::string folder = m_DumpFolder;
    if (Vorsk::IsInDevelopmentEnvironment() && Platform::TempDirectory(folder) == 0)
        folder += "/";
    ND::MakePrivateFolder(folder);
    // The calling thread is taken for the faulting one, so a fault has to be reported on the
    // thread where it happened; 0 stands for no particular thread.
    const auto thread = pointers != nullptr ? static_cast<std::uint32_t>(::syscall(SYS_gettid)) : 0u;
    const std::string core = VorskWindows::WriteCoreDump(folder, true, pointers, thread);
    const std::string report =
        VorskWindows::ProcessDump(thread, pointers != nullptr ? pointers->Context : nullptr).Write(folder);
    // Reached only when both files were written; an exception from either skips this entry.
    ProcessLog()->AddEntry(KYTO_SERVICE_MESSAGE(ServiceMsg::CORE_DUMP_WRITTEN, core, report),
                           Vorsk::LogEntryCallInterface::IMPORTANT);
}

} // namespace KytoServiceNS
