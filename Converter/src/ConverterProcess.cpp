#include "ConverterProcess.h"

#include <Tolvan/Document.h>

#include <Platform/DebugFlags.h>
#include <Platform/LibraryFolder.h>
#include <Platform/Utf8.h>
#include <VorskWindows/VorskService.h>

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

namespace Tolvan::ConverterProcess {

namespace {

struct LoadFlags {
    bool disableProxy = false;
    bool showConsole = false;
    bool logToFile = false;
};

// A process that is (or may be) the service never converts in process,
// whatever the switch says: no document parser runs there.
bool MayConvertInProcess()
{
    try {
        return VorskWindows::Service::GetProcessType() != VorskWindows::Service::RUNS_AS_SERVICE;
    } catch (...) {
        return false;
    }
}

LoadFlags ReadLoadFlags()
{
    LoadFlags flags;
    flags.disableProxy = Platform::IsDebugFlagSet("KYTO_DISABLE_PROXY_CONVERSION.FLAG") && MayConvertInProcess();
    flags.showConsole = Platform::IsDebugFlagSet("KYTO_ENABLE_PROXY_CONVERSION_CONSOLE.FLAG");
    flags.logToFile = Platform::IsDebugFlagSet("KYTO_ENABLE_PROXY_CONVERSION_LOG_TO_FILE.FLAG");
    return flags;
}

// Read once, when the library loads.
const LoadFlags g_Flags = ReadLoadFlags();
std::atomic<bool> g_InProcess{false};
// Set before the first converter, read once when the manager is made.
std::string g_ModuleProgram;
std::string g_ModuleFolder;

// The folder of this library's file, with its final "/".
std::string LibraryFolder()
{
    return Platform::LibraryFolderOf(reinterpret_cast<const void*>(&LibraryFolder));
}

// The module's log file when the switch asks for one: in `folder`, the
// working folder the module is given ("-t:"), which its account may write
// (the instance prepares it for the converter account). Never the flag
// directory: the account may not write there, and must not be able to,
// since a file it put there would switch a diagnostic on. None without a
// folder.
std::string ConversionLogName(const std::string& folder)
{
    if (!g_Flags.logToFile || folder.empty())
        return std::string();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%y%m%d_%H%M%S", &local);
    const std::string separator = folder.back() == '/' ? "" : "/";
    return folder + separator + "ConversionLog_" + stamp + "(PID_" + std::to_string(::getpid()) + ").txt";
}

} // namespace

Shared& Proxy()
{
    // Destroyed when the library unloads.
    static Shared shared;
    return shared;
}

bool ProxyConversionEnabled()
{
    return !g_InProcess.load() && !g_Flags.disableProxy;
}

void UseInProcessConversion(bool inProcess)
{
    g_InProcess = inProcess;
}

void UseModuleProgram(const std::string& path)
{
    const std::lock_guard<std::mutex> lock(Proxy().lock);
    g_ModuleProgram = path;
}

void UseModuleFolder(const std::string& folder)
{
    const std::lock_guard<std::mutex> lock(Proxy().lock);
    g_ModuleFolder = folder;
}

void CreateProxyManager(unsigned idleTime, VorskThread::ThreadPriority::Priority priority)
{
    Shared& shared = Proxy();
    std::call_once(shared.created, [&] {
        const std::lock_guard<std::mutex> lock(shared.lock);
        const std::u16string program =
            g_ModuleProgram.empty()
                ? Platform::WidenUtf8(LibraryFolder()) + ZorvoConvertersNS::ProxyManager::DEFAULT_EXEC_NAME
                : Platform::WidenUtf8(g_ModuleProgram);
        const std::string folder = g_ModuleFolder.empty() ? Document::GetTemporaryPath() : g_ModuleFolder;
        shared.manager = std::make_unique<ZorvoConvertersNS::ProxyManager>(
            folder, g_Flags.showConsole, u"Kyto - Conversion Module", program,
            ZorvoConvertersNS::ProxyManager::NewPipeName(), ConversionLogName(folder), idleTime);
        shared.manager->Priority(priority);
    });
}

void UseDeadline(std::uint32_t seconds)
{
    Shared& shared = Proxy();
    const std::lock_guard<std::mutex> lock(shared.lock);
    if (!shared.manager)
        return;
    // Written only when it changes: the converters of a process all pass
    // the same configuration.
    ZorvoConvertersNS::ProxyWaits waits = shared.manager->Waits();
    if (waits.Deadline == seconds)
        return;
    waits.Deadline = seconds;
    shared.manager->Waits(waits);
}

} // namespace Tolvan::ConverterProcess
