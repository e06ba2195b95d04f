/*
 * Writes a core dump and a process dump when the process fails. The folders are worked out
 * beforehand and copied into fixed buffers by the constructor; the three notification methods then
 * all lead to WriteDumps, which lets the first caller through, picks a folder and writes both
 * files.
 */
#include "KytoCrashNotifications.h"

#include <Platform/FaultSignals.h>
#include <VorskBase/VorskSEHInit.h>
#include <VorskWindows/VorskProcessDump.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>

namespace KytoConverterNS {

namespace {

// mkdir -p on a fixed buffer (no allocation: this runs on the crash path).
bool MakeFolder(const char* folder) noexcept
{
    char path[4096];
    const std::size_t length = std::strlen(folder);
    if (length == 0 || length >= sizeof path)
        return false;
    std::memcpy(path, folder, length + 1);
    // Starts at 1 so that a leading slash is not cut to an empty path, and includes the terminator
    // so that the last part is made too: "/a/b" makes "/a", then "/a/b".
    for (std::size_t i = 1; i <= length; ++i) {
        if (path[i] != '/' && path[i] != '\0')
            continue;
        const char kept = path[i];
        path[i] = '\0';
        if (::mkdir(path, 0700) != 0 && errno != EEXIST)
            return false;
        path[i] = kept;
    }
    // EEXIST is also reported for a plain file of that name, so the result must still prove to be
    // a folder.
    struct stat status;
    return ::stat(folder, &status) == 0 && S_ISDIR(status.st_mode);
}

// Cuts text that is too long and always terminates it; `size` must be at least 1, or `size - 1`
// would wrap.
void Copy(char* target, std::size_t size, const std::string& text) noexcept
{
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

} // namespace

// A flag of " /var/dumps\n" gives "/var/dumps/". With a null or blank flag, "/opt/bin/prog" gives
// "/opt/bin/../CoreDumps/", and a path without a slash starts from ".".
std::string DumpFolder(const std::string* flagContent, const std::string& programPath)
{
    if (flagContent != nullptr) {
        std::string folder = *flagContent;
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (!folder.empty() && blank(folder.back()))
            folder.pop_back();
        std::size_t first = 0;
        while (first < folder.size() && blank(folder[first]))
            ++first;
        folder.erase(0, first);
        if (!folder.empty()) {
            if (folder.back() != '/')
                folder.push_back('/');
            return folder;
        }
    }
    const std::size_t slash = programPath.rfind('/');
    return (slash == std::string::npos ? std::string(".") : programPath.substr(0, slash)) + "/../CoreDumps/";
}

CrashNotifications::CrashNotifications(const std::string& folder, const std::string& fallback)
{
    Copy(m_Folder, sizeof m_Folder, folder);
    // An empty fallback stays empty: adding the slash would turn it into the root folder.
    Copy(m_Fallback, sizeof m_Fallback, fallback.empty() || fallback.back() == '/' ? fallback : fallback + "/");
}

void CrashNotifications::UnhandledExceptionInfo(const Platform::ExceptionPointers* pointers)
{
    WriteDumps(pointers);
}

void CrashNotifications::UnexpectedException()
{
    WriteDumps(nullptr);
}

void CrashNotifications::Terminate()
{
    WriteDumps(nullptr);
}

void CrashNotifications::WriteDumps(const Platform::ExceptionPointers* pointers) noexcept
{
    // Once per process: a second thread failing meanwhile writes nothing
    // (the fault handler holds it until the process ends).
    if (!m_Allowed.exchange(false))
        return;
    const char* folder = MakeFolder(m_Folder) ? m_Folder : m_Fallback;
    // A fault is reported on the reporting thread, which names the faulting one.
    std::uint32_t thread = 0;
    // Without exception pointers the thread stays 0, so the dumps name no faulting thread.
    if (pointers != nullptr)
        thread = Vorsk::FaultingThreadID() != 0 ? Vorsk::FaultingThreadID()
                                                : static_cast<std::uint32_t>(::syscall(SYS_gettid));
    // The function is noexcept, so an exception leaving it would call std::terminate in the middle
    // of crash handling.
    try {
        VorskWindows::WriteCoreDump(folder, true, pointers, thread);
        VorskWindows::ProcessDump(thread, pointers != nullptr ? pointers->Context : nullptr).Write(folder);
    } catch (...) {
        // The process is ending: nothing more can be done.
    }
}

} // namespace KytoConverterNS
