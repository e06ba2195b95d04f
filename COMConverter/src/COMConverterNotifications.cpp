#include "COMConverterNotifications.h"

#include <Platform/CrashReport.h>
#include <Platform/FaultSignals.h>
#include <VorskBase/VorskSEHInit.h>
#include <VorskWindows/VorskProcessDump.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Tolvan {

namespace NotificationsDetail {

constexpr char PREFIX[] = "KytoCOMConverter";
// "_yymmdd_HHMMSS" and the extension, as the crash file names end.
constexpr std::size_t STAMP = 14;

// One pair of files per process, whichever object writes them.
std::atomic<bool> g_Written{false};

// "<folder>KytoCOMConverter_<yymmdd_HHMMSS><extension>", from the name the
// crash library gives a file of the folder (the program's name first).
bool FileName(const char* folder, const char* extension, char* name, std::size_t size) noexcept
{
    char given[4096];
    if (!Platform::CrashFileName(folder, extension, given, sizeof given))
        return false;
    const std::size_t length = std::strlen(given);
    const std::size_t tail = STAMP + std::strlen(extension);
    const std::size_t folderLength = std::strlen(folder);
    if (length < folderLength + tail || folderLength + sizeof PREFIX + tail > size)
        return false;
    std::memcpy(name, folder, folderLength);
    std::memcpy(name + folderLength, PREFIX, sizeof PREFIX - 1);
    std::memcpy(name + folderLength + sizeof PREFIX - 1, given + length - tail, tail + 1);
    return true;
}

} // namespace NotificationsDetail

Notifications::Notifications(const std::string& folder)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    // Made now, while allocating is safe; the crash path only checks it.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    const std::size_t length = std::min(path.size(), PATH_SIZE - 1);
    std::memcpy(m_Folder, path.data(), length);
    m_Folder[length] = '\0';
}

Notifications::~Notifications() = default;

void Notifications::UnhandledException(const Vorsk::NotificationContext&) {}

void Notifications::UnhandledExceptionInfo(const Platform::ExceptionPointers* pointers)
{
    WriteDumps(pointers);
}

void Notifications::UnexpectedException()
{
    WriteDumps(nullptr);
}

void Notifications::Terminate()
{
    WriteDumps(nullptr);
}

void Notifications::AvailableDiskSpaceIsGettingLow(const Vorsk::NotificationContext&) {}

void Notifications::NoMoreAvailableDiskSpace(const Vorsk::NotificationContext&) {}

void Notifications::NoMoreAvailableMemory(const Vorsk::NotificationContext&) {}

void Notifications::WriteDumps(const Platform::ExceptionPointers* pointers) noexcept
{
    using namespace NotificationsDetail;
    if (!m_Armed.exchange(false) || g_Written.exchange(true))
        return;
    struct stat status;
    if ((::mkdir(m_Folder, 0700) != 0 && errno != EEXIST) || ::stat(m_Folder, &status) != 0 ||
        !S_ISDIR(status.st_mode))
        return;
    char core[4096];
    char report[4096];
    if (!FileName(m_Folder, ".dmp", core, sizeof core))
        return;
    // Both files of one second: the report's name from the core's.
    std::memcpy(report, core, std::strlen(core) + 1);
    std::memcpy(report + std::strlen(report) - 4, ".txt", 4);
    // A fault is reported on the reporting thread, which names the faulting one.
    std::uint32_t thread = 0;
    if (pointers != nullptr)
        thread = Vorsk::FaultingThreadID() != 0 ? Vorsk::FaultingThreadID()
                                                : static_cast<std::uint32_t>(::syscall(SYS_gettid));
    try {
        VorskWindows::WriteCoreDump(core, true, pointers, thread);
        VorskWindows::ProcessDump(thread, pointers != nullptr ? pointers->Context : nullptr).Write(report);
    } catch (...) {
        // The process is ending: nothing more can be done.
    }
}

} // namespace Tolvan
