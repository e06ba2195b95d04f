/*
 * Maps sleeping, priorities, privileges and thread-local slots to Linux calls, for the calling
 * thread and, where priorities are concerned, for others too. Thread priorities are relative to a
 * process base in g_BaseNice, which stands for the priority class; LevelToNice and NiceToLevel
 * convert one way and back, and ClassNice and NiceToClass do so for the class. Privileges map by
 * name to capabilities, which belong to a single thread, so EnablePrivilege and its
 * RestorePrivilege have to run on the same one.
 */
#include <VorskThread/VorskThisThread.h>

#include <VorskThread/VorskThreadException.h>

#include <VorskBase/VorskHandle.h>

#include <Platform/ThreadIdentity.h>

#include <dirent.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace VorskThread {

namespace {

constexpr int NICE_MIN = -20;
constexpr int NICE_MAX = 19;

// The process's base nice value; INT_MIN until first read.
std::atomic<int> g_BaseNice{INT_MIN};

int BaseNice()
{
    int base = g_BaseNice.load();
    if (base != INT_MIN)
        return base;
    // -1 is a valid nice value, so errno has to be cleared first to tell it from a failure, which
    // counts as base 0.
    errno = 0;
    int read = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    if (read == -1 && errno != 0)
        read = 0;
    // Stores the value only if no other thread has set one meanwhile; reading it again then gives
    // both the same base.
    g_BaseNice.compare_exchange_strong(base, read);
    return g_BaseNice.load();
}

int LevelToNice(int level, int base)
{
    if (level <= ThreadPriority::IDLE)
        return NICE_MAX;
    if (level >= ThreadPriority::TIME_CRITICAL)
        return NICE_MIN;
    // Each level is two nice steps, and higher levels mean lower values: base 5 and level 2 give
    // 1.
    return std::clamp(base - 2 * level, NICE_MIN, NICE_MAX);
}

ThreadPriority::Priority NiceToLevel(int nice, int base)
{
    // The extreme value means IDLE only if level -2 cannot produce it. With base 0 that level
    // stops at 4, so 19 is IDLE; with base 15 it reaches 19 itself and falls through to (15 - 19)
    // / 2 = -2. The next test mirrors this at the other end.
    if (nice >= NICE_MAX && base + 4 < NICE_MAX)
        return ThreadPriority::IDLE;
    if (nice <= NICE_MIN && base - 4 > NICE_MIN)
        return ThreadPriority::TIME_CRITICAL;
    return static_cast<ThreadPriority::Priority>(std::clamp((base - nice) / 2, -2, 2));
}

int ClassNice(int level)
{
    switch (level) {
    case ThreadPriority::TIME_CRITICAL: return -15;
    case ThreadPriority::HIGHEST: return -10;
    case ThreadPriority::ABOVE_NORMAL: return -5;
    case ThreadPriority::BELOW_NORMAL:
    case ThreadPriority::LOWEST: return 5;
    case ThreadPriority::IDLE: return 15;
    default: return 0;
    }
}

// The limits lie between the values ClassNice hands out, so a base set by other means goes to the
// nearest class: 7 is BELOW_NORMAL, 12 is IDLE. LOWEST shares its value with BELOW_NORMAL and
// reads back as that.
ThreadPriority::Priority NiceToClass(int nice)
{
    if (nice >= 10)
        return ThreadPriority::IDLE;
    if (nice >= 3)
        return ThreadPriority::BELOW_NORMAL;
    if (nice > -3)
        return ThreadPriority::NORMAL;
    if (nice > -8)
        return ThreadPriority::ABOVE_NORMAL;
    if (nice > -13)
        return ThreadPriority::HIGHEST;
    return ThreadPriority::TIME_CRITICAL;
}

id_t TargetThread(const ThreadId* thread)
{
    if (thread == nullptr)
        return static_cast<id_t>(Platform::CurrentThreadId());
    // Zero would make getpriority and setpriority act on the caller, so a ThreadId without a key
    // is refused.
    if (thread->threadKey() == 0)
        ThrowLastError(ESRCH);
    return static_cast<id_t>(thread->threadKey());
}

int ThreadNice(id_t thread)
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    if (nice == -1 && errno != 0)
        ThrowLastError();
    return nice;
}

