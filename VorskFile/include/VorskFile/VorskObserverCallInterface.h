#pragma once
// The receiver of file-system changes.
//
// A directory observer (DirectoryObserverCallInterface) hands a receiver
// batches of DeviceEvent records through EventsOccurred, from the
// observer's own thread. The receiver queues them and, on its thread
// "Observer::ProcessEvents", delivers them one by one, in the order
// queued, to the handlers of its derived class, checking the file system
// at that moment:
//   - MODIFIED: FileModified, only when the path names an existing file;
//   - CREATED: DirectoryCreated for an existing directory, FileCreated for
//     an existing file, nothing when the path has gone again;
//   - DELETED: PathDeleted, always;
//   - any other kind: nothing.
// Handlers run one at a time and never under the queue's lock.
// ErrorOccured is called by the directory observer directly, on its own
// thread, and may run at the same time as a queued handler.
//
// Start starts the thread (nothing while it runs); Shutdown stops it,
// letting a running handler finish and delivering none of the events still
// queued. Both may be called from a handler. Events queued while the
// receiver is stopped are delivered once it is started.
//
// The destructor shuts the thread down first when the owner has not. It
// runs after the derived class's destructor, though, so a derived receiver
// whose handlers use its own members calls Shutdown in its own destructor.

#include <VorskFile/VorskFileExport.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VorskFile {

template <class C>
class PathT;

namespace Detail {
class ThreadKeeper;
}

// One change seen by a directory observer.
struct VORSKFILE_EXPORT DeviceEvent {
    enum Kind : std::uint32_t {
        MODIFIED = 0, // a file was modified
        CREATED = 1,  // a file or directory was created (also the new name
                      // of a renamed item)
        DELETED = 2,  // a file or directory was deleted (also the old name
                      // of a renamed item)
    };

    std::uint32_t kind = MODIFIED;
    // The full path of the item.
    std::u16string path;
    // The id that AttachObserver returned for the attachment that saw it.
    std::int32_t observerId = 0;
};

class VORSKFILE_EXPORT ObserverCallInterface : public Vorsk::RefCounted {
public:
    ~ObserverCallInterface() override;

    ObserverCallInterface(const ObserverCallInterface&) = delete;
    ObserverCallInterface& operator=(const ObserverCallInterface&) = delete;

    // Starts the thread "Observer::ProcessEvents"; nothing while it runs.
    // The thread library's exceptions pass through.
    void Start();
    // Stops the thread, waiting for it unless called from a handler.
    void Shutdown();

    // Queues a copy of every event, in order, and wakes the thread once.
    // Callable from any thread.
    virtual void EventsOccurred(const std::vector<DeviceEvent>& events);

    // The handlers, given the item's path and the attachment's id.
    // FileModified is told of a file's change and of a folder's (its mode,
    // owner or access list: who may reach what lies below it).
    virtual void FileCreated(const PathT<char16_t>& path, std::int32_t observerId) = 0;
    virtual void FileModified(const PathT<char16_t>& path, std::int32_t observerId) = 0;
    virtual void DirectoryCreated(const PathT<char16_t>& path, std::int32_t observerId) = 0;
    virtual void PathDeleted(const PathT<char16_t>& path, std::int32_t observerId) = 0;
    // Watching the attachment's directory failed; `message` is the
    // system's text for the error.
    virtual void ErrorOccured(const PathT<char16_t>& path, std::int32_t observerId, const std::u16string& message) = 0;

protected:
    ObserverCallInterface();

private:
    struct Queue;

    // Shared with the thread, which may outlive a receiver destroyed from
    // one of its handlers.
    std::shared_ptr<Queue> m_Queue;
    std::unique_ptr<Detail::ThreadKeeper> m_Thread;
};

} // namespace VorskFile
