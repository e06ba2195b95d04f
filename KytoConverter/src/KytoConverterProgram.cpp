#include "KytoConverterProgram.h"

#include "KytoConsoleUpdater.h"
#include "KytoConverterOptions.h"
#include "KytoCrashNotifications.h"
#include "KytoIdleTimer.h"
#include "KytoParentWatch.h"
#include "KytoStopSignals.h"


#include <Platform/DebugFlags.h>
#include <Platform/RuntimeDirectory.h>
#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskBase/VorskSEHInit.h>
#include <VorskCore/VorskLogDispatcher.h>
#include <VorskCore/VorskLogToFile.h>
#include <VorskThread/VorskEventSemaphore.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <memory>

namespace {

using namespace KytoConverterNS;

// A manager that has not connected this long after the start never will
// (it connects right after starting the module).
constexpr std::chrono::seconds FIRST_CONNECTION_WAIT{60};

bool IsDirectory(const std::string& path)
{
    struct stat status;
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Crash files from here on: the first fault or terminate call writes them.
void InstallCrashNotifications()
{
    std::error_code error;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    std::string fallback;
    Platform::TempDirectory(fallback);
    std::string flag;
    Vorsk::GlobalNotifications::SetNotificationInterface(Vorsk::SmartPtr<Vorsk::GlobalNotifications>(
        new CrashNotifications(DumpFolder(Platform::ReadDebugFlag(DUMP_FLAG, flag) ? &flag : nullptr, program),
                               fallback)));
}

} // namespace

namespace KytoConverterNS {

int RunConverterModule(int argc, char** argv, const ZorvoConvertersNS::ProxyStubManager::FactoryMaker& maker)
{
    // The starter, as early as it can be seen.
    const pid_t parent = ::getppid();
    InstallCrashNotifications();
    const Vorsk::SEHInit faults;

    static VorskThread::EventSemaphore stopEvent(true, false);
    static std::atomic<bool> stopRequested{false};
    static Vorsk::InterlockedCounter running;
    StartStopSignalThread(stopEvent, stopRequested);

    const Options options = Options::Parse(argc, argv);
    if (options.PipeName.empty()) {
        std::printf("%s\n", USAGE);
        return 0;
    }
    if (!IsDirectory(options.TemporaryPath)) {
        std::printf("The provided temporary path is not valid: %s\n\n", options.TemporaryPath.c_str());
        return 0;
    }
    // A module whose starter has gone serves nobody: it ends, now or when
    // the starter does.
    const ParentWatch parentWatch(stopEvent, parent);
    if (parentWatch.Orphaned())
        return 0;
    std::printf("Press CTRL+C to quit...\n\n");
    std::fflush(stdout);

    std::atomic<bool> activity{false};
    std::unique_ptr<IdleTimer> timer;
    if (options.IdleSeconds != 0) {
        timer = std::make_unique<IdleTimer>(stopEvent, std::chrono::seconds(options.IdleSeconds), stopRequested,
                                            activity, running);
        timer->Start();
    }
    {
        Vorsk::SmartPtr<Vorsk::LogCallInterface> log(new ConsoleUpdater(options.ShowConversions, activity));
        if (!options.LogFile.empty()) {
            // Each entry reaches the file once, when it is closed.
            Vorsk::SmartPtr<Vorsk::LogDispatcher> dispatcher(new Vorsk::LogDispatcher());
            dispatcher->AddLog(log);
            dispatcher->AddLog(Vorsk::SmartPtr<Vorsk::LogCallInterface>(new Vorsk::LogToFile(options.LogFile, false)));
            log = dispatcher;
        }
        ZorvoConvertersNS::ProxyStubManager::Process(options.PipeName, options.TemporaryPath, &stopEvent, running,
                                                     log, maker, FIRST_CONNECTION_WAIT);
    }
    if (timer)
        timer->Stop();
    return 0;
}

} // namespace KytoConverterNS
