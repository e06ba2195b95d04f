#pragma once
// Watches the free space of directories from a thread of its own.
//
// Every `interval` seconds the thread "DiskSpaceWatcher" looks at each
// watched directory, in the order they were added, and compares the space
// that the caller may still write on its file system with the directory's
// minimum. When any directory is below its minimum, the function is called
// once, on the watcher's thread, with the address of a
// std::vector<DiskSpaceWatcherNotification> that lists every such
// directory of that check; its result is ignored. Paths that are not
// existing directories are skipped; free space that cannot be read counts
// as 0 bytes. The first check runs as soon as the thread starts, which
// construction does; after Resume a check runs at once.
//
// An interval of 0 counts as 1 second, and intervals too long for the
// system's waits are cut to about 49 days, so the thread neither spins nor
// waits without end.
//
// Paths are added and removed from any thread. Pause, Resume and the
// destructor may also be called from the function itself: the watching
// thread then ends after the function returns, instead of being waited
// for, and never two watching threads run at once.

#include <VorskFile/VorskFileExport.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VorskThread {
class Function;
}

namespace VorskFile {

namespace Detail {
class ThreadKeeper;
}

// One directory found below its minimum.
class VORSKFILE_EXPORT DiskSpaceWatcherNotification {
public:
    DiskSpaceWatcherNotification(const std::string& path, std::uint64_t available, std::uint64_t required)
        : m_Path(path), m_Available(available), m_Required(required)
    {
    }

    // The path as it was added.
    const std::string& Path() const { return m_Path; }
    // Bytes the caller could still write on its file system at the check.
    std::uint64_t Available() const { return m_Available; }
    // The minimum given for the path.
    std::uint64_t Required() const { return m_Required; }

private:
    std::string m_Path;
    std::uint64_t m_Available;
    std::uint64_t m_Required;
};

class VORSKFILE_EXPORT DiskSpaceWatcher : public Vorsk::RefCounted {
public:
    using Notifications = std::vector<DiskSpaceWatcherNotification>;

    // Keeps `function` and starts watching at once. The thread library's
    // exceptions pass through when the thread cannot be started.
    DiskSpaceWatcher(const Vorsk::SmartPtr<VorskThread::Function>& function, std::uint32_t interval);
    // Stops the thread (waiting for it unless called from it).
    ~DiskSpaceWatcher() override;

    DiskSpaceWatcher(const DiskSpaceWatcher&) = delete;
    DiskSpaceWatcher& operator=(const DiskSpaceWatcher&) = delete;

    // Watches `path` (UTF-8) for at least `minimum` free bytes. A path may
    // be watched several times.
    void AddWatchedPath(const std::string& path, std::uint64_t minimum);
    // Stops watching the first entry whose path equals `path` when ASCII
    // letters are compared without regard to case; nothing when none does.
    void RemoveWatchedPath(const std::string& path);
    void ClearWatchedPaths();

    // Stops the thread; nothing when paused already.
    void Pause();
    // Starts a new thread, which checks at once; nothing while running.
    void Resume();
    bool Paused() const;

private:
    struct Watched;

    // What the thread uses, shared so that it outlives a watcher destroyed
    // from its own function.
    std::shared_ptr<Watched> m_Watched;
    std::unique_ptr<Detail::ThreadKeeper> m_Thread;
};

} // namespace VorskFile