// Privileges: capabilities of the calling thread.
constexpr int NO_CAPABILITY = -1;

struct PrivilegeName {
    const char* name;
    int capability;
};

constexpr PrivilegeName PRIVILEGES[] = {
    {"SeBackupPrivilege", CAP_DAC_READ_SEARCH},
    {"SeRestorePrivilege", CAP_DAC_OVERRIDE},
    {"SeTakeOwnershipPrivilege", CAP_FOWNER},
    {"SeDebugPrivilege", CAP_SYS_PTRACE},
    {"SeShutdownPrivilege", CAP_SYS_BOOT},
    {"SeIncreaseBasePriorityPrivilege", CAP_SYS_NICE},
    {"SeImpersonatePrivilege", CAP_SETUID},
    {"SeChangeNotifyPrivilege", NO_CAPABILITY},
};

bool SameNameIgnoringCase(const char16_t* wide, const char* narrow)
{
    const auto lower = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (; *wide != 0 && *narrow != '\0'; ++wide, ++narrow) {
        if (lower(*wide) != lower(static_cast<unsigned char>(*narrow)))
            return false;
    }
    return *wide == 0 && *narrow == '\0';
}

// Version 3 of the interface carries 64 capability bits in two 32-bit words, hence two data
// entries. Pid 0 in the header means the calling thread.
struct Capabilities {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};

    bool Read() { return ::syscall(SYS_capget, &header, data) == 0; }
    bool Write() { return ::syscall(SYS_capset, &header, data) == 0; }
};

} // namespace

ThreadId ThisThread::Id() noexcept
{
    return ThreadId(Platform::CurrentThreadId(), pthread_self());
}

std::uint32_t ThisThread::Key() noexcept
{
    return Platform::CurrentThreadId();
}

pthread_t ThisThread::Handle() noexcept
{
    return pthread_self();
}

void ThisThread::Sleep(std::uint32_t seconds)
{
    timespec remaining{static_cast<time_t>(seconds), 0};
    // A signal handler cuts nanosleep short; the time left is then in `remaining`, and the loop
    // sleeps just that.
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void ThisThread::MilliSleep(std::uint32_t milliseconds)
{
    if (milliseconds == 0) {
        YieldCPU();
        return;
    }
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void ThisThread::YieldCPU() noexcept
{
    ::sched_yield();
}

ThreadPriority::Priority ThisThread::Priority(const ThreadId* thread)
{
    return NiceToLevel(ThreadNice(TargetThread(thread)), BaseNice());
}

void ThisThread::Priority(ThreadPriority::Priority priority, const ThreadId* thread)
{
    if (!TryPriority(priority, thread))
        ThrowLastError(EACCES);
}

bool ThisThread::TryPriority(ThreadPriority::Priority priority, const ThreadId* thread)
{
    if (::setpriority(PRIO_PROCESS, TargetThread(thread), LevelToNice(priority, BaseNice())) == 0)
        return true;
    // setpriority's answer to a nice value below the thread's own that
    // neither CAP_SYS_NICE nor RLIMIT_NICE allows.
    if (errno == EACCES)
        return false;
    ThrowLastError();
}

ThreadPriority::Priority ThisThread::ProcessPriority()
{
    return NiceToClass(BaseNice());
}

void ThisThread::ProcessPriority(ThreadPriority::Priority level)
{
    const int oldBase = BaseNice();
    const int newBase = ClassNice(level);
    if (newBase == oldBase)
        return;
    // Nice values belong to threads on Linux: move each by the change.
    Vorsk::FindHandle tasks(::opendir("/proc/self/task"));
    if (!tasks.IsValid())
        ThrowLastError();
    while (const dirent* entry = ::readdir(tasks.Get())) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const auto task = static_cast<id_t>(std::strtoul(entry->d_name, nullptr, 10));
        // A thread may end between the listing and these calls; ESRCH then just means there is
        // nothing left to move.
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, task);
        if (nice == -1 && errno == ESRCH)
            continue;
        // Keeps the thread's distance from the base: with the base going from 0 to 5, a thread at
        // -2 moves to 3. The clamp shortens that distance at the ends of the range.
        const int moved = std::clamp(nice - oldBase + newBase, NICE_MIN, NICE_MAX);
        if (::setpriority(PRIO_PROCESS, task, moved) != 0 && errno != ESRCH)
            ThrowLastError();
    }
    g_BaseNice.store(newBase);
}

