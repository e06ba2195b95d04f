// A program that fails, for the crash-file tests:
//   CrashTestProgram <folder> <core: none, small or full>
// Two threads named "Kyto worker 1" and "Kyto worker 2" wait while the main
// thread writes through a null pointer in CrashInFunction; it prints that
// line's number first. Its notifications write the core file (unless
// "none") and the crash report into the folder; then the process aborts.

#include <VorskWindows/VorskProcessDump.h>

#include <VorskBase/VorskGlobalNotifications.h>

#include <Platform/FaultSignals.h>
#include <Platform/ThreadIdentity.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

std::string g_Folder;
std::string g_Core;
std::atomic<int> g_Named{0};

class CrashFiles : public Vorsk::GlobalNotifications {
public:
    void UnhandledExceptionInfo(const Platform::ExceptionPointers* pointers) override
    {
        const auto thread = static_cast<std::uint32_t>(::syscall(SYS_gettid));
        if (g_Core != "none")
            VorskWindows::WriteCoreDump(g_Folder, g_Core == "full", pointers, thread);
        VorskWindows::ProcessDump(thread, pointers != nullptr ? pointers->Context : nullptr).Write(g_Folder);
    }
};

void Worker(const char* name)
{
    Platform::SetCurrentThreadName(name);
    ++g_Named;
    for (;;)
        ::pause();
}

__attribute__((noinline)) void CrashInFunction(volatile int* target)
{
    std::printf("%d\n", __LINE__ + 2);
    std::fflush(stdout);
    *target = 42;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    g_Folder = argv[1];
    g_Core = argv[2];
    Vorsk::GlobalNotifications::SetNotificationInterface(new CrashFiles);
    std::thread(Worker, "Kyto worker 1").detach();
    std::thread(Worker, "Kyto worker 2").detach();
    while (g_Named < 2)
        ::usleep(1000);
    CrashInFunction(nullptr);
    return 0;
}
