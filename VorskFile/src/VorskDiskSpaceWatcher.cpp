/*
 * Checks on a thread of its own whether the listed directories still have the free space asked of
 * them, and calls a function with those that do not. The list, its lock and the function sit in a
 * Watched object shared with the thread's closure, so the thread itself keeps alive what it uses.
 * Callers may change the list while the thread runs; a check works on a copy, so a change counts
 * from the next one on. Pausing ends the thread but keeps the list.
 */
#include <VorskFile/VorskDiskSpaceWatcher.h>

#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskString.h>

#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskFunction.h>

#include <VorskMem/VorskCriticalSection.h>

#include "VorskThreadKeeper.h"

#include <algorithm>

namespace VorskFile {

namespace {

const char WATCHER_THREAD_NAME[] = "DiskSpaceWatcher";

// The longest wait the thread library takes short of waiting forever.
constexpr std::uint64_t LONGEST_WAIT = VorskThread::INFINITE - 1;

std::uint32_t WaitMilliseconds(std::uint32_t seconds)
{
    // At least one second, so that an interval of 0 does not make the thread spin. The product
    // needs 64 bits: 5,000,000 seconds are 5,000,000,000 ms, more than 32 bits hold, and are
    // capped.
    const std::uint64_t milliseconds = static_cast<std::uint64_t>(std::max<std::uint32_t>(seconds, 1)) * 1000;
    return static_cast<std::uint32_t>(std::min(milliseconds, LONGEST_WAIT));
}

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    // The sizes come first, since std::equal reads as many characters of `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Vorsk::ToLower(x) == Vorsk::ToLower(y);
           });
}

} // namespace

struct DiskSpaceWatcher::Watched {
    struct Entry {
        std::string path;
        std::uint64_t minimum;
    };

    Watched(const Vorsk::SmartPtr<VorskThread::Function>& function, std::uint32_t interval)
        : function(function), waitMilliseconds(WaitMilliseconds(interval))
    {
    }

    // One check: the entries below their minimum, in list order. Free
    // space is asked outside the lock, so that a slow file system does not
    // hold up the callers that change the list.
    Notifications Check() const
    {
        std::vector<Entry> entries;
        {
            VorskThread::CriticalSectionLock lock(this->lock);
            entries = this->entries;
        }
        Notifications found;
        for (const Entry& entry : entries) {
            const PathT<char> path(entry.path);
            // A path that is no directory right now is passed over but stays listed, so it counts
            // again once it is back.
            if (!path.IsDirectory())
                continue;
            const std::uint64_t available = path.GetAvailableDiskSpace();
            // Free space equal to the minimum is not reported.
            if (available < entry.minimum)
                found.emplace_back(entry.path, available, entry.minimum);
        }
        return found;
    }

    // The first check runs at once, not after an interval. The function is called on this thread
    // without the list's lock held, so it may change the list; `found` lives for one round only,
    // so the pointer must not be kept.
    void* Watch(VorskThread::EventSemaphore& stop) const
    {
        for (;;) {
            if (stop.Posted())
                return nullptr;
            Notifications found = Check();
            if (!found.empty())
                (*function)(&found);
            stop.Wait(waitMilliseconds);
        }
    }

    const Vorsk::SmartPtr<VorskThread::Function> function;
    const std::uint32_t waitMilliseconds;
    mutable VorskThread::CriticalSection lock{4000};
    std::vector<Entry> entries;
};

DiskSpaceWatcher::DiskSpaceWatcher(const Vorsk::SmartPtr<VorskThread::Function>& function, std::uint32_t interval)
    : m_Watched(std::make_shared<Watched>(function, interval)), m_Thread(std::make_unique<Detail::ThreadKeeper>())
{
    // Comes last, as the thread needs what the initializers made.
    Resume();
}

DiskSpaceWatcher::~DiskSpaceWatcher()
{
    m_Thread->Stop();
}

void DiskSpaceWatcher::AddWatchedPath(const std::string& path, std::uint64_t minimum)
{
    VorskThread::CriticalSectionLock lock(m_Watched->lock);
    m_Watched->entries.push_back({path, minimum});
}

void DiskSpaceWatcher::RemoveWatchedPath(const std::string& path)
{
    VorskThread::CriticalSectionLock lock(m_Watched->lock);
    auto& entries = m_Watched->entries;
    // Only the first match goes: a path added twice is still watched after one removal.
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const Watched::Entry& entry) {
        return EqualIgnoringAsciiCase(entry.path, path);
    });
    if (found != entries.end())
        entries.erase(found);
}

void DiskSpaceWatcher::ClearWatchedPaths()
{
    VorskThread::CriticalSectionLock lock(m_Watched->lock);
    m_Watched->entries.clear();
}

void DiskSpaceWatcher::Pause()
{
    m_Thread->Stop();
}

void DiskSpaceWatcher::Resume()
{
    m_Thread->Start(WATCHER_THREAD_NAME, [watched = m_Watched](VorskThread::EventSemaphore& stop) {
        return watched->Watch(stop);
    });
}

bool DiskSpaceWatcher::Paused() const
{
    return !m_Thread->Running();
}

} // namespace VorskFile
