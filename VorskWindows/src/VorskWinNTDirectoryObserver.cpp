/*
 * Watches directories through inotify and passes their changes to observers in batches. A
 * listening thread does the watching and reading, and it calls the observers; attaching and
 * detaching hand it a source through m_Requests and wait for its answer. The watch tables are
 * therefore used on that thread without a lock. A source whose root is lost becomes DISCONNECTED,
 * and a second thread, started on the first such loss, asks for it to be watched again until the
 * retries run out.
 */
#include <VorskWindows/VorskWinNTDirectoryObserver.h>

#include <VorskWindows/VorskWindowsExceptions.h>

#include <Platform/DirectoryNotifier.h>
#include <Platform/SystemError.h>
#include <Platform/Utf8.h>

#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskHandle.h>

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace VorskWindows {

namespace DirectoryObserverDetail {

// Strips trailing slashes so that a relative path can be joined with a single '/': "/srv/in//"
// becomes "/srv/in", while "/" alone stays.
std::string Native(const std::u16string& path)
{
    std::string native = Platform::NarrowFileName(path);
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    return native;
}

// The subdirectories and entries of `directory`, for a scan.
struct Entry {
    std::string name;
    bool directory;
};

// A directory that cannot be opened, perhaps because it has just been removed, gives an empty list
// instead of an error.
std::vector<Entry> List(const std::string& directory)
{
    std::vector<Entry> entries;
    const Vorsk::FindHandle listing(::opendir(directory.c_str()));
    if (!listing.IsValid())
        return entries;
    while (const dirent* entry = ::readdir(listing.Get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        bool isDirectory = entry->d_type == DT_DIR;
        // Some file systems do not tell the type in the listing. lstat does not follow links, so a
        // symbolic link to a directory is no directory here and the walk of a tree does not
        // descend into it.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status;
            isDirectory = ::lstat((directory + "/" + name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        entries.push_back({name, isDirectory});
    }
    return entries;
}

} // namespace DirectoryObserverDetail

// ---- WinNTObserverSource -----------------------------------------------------------

WinNTObserverSource::WinNTObserverSource(std::int32_t id, const std::u16string& path, bool recurse,
                                         RunningState state,
                                         const Vorsk::SmartPtr<VorskFile::ObserverCallInterface>& observer)
    : m_Id(id),
      m_SourcePath(path),
      m_NativePath(DirectoryObserverDetail::Native(path)),
      m_Recurse(recurse),
      m_Observer(observer),
      m_State(state)
{
    // A directory that cannot be opened makes the constructor throw, so AttachObserver fails
    // before it has registered anything.
    if (const int error = CheckDirectory())
        VORSK_THROW_WINDOWS_ERROR(error);
}

WinNTObserverSource::~WinNTObserverSource() = default;

// The state is shared by attaching callers, the listening thread and the restart thread, hence the
// lock. It covers a single read or write, not a test followed by a change.
WinNTObserverSource::RunningState WinNTObserverSource::State() const
{
    VorskThread::CriticalSectionLock hold(m_Lock);
    return m_State;
}

void WinNTObserverSource::State(RunningState state)
{
    VorskThread::CriticalSectionLock hold(m_Lock);
    m_State = state;
}

std::uint32_t WinNTObserverSource::NbRetries() const
{
    VorskThread::CriticalSectionLock hold(m_Lock);
    return m_Retries;
}

void WinNTObserverSource::NbRetries(std::uint32_t retries)
{
    VorskThread::CriticalSectionLock hold(m_Lock);
    m_Retries = retries;
}

// Answers 0 when the directory can be opened now, otherwise the error number of opendir.
int WinNTObserverSource::CheckDirectory() const
{
    const Vorsk::FindHandle listing(::opendir(m_NativePath.c_str()));
    return listing.IsValid() ? 0 : errno;
}

// Turns a path relative to the source into the full one given to observers. With the source
// "/srv/in", "sub/" gives "/srv/in/sub" and an empty path the source itself; a source "/" gets no
// second slash.
std::u16string WinNTObserverSource::FullPath(const std::string& relative) const
{
    std::string path = m_NativePath;
    if (!relative.empty()) {
        if (path != "/")
            path += '/';
        path += relative;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
    }
    return Platform::WidenFileName(path);
}

// ---- WinNTDirectoryObserver --------------------------------------------------------

WinNTDirectoryObserver::WinNTDirectoryObserver(std::uint32_t retryInterval)
    : m_Notifier(std::make_unique<Platform::DirectoryNotifier>()), m_RetryInterval(retryInterval)
{
    m_ListeningThread = std::make_unique<VorskThread::Thread>(
        "EventListener", VorskThread::MakeCallable([this](void*) { return EventsListenerThreadFnc(nullptr); }));
}

WinNTDirectoryObserver::~WinNTDirectoryObserver()
{
    // The ids are copied because DetachObserver erases from m_Sources, which would upset a loop
    // over the map. Detaching comes before m_Stop is set, since each detach needs the listening
    // thread to answer it.
    std::vector<std::int32_t> ids;
    {
        VorskThread::CriticalSectionLock hold(m_Lock);
        for (const auto& [id, source] : m_Sources)
            ids.push_back(id);
    }
    for (std::int32_t id : ids)
        DetachObserver(id);
    m_Stop = true;
    m_RestartEvent.Post();
    m_WakeEvent.Post();
    m_ListeningThread.reset();
    m_RestartThread.reset();
}

void WinNTDirectoryObserver::ThrowLastError()
{
    VORSK_THROW_WINDOWS_ERROR(errno);
}

// Returns once the listening thread has made its first attempt. The id is valid even if that
// attempt failed; the source is then DISCONNECTED and tried again later. It must not be called
// from an observer's callback: that runs on the listening thread, which would wait for itself.
std::int32_t WinNTDirectoryObserver::AttachObserver(const std::u16string& directory, bool recurse,
                                                    const Vorsk::SmartPtr<VorskFile::ObserverCallInterface>& observer)
{
    VorskThread::CriticalSectionLock hold(m_Lock);
    const std::int32_t id = ++m_LastId;
    SourcePtr source(new WinNTObserverSource(id, directory, recurse, WinNTObserverSource::START_PENDING, observer));
    // The first attach opens the notifier and only then starts the thread, because the thread
    // copies the descriptor once when it begins.
    if (m_Notifier->Descriptor() < 0) {
        if (const int error = m_Notifier->Open())
            VORSK_THROW_WINDOWS_ERROR(error);
        m_ListeningThread->Run();
    }
    // Registered before the request, so that the restart thread can find the source if its first
    // watch fails.
    m_Sources.emplace(id, source);
    Request(source);
    return id;
}

// An unknown id is ignored. The listening thread makes the callbacks and also answers the stop, so
// once it has answered no further callback comes for this id. As with attaching, a call from
// within a callback would wait for itself.
void WinNTDirectoryObserver::DetachObserver(std::int32_t id)
{
    VorskThread::CriticalSectionLock hold(m_Lock);
    const auto found = m_Sources.find(id);
    if (found == m_Sources.end())
        return;
    const SourcePtr source = found->second;
    source->State(WinNTObserverSource::STOP_PENDING);
    Request(source);
    m_Sources.erase(found);
}

// While reading is held, changes stay queued in the kernel, but attach and detach requests are
// still served. The wake-up is needed both ways: a poll already under way keeps its old set of
// descriptors until it returns.
void WinNTDirectoryObserver::HoldEventReading(bool held)
{
    m_HeldSeen.Reset();
    m_ReadingHeld = held;
    m_WakeEvent.Post();
    // A listening thread reading now would read what is written next; it
    // is waited for, unless there is none yet (it starts held).
    if (held && m_ListeningThread && m_ListeningThread->Running())
        m_HeldSeen.Wait(5000);
}

void WinNTDirectoryObserver::Request(const SourcePtr& source)
{
    // Reset before the source is queued; afterwards it could wipe out an answer already given.
    source->OperationEvent().Reset();
    {
        VorskThread::CriticalSectionLock hold(m_QueueLock);
        // Once the listening thread has gone nobody would answer.
        if (m_Stop.load() && m_ListeningThread && !m_ListeningThread->Running())
            return;
        m_Requests.push_back(source);
    }
    m_WakeEvent.Post();
    source->OperationEvent().Wait(VorskThread::INFINITE);
}

void* WinNTDirectoryObserver::EventsListenerThreadFnc(void*)
{
    pollfd waits[2] = {{m_WakeEvent.Handle()->Descriptor(), POLLIN, 0}, {m_Notifier->Descriptor(), POLLIN, 0}};
    while (!m_Stop.load()) {
        // While reading is held only the wake event is watched.
        const bool held = m_ReadingHeld.load();
        if (held)
            m_HeldSeen.Post();
        const nfds_t watched = held ? 1 : 2;
        // With only one descriptor watched, poll does not write this field, and a value from an
        // earlier round would look like new events.
        waits[1].revents = 0;
        if (::poll(waits, watched, -1) < 0 && errno != EINTR)
            break;
        if (waits[0].revents & POLLIN) {
            m_WakeEvent.Posted();
            HandleRequests();
        }
        // Asked again because a hold may have begun while poll was waiting.
        if ((waits[1].revents & POLLIN) && !m_ReadingHeld.load())
            HandleEvents();
    }
    // Answer whatever is still asked, so no caller waits for a thread that
    // has gone.
    VorskThread::CriticalSectionLock hold(m_QueueLock);
    for (const SourcePtr& source : m_Requests)
        source->OperationEvent().Post();
    m_Requests.clear();
    return nullptr;
}

// Carries out queued starts and stops on the listening thread. The queue is swapped out first, so
// its lock is not held during the tree walk or an observer's error callback.
void WinNTDirectoryObserver::HandleRequests()
{
    std::deque<SourcePtr> requests;
    {
        VorskThread::CriticalSectionLock hold(m_QueueLock);
        requests.swap(m_Requests);
    }
    for (const SourcePtr& source : requests) {
        switch (source->State()) {
        case WinNTObserverSource::START_PENDING: {
            std::vector<VorskFile::DeviceEvent> ignored;
            WatchTree(*source, "", false, ignored);
            // A failed root watch has gone through Disconnect, which leaves m_RootWatch at -1 and
            // the state DISCONNECTED. On success the retry count returns to zero, so a later loss
            // gets the full number of attempts.
            if (source->m_RootWatch >= 0) {
                source->State(WinNTObserverSource::RUNNING);
                source->NbRetries(0);
            }
            break;
        }
        case WinNTObserverSource::STOP_PENDING:
            Unwatch(*source, "");
            source->State(WinNTObserverSource::STOPPED);
            break;
        default:
            break;
        }
        // Posted after a failure as well: the caller waits without a time limit and reads the
        // outcome from the state.
        source->OperationEvent().Post();
    }
}

// Watches a directory and, for a recursive source, those below it. `relative` is empty for the
// root and otherwise ends in '/', as in "sub/", so an entry name can be appended directly. With
// `report` set the entries found are added to `found` as created. An error below the root is
// reported and skips that branch only; one at the root disconnects the source.
void WinNTDirectoryObserver::WatchTree(WinNTObserverSource& source, const std::string& relative, bool report,
                                       std::vector<VorskFile::DeviceEvent>& found)
{
    int watch = -1;
    const std::string directory = source.m_NativePath + (relative.empty() ? "" : "/" + relative);
    // The watch is made before the directory is listed. The other way round, an entry created
    // between the two steps would be missed; this way it may at worst turn up twice.
    if (const int error = m_Notifier->AddWatch(directory, watch)) {
        ReportError(source, relative, error);
        if (relative.empty())
            Disconnect(source);
        return;
    }
    source.m_Watches[watch] = relative;
    if (relative.empty()) {
        source.m_RootWatch = watch;
        WatchAbove(source);
    }
    AddUser(watch, source);
    if (!source.Recurse() && !report)
        return;
    // Entries made before the watch existed, and the directories below.
    for (const DirectoryObserverDetail::Entry& entry : DirectoryObserverDetail::List(directory)) {
        const std::string child = relative + entry.name;
        if (report)
            found.push_back({VorskFile::DeviceEvent::CREATED, source.FullPath(child), source.Id()});
        if (entry.directory && source.Recurse())
            WatchTree(source, child + "/", report, found);
    }
}

// Sources that share a directory share its watch, and m_WatchUsers lists who uses it. Adding a
// source twice changes nothing, so a tree can be walked again.
void WinNTDirectoryObserver::AddUser(int watch, WinNTObserverSource& source)
{
    std::vector<SourcePtr>& users = m_WatchUsers[watch];
    if (std::find_if(users.begin(), users.end(), [&](const SourcePtr& user) { return user.Get() == &source; }) ==
        users.end())
        users.emplace_back(&source);
}

void WinNTDirectoryObserver::RemoveUser(int watch, WinNTObserverSource& source)
{
    const auto users = m_WatchUsers.find(watch);
    if (users == m_WatchUsers.end())
        return;
    std::erase_if(users->second, [&](const SourcePtr& user) { return user.Get() == &source; });
    // The notifier's watch goes only with its last user, since other sources may still depend on
    // it.
    if (users->second.empty()) {
        m_Notifier->RemoveWatch(watch);
        m_WatchUsers.erase(users);
    }
}

void WinNTDirectoryObserver::WatchAbove(WinNTObserverSource& source)
{
    // The folders the kernel passes to reach the source where it lies (its
    // links resolved). One that cannot be watched (gone, the watch limit
    // reached) is left: its changes wait for the next refresh.
    char* resolved = ::realpath(source.m_NativePath.c_str(), nullptr);
    if (resolved == nullptr)
        return;
    std::string folder = resolved;
    std::free(resolved);
    // "/srv/data/in" leads to "/srv/data", "/srv" and "/", after which the loop ends. `folder` is
    // shortened before either `continue`, so a folder that is skipped cannot stall the loop.
    while (folder != "/") {
        const std::size_t slash = folder.rfind('/');
        folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
        int watch = -1;
        if (m_Notifier->AddAttributeWatch(folder, watch) != 0)
            continue;
        // A folder that is also one of the source's own (a link below it
        // back up the tree) keeps its full watch.
        if (source.m_Watches.contains(watch))
            continue;
        source.m_Above.insert(watch);
        AddUser(watch, source);
    }
}

// Drops the watches whose relative path begins with `prefix`. The closing '/' matters: "a/" takes
// "a/" and "a/b/" but leaves "ab/". An empty prefix matches all of them and also releases the root
// and the folders above.
void WinNTDirectoryObserver::Unwatch(WinNTObserverSource& source, const std::string& prefix)
{
    for (auto watch = source.m_Watches.begin(); watch != source.m_Watches.end();) {
        if (watch->second.compare(0, prefix.size(), prefix) != 0) {
            ++watch;
            continue;
        }
        RemoveUser(watch->first, source);
        watch = source.m_Watches.erase(watch);
    }
    if (prefix.empty()) {
        source.m_RootWatch = -1;
        for (const int above : source.m_Above)
            RemoveUser(above, source);
        source.m_Above.clear();
    }
}

// Gives up the watches of a source whose root is lost and leaves its recovery to the restart
// thread. That thread is created at the first loss, and the event wakes it without waiting for the
// retry interval.
void WinNTDirectoryObserver::Disconnect(WinNTObserverSource& source)
{
    Unwatch(source, "");
    source.State(WinNTObserverSource::DISCONNECTED);
    if (!m_RestartThread) {
        m_RestartThread = std::make_unique<VorskThread::Thread>(
            "NTDirObserver: Listener", VorskThread::MakeCallable([this](void*) { return RestartThreadFnc(nullptr); }));
        m_RestartThread->Run();
    }
    m_RestartEvent.Post();
}

void WinNTDirectoryObserver::ReportError(WinNTObserverSource& source, const std::string& relative, int error)
{
    source.Observer()->ErrorOccured(VorskFile::PathT<char16_t>(source.FullPath(relative)), source.Id(),
                                    Platform::SystemErrorText(error));
}

// Works in two passes: the events are first sorted into one batch per source while the watches are
// brought up to date, then each batch is delivered in one call. An overflow is dealt with last.
void WinNTDirectoryObserver::HandleEvents()
{
    std::vector<Platform::NotifyEvent> events;
    if (m_Notifier->Read(events) != 0)
        return;
    bool overflow = false;
    // The batches of the sources, in the order they first got an event.
    std::vector<std::pair<SourcePtr, std::vector<VorskFile::DeviceEvent>>> batches;
    // The reference holds only until the next call, because adding a source may move the batches
    // in memory.
    const auto batchOf = [&batches](const SourcePtr& source) -> std::vector<VorskFile::DeviceEvent>& {
        for (auto& batch : batches)
            if (batch.first.Get() == source.Get())
                return batch.second;
        return batches.emplace_back(source, std::vector<VorskFile::DeviceEvent>()).second;
    };
    for (const Platform::NotifyEvent& event : events) {
        // Tested before the lookup, since an overflow belongs to no single watch.
        if (event.mask & IN_Q_OVERFLOW) {
            overflow = true;
            continue;
        }
        // Events can still be queued for a watch that was dropped earlier, even within this same
        // batch; they find no user and are skipped.
        const auto users = m_WatchUsers.find(event.watch);
        if (users == m_WatchUsers.end())
            continue;
        // A copy, because Disconnect, Unwatch and WatchTree change m_WatchUsers during the loop.
        const std::vector<SourcePtr> sources = users->second;
        for (const SourcePtr& source : sources) {
            if (source->State() != WinNTObserverSource::RUNNING)
                continue;
            if (source->m_Above.contains(event.watch)) {
                // A folder above the source: its own attributes alone
                // matter (a watch shared with another source reports more).
                if ((event.mask & IN_ATTRIB) && event.name.empty())
                    batchOf(source).push_back({VorskFile::DeviceEvent::MODIFIED, source->FullPath(""), source->Id()});
                else if (event.mask & IN_IGNORED) {
                    source->m_Above.erase(event.watch);
                    RemoveUser(event.watch, *source);
                }
                continue;
            }
            const auto watched = source->m_Watches.find(event.watch);
            if (watched == source->m_Watches.end())
                continue;
            const bool root = event.watch == source->m_RootWatch;
            if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                // The root went away; a subdirectory's own end is reported
                // by its parent.
                if (root) {
                    Disconnect(*source);
                } else if (event.mask & IN_IGNORED) {
                    const std::string gone = watched->second;  // Unwatch erases the entry
                    Unwatch(*source, gone);
                }
                continue;
            }
            if (event.name.empty()) {
                // The source's own folder changed its mode, owner or access
                // list (a folder below reports it through its parent's
                // watch, by name).
                if (root && (event.mask & IN_ATTRIB))
                    batchOf(source).push_back({VorskFile::DeviceEvent::MODIFIED, source->FullPath(""), source->Id()});
                continue;
            }
            // The watch of "sub/" and the name "a.txt" give "sub/a.txt"; in the root the name
            // stands alone.
            const std::string relative = watched->second + event.name;
            std::vector<VorskFile::DeviceEvent>& batch = batchOf(source);
            // A rename within the tree arrives as two events and is passed on as the old name
            // DELETED and the new one CREATED.
            if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                batch.push_back({VorskFile::DeviceEvent::CREATED, source->FullPath(relative), source->Id()});
                // Files may already lie in the new directory before its watch exists, so the walk
                // adds them to the same batch.
                if ((event.mask & IN_ISDIR) && source->Recurse())
                    WatchTree(*source, relative + "/", true, batch);
            } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
                batch.push_back({VorskFile::DeviceEvent::DELETED, source->FullPath(relative), source->Id()});
                // A watch follows a directory that is moved away and would go on reporting under
                // the old path, so the whole branch is dropped. If it was moved within a recursive
                // source, the arrival event watches it anew.
                if (event.mask & IN_ISDIR)
                    Unwatch(*source, relative + "/");
            } else if (event.mask & (IN_MODIFY | IN_ATTRIB)) {
                batch.push_back({VorskFile::DeviceEvent::MODIFIED, source->FullPath(relative), source->Id()});
            }
        }
    }
    // The state is asked again: a source that lost its root during this round gets none of the
    // events gathered for it.
    for (const auto& [source, batch] : batches)
        if (source->State() == WinNTObserverSource::RUNNING && !batch.empty())
            source->Observer()->EventsOccurred(batch);
    if (overflow) {
        // Changes were lost: every running source hears of it.
        std::vector<SourcePtr> running;
        // A source stands under each of its watches but must be told once. The list is finished
        // before the walk below, which changes m_WatchUsers.
        for (const auto& [watch, users] : m_WatchUsers)
            for (const SourcePtr& user : users)
                if (user->State() == WinNTObserverSource::RUNNING &&
                    std::none_of(running.begin(), running.end(), [&](const SourcePtr& s) { return s.Get() == user.Get(); }))
                    running.push_back(user);
        // Directories made while changes were lost have no watch yet: the
        // trees are walked again (a watched directory keeps its watch).
        for (const SourcePtr& source : running) {
            if (source->Recurse()) {
                std::vector<VorskFile::DeviceEvent> ignored;
                WatchTree(*source, "", false, ignored);
            }
        }
        // The empty batch tells the observer that events are missing and it has to look for
        // itself. A source whose root failed during the walk is left out.
        for (const SourcePtr& source : running)
            if (source->State() == WinNTObserverSource::RUNNING)
                source->Observer()->EventsOccurred({});
    }
}

void* WinNTDirectoryObserver::RestartThreadFnc(void*)
{
    // A disconnection wakes the thread at once; then it tries every retry
    // interval while a source is still disconnected.
    std::uint32_t wait = m_RetryInterval;
    for (;;) {
        // A wait that runs out and a posted event both lead to a round; m_Stop tells the end
        // apart.
        m_RestartEvent.Wait(wait);
        if (m_Stop.load())
            return nullptr;
        // Held while Request waits for the listening thread, which works only because that thread
        // does not take m_Lock itself.
        VorskThread::CriticalSectionLock hold(m_Lock);
        for (const auto& [id, source] : m_Sources) {
            if (source->State() != WinNTObserverSource::DISCONNECTED)
                continue;
            // Tested here first, so a directory that is still missing costs no request and brings
            // no error callback to the observer.
            if (source->CheckDirectory() == 0) {
                source->State(WinNTObserverSource::START_PENDING);
                Request(source);
                if (source->State() != WinNTObserverSource::DISCONNECTED)
                    continue;
            }
            // Each failed round counts once. Were MAX_RETRIES 3, the first three failures would
            // raise the count to 3 and the fourth would stop the source, which stays in m_Sources
            // until it is detached.
            if (source->NbRetries() < MAX_RETRIES) {
                source->NbRetries(source->NbRetries() + 1);
            } else {
                // Gone for good: stopped without a word to the observer.
                source->State(WinNTObserverSource::STOP_PENDING);
                Request(source);
            }
        }
        // The wake-ups of this round's own failures are taken; a source
        // that disconnects meanwhile is disconnected below.
        m_RestartEvent.Posted();
        bool pending = false;
        for (const auto& [id, source] : m_Sources)
            pending = pending || source->State() == WinNTObserverSource::DISCONNECTED;
        // With nothing disconnected the thread sleeps without a limit until Disconnect or the
        // destructor posts the event.
        wait = pending ? m_RetryInterval : VorskThread::INFINITE;
    }
}

} // namespace VorskWindows
