#pragma once
// The directory observer behind the file crawler's live indexing: a client
// attaches a receiver to a directory (optionally with its whole subtree)
// and receives every batch of changes as DeviceEvents, and errors as they
// happen.
//
// One listening thread ("EventListener") serves every watched directory
// through one inotify instance and a wake event; attach, detach and
// restart requests go to it through a queue and are answered on the
// source's operation event. Each directory has a watch; a new subdirectory
// of a recursive source gets a watch and a scan that reports the entries
// made in it before the watch. Changes: created (IN_CREATE, IN_MOVED_TO),
// deleted (IN_DELETE, IN_MOVED_FROM: a rename is the old name deleted,
// then the new name created), modified (IN_MODIFY, IN_ATTRIB). The events
// of one read (at most 64 KiB) are one batch per source; a queue overflow
// gives every running source an empty batch. A watch that cannot be added
// (the watch limit, ENOSPC) reaches the receiver's ErrorOccured. After an
// overflow every running recursive source's tree is walked again before
// the empty batches go out, so that the directories made while changes
// were lost get their watches.
//
// A watched root that is removed, moved or unmounted disconnects its
// source; a second thread ("NTDirObserver: Listener") tries to watch it
// again at once and then every retry interval (15 s by default), 42 times
// in all, then stops the source silently. Changes made by other machines
// on network mounts are not seen.

#include <VorskWindows/VorskWindowsExport.h>

#include <VorskFile/VorskDirectoryObserverCallInterface.h>

#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskThread.h>

#include <VorskMem/VorskCriticalSection.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class DirectoryNotifier;
struct NotifyEvent;
}

namespace VorskWindows {

// One watched directory.
class VORSKWINDOWS_EXPORT WinNTObserverSource : public Vorsk::RefCounted {
public:
    enum RunningState : std::int32_t {
        START_PENDING = 0,
        RUNNING = 1,
        STOP_PENDING = 2,
        STOPPED = 3,
        DISCONNECTED = 4,
    };

    // Checks that `path` is a directory that can be read: WindowsException
    // with the system's text otherwise.
    WinNTObserverSource(std::int32_t id, const std::u16string& path, bool recurse, RunningState state,
                        const Vorsk::SmartPtr<VorskFile::ObserverCallInterface>& observer);
    ~WinNTObserverSource() override;

    std::int32_t Id() const noexcept { return m_Id; }
    const std::u16string& SourcePath() const noexcept { return m_SourcePath; }
    bool Recurse() const noexcept { return m_Recurse; }
    const Vorsk::SmartPtr<VorskFile::ObserverCallInterface>& Observer() const noexcept { return m_Observer; }
    VorskThread::EventSemaphore& OperationEvent() noexcept { return m_OperationEvent; }

    RunningState State() const;
    void State(RunningState state);
    std::uint32_t NbRetries() const;
    void NbRetries(std::uint32_t retries);

    // Whether the directory exists and can be read now; 0 or an errno value.
    int CheckDirectory() const;

    // The full path of `relative` (a path below the source, "" for itself).
    std::u16string FullPath(const std::string& relative) const;

private:
    const std::int32_t m_Id;
    const std::u16string m_SourcePath;
    const std::string m_NativePath;
    const bool m_Recurse;
    const Vorsk::SmartPtr<VorskFile::ObserverCallInterface> m_Observer;
    RunningState m_State;
    std::uint32_t m_Retries = 0;
    VorskThread::EventSemaphore m_OperationEvent{false, false};
    mutable VorskThread::CriticalSection m_Lock{4000};

    friend class WinNTDirectoryObserver;
    // The listening thread's own: the watched directories of the source,
    // by watch, relative to the source ("" the root, else ending in "/").
    std::map<int, std::string> m_Watches;
    int m_RootWatch = -1;
    // The folders above the source, from its parent up to "/", watched for
    // their own attributes alone: a change of mode, owner or access list of
    // any of them changes who may reach the source's files, and is reported
    // as a change of the source's own folder.
    std::set<int> m_Above;
};

class VORSKWINDOWS_EXPORT WinNTDirectoryObserver : public VorskFile::DirectoryObserverCallInterface {
public:
    static constexpr std::uint32_t DEFAULT_RETRY_INTERVAL = 15000;
    static constexpr std::uint32_t MAX_RETRIES = 41;

    // `retryInterval` (ms): how long a disconnected source waits between
    // attempts to watch it again.
    explicit WinNTDirectoryObserver(std::uint32_t retryInterval = DEFAULT_RETRY_INTERVAL);
    // Detaches every source first.
    ~WinNTDirectoryObserver() override;

    // WindowsException (the system's text) when the directory cannot be
    // watched; the id is used up.
    std::int32_t AttachObserver(const std::u16string& directory, bool recurse,
                                const Vorsk::SmartPtr<VorskFile::ObserverCallInterface>& observer) override;
    // An unknown id does nothing.
    void DetachObserver(std::int32_t id) override;

    // For tests: while held, the listening thread reads no change (the
    // kernel queues them, and overflows once its queue is full); requests
    // are still served. Holding returns once the listening thread has seen
    // it, so no change made afterwards is read.
    void HoldEventReading(bool held);

private:
    using SourcePtr = Vorsk::SmartPtr<WinNTObserverSource>;

    void* EventsListenerThreadFnc(void*);
    void* RestartThreadFnc(void*);
    [[noreturn]] static void ThrowLastError();

    // Queues a request for `source` and waits for the listening thread to
    // carry it out.
    void Request(const SourcePtr& source);
    void HandleRequests();
    void HandleEvents();
    // Makes the source a user of the watch; the last user gone removes it.
    void AddUser(int watch, WinNTObserverSource& source);
    void RemoveUser(int watch, WinNTObserverSource& source);
    // Watches the folders above the source's own (WinNTObserverSource::m_Above).
    void WatchAbove(WinNTObserverSource& source);
    // Watches `relative` below the source and, with `scan`, every directory
    // under it, reporting what the scan finds as created.
    void WatchTree(WinNTObserverSource& source, const std::string& relative, bool scan,
                   std::vector<VorskFile::DeviceEvent>& found);
    void Unwatch(WinNTObserverSource& source, const std::string& prefix);
    void Disconnect(WinNTObserverSource& source);
    void ReportError(WinNTObserverSource& source, const std::string& relative, int error);

    std::map<std::int32_t, SourcePtr> m_Sources;
    std::atomic<std::int32_t> m_LastId{0};
    std::unique_ptr<Platform::DirectoryNotifier> m_Notifier;
    const std::uint32_t m_RetryInterval;
    std::unique_ptr<VorskThread::Thread> m_ListeningThread;
    std::unique_ptr<VorskThread::Thread> m_RestartThread;
    VorskThread::EventSemaphore m_RestartEvent{false, false};
    VorskThread::EventSemaphore m_WakeEvent{false, false};
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_ReadingHeld{false};
    // Posted by the listening thread when it goes round its loop held.
    VorskThread::EventSemaphore m_HeldSeen{false, false};
    VorskThread::CriticalSection m_Lock{4000};

    // Requests waiting for the listening thread.
    VorskThread::CriticalSection m_QueueLock{4000};
    std::deque<SourcePtr> m_Requests;

    // The listening thread's own: which sources each watch serves (one
    // directory has one watch, whoever watches it).
    std::map<int, std::vector<SourcePtr>> m_WatchUsers;
};

} // namespace VorskWindows