bool ThisThread::WaitForThread(const Thread& thread, std::uint32_t milliseconds)
{
    {
        CriticalSectionLock lock(thread.m_Lock);
        if (!thread.m_Running || !thread.m_Joinable)
            return true;
    }
    // Zero means no limit here, unlike in Event::Wait, where it is a mere test.
    return thread.WaitForEnd(milliseconds == 0 ? INFINITE : milliseconds);
}

void ThisThread::Terminate(const ThreadId&)
{
    ThrowLastError(EOPNOTSUPP);
}

bool ThisThread::EnablePrivilege(const char16_t* privilege, PrivilegeState& previous)
{
    if (privilege == nullptr)
        return false;
    const PrivilegeName* known = nullptr;
    for (const PrivilegeName& entry : PRIVILEGES) {
        if (SameNameIgnoringCase(privilege, entry.name))
            known = &entry;
    }
    if (known == nullptr)
        return false;
    Capabilities capabilities;
    if (!capabilities.Read())
        return false;
    // Saved before the early success below, so RestorePrivilege also works after a privilege that
    // needs no capability. The whole effective set is kept: nested calls have to be undone in
    // reverse order, or the later restore brings back a privilege already dropped.
    previous.m_Effective[0] = capabilities.data[0].effective;
    previous.m_Effective[1] = capabilities.data[1].effective;
    previous.m_Saved = true;
    if (known->capability == NO_CAPABILITY)
        return true;
    // Picks word and bit: CAP_SYS_NICE is 23, giving bit 23 of word 0; a capability numbered 37
    // would be bit 5 of word 1.
    const unsigned word = static_cast<unsigned>(known->capability) / 32;
    const std::uint32_t bit = 1u << (static_cast<unsigned>(known->capability) % 32);
    if ((capabilities.data[word].permitted & bit) == 0)
        return false;
    capabilities.data[word].effective |= bit;
    return capabilities.Write();
}

bool ThisThread::RestorePrivilege(const PrivilegeState& previous)
{
    if (!previous.m_Saved)
        return false;
    Capabilities capabilities;
    if (!capabilities.Read())
        return false;
    // The permitted set may have shrunk since the save, and capset fails as a whole if an
    // effective bit lies outside it.
    for (int word = 0; word < 2; ++word)
        capabilities.data[word].effective = previous.m_Effective[word] & capabilities.data[word].permitted;
    return capabilities.Write();
}

std::uint32_t ThisThread::AllocateDataSpace()
{
    pthread_key_t slot;
    // No destructor is given, so a thread's value is not freed when the thread ends.
    if (const int error = pthread_key_create(&slot, nullptr))
        ThrowLastError(error);
    return static_cast<std::uint32_t>(slot);
}

void ThisThread::ReleaseDataSpace(std::uint32_t slot)
{
    pthread_key_delete(static_cast<pthread_key_t>(slot));
}

void ThisThread::SetThreadData(std::uint32_t slot, void* value)
{
    if (const int error = pthread_setspecific(static_cast<pthread_key_t>(slot), value))
        ThrowLastError(error);
}

void* ThisThread::GetThreadData(std::uint32_t slot)
{
    void* value = pthread_getspecific(static_cast<pthread_key_t>(slot));
    // pthread_getspecific gives null for a slot this thread has not set, so a stored null pointer
    // is reported as absent too.
    if (value == nullptr)
        ThrowLastError(ENODATA);
    return value;
}

} // namespace VorskThread
