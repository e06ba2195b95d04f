/*
 * Checks how ObserverCallInterface queues events and delivers them to virtual handlers on a thread
 * of its own. A test passes batches of DeviceEvent to EventsOccurred; between Start and Shutdown
 * the base sorts them by kind and calls the handlers, which write to a shared Log. The test thread
 * waits on that log for a number of calls and then compares them as text. The later tests stop or
 * destroy the receiver at awkward moments, and the last one feeds it from a fake directory
 * observer with a thread of its own.
 */
#include <VorskFile/VorskDirectoryObserverCallInterface.h>
#include <VorskFile/VorskObserverCallInterface.h>

#include <VorskFile/VorskPath.h>

#include <Platform/Utf8.h>

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using VorskFile::DeviceEvent;
using VorskFile::ObserverCallInterface;
using VorskFile::Testing::ScratchDirectory;
using namespace std::chrono_literals;

// What the handlers saw, kept apart from the receiver so that it outlives
// a receiver destroyed by its own handler.
struct Log {
    struct Call {
        std::string handler;
        std::string path;
        std::int32_t id;
        std::string threadName;
    };

    // Must run on the thread that made the handler call, because the thread name is read from the
    // caller.
    void Add(const std::string& handler, const VorskFile::PathT<char16_t>& path, std::int32_t id)
    {
        // Linux thread names take at most 15 characters and a terminator, so 16 bytes hold any of
        // them.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({handler, Platform::NarrowToUtf8(path.FullPath()), id, name});
        changed.notify_all();
    }

    // Returns true once at least `count` calls are logged and false when the limit passes. More
    // calls than asked for also satisfy it, so tests compare the full list afterwards.
    bool WaitFor(std::size_t count, std::chrono::milliseconds limit = 5s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return calls.size() >= count; });
    }

    // Renders each call as handler, path and id, for example "PathDeleted /a 7". The copy is made
    // under the lock, so a test can call this while handlers are still running.
    std::vector<std::string> Handlers()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> handlers;
        for (const Call& call : calls)
            handlers.push_back(call.handler + " " + call.path + " " + std::to_string(call.id));
        return handlers;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;
};

class Receiver : public ObserverCallInterface {
public:
    explicit Receiver(std::shared_ptr<Log> log) : m_Log(std::move(log)) {}
    // The delivery thread calls this class's overrides, which use m_Log. It has to stop here,
    // while the derived part still exists, and not first in the base destructor.
    ~Receiver() override { Shutdown(); }

    void FileCreated(const VorskFile::PathT<char16_t>& path, std::int32_t id) override { Handle("FileCreated", path, id); }
    void FileModified(const VorskFile::PathT<char16_t>& path, std::int32_t id) override { Handle("FileModified", path, id); }
    void DirectoryCreated(const VorskFile::PathT<char16_t>& path, std::int32_t id) override
    {
        Handle("DirectoryCreated", path, id);
    }
    void PathDeleted(const VorskFile::PathT<char16_t>& path, std::int32_t id) override { Handle("PathDeleted", path, id); }
    void ErrorOccured(const VorskFile::PathT<char16_t>& path, std::int32_t id, const std::u16string& message) override
    {
        // The message becomes part of the handler's name, so a comparison of Handlers() covers it
        // too.
        m_Log->Add("ErrorOccured(" + Platform::NarrowToUtf8(message) + ")", path, id);
    }

    // Runs in every handler after it was logged.
    std::function<void()> afterHandler;

private:
    // afterHandler may release the last reference and so destroy this object. It therefore comes
    // last, and nothing after it may touch a member.
    void Handle(const std::string& handler, const VorskFile::PathT<char16_t>& path, std::int32_t id)
    {
        m_Log->Add(handler, path, id);
        if (afterHandler)
            afterHandler();
    }

    std::shared_ptr<Log> m_Log;
};

// The default id explains the 7 at the end of many expected strings.
DeviceEvent Event(std::uint32_t kind, const std::string& path, std::int32_t id = 7)
{
    return DeviceEvent{kind, Platform::WidenUtf8(path), id};
}

// A directory observer that reports what it is told to, from a thread of
// its own, as a real one reports what it reads.
class FakeDirectoryObserver : public VorskFile::DirectoryObserverCallInterface {
public:
    // Joining here means that once the fake is gone, all its reports have been made.
    ~FakeDirectoryObserver() override
    {
        for (std::thread& thread : m_Threads)
            thread.join();
    }

    // Ids count up from 1. The thread captures copies of its arguments, so it holds its own
    // reference to the receiver and does not depend on the caller's variables.
    std::int32_t AttachObserver(const std::u16string& directory, bool,
                                const Vorsk::SmartPtr<ObserverCallInterface>& observer) override
    {
        const std::int32_t id = ++m_LastId;
        m_Threads.emplace_back([directory, observer, id] {
            const std::string root = Platform::NarrowToUtf8(directory);
            // Two batches go through the queue, while the error after them calls the handler
            // directly and bypasses it.
            observer->EventsOccurred({Event(DeviceEvent::CREATED, root + "/new.txt", id),
                                      Event(DeviceEvent::MODIFIED, root + "/new.txt", id)});
            observer->EventsOccurred({Event(DeviceEvent::DELETED, root + "/old.txt", id)});
            observer->ErrorOccured(VorskFile::PathT<char16_t>(directory), id, u"watch lost");
        });
        return id;
    }

    void DetachObserver(std::int32_t) override {}

private:
    std::int32_t m_LastId = 0;
    std::vector<std::thread> m_Threads;
};

class ObserverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A real file and a real directory are needed because created and modified events are
        // delivered according to what is on disk at that path.
        file = scratch.Create("file.txt", "x");
        directory = scratch.File("dir");
        ASSERT_EQ(::mkdir(directory.c_str(), 0777), 0);
        // The receiver is not started here: each test chooses whether events arrive before or
        // after Start.
        receiver = new Receiver(log);
    }

    ScratchDirectory scratch;
    std::string file;
    std::string directory;
    // Declared before the receiver and so destroyed after it.
    std::shared_ptr<Log> log = std::make_shared<Log>();
    Vorsk::SmartPtr<Receiver> receiver;
};

TEST_F(ObserverTest, DeliversByKindOnItsOwnThread)
{
    receiver->Start();
    receiver->EventsOccurred({
        Event(DeviceEvent::CREATED, file, 1),
        Event(DeviceEvent::CREATED, directory, 2),
        Event(DeviceEvent::CREATED, scratch.File("gone"), 3),   // dropped: no longer there
        Event(DeviceEvent::MODIFIED, directory, 4),             // a folder's rights changed
        Event(DeviceEvent::MODIFIED, scratch.File("gone"), 5),  // dropped
        Event(9, file, 6),                                      // unknown kind
        Event(DeviceEvent::DELETED, scratch.File("gone"), 7),   // always delivered
        Event(DeviceEvent::MODIFIED, file, 8),
    });
    // Five of the eight events should come through. The last one queued is among them, so the
    // dropped ones before it have been decided by the time it is logged.
    ASSERT_TRUE(log->WaitFor(5));
    // The loop below reads log->calls without its mutex, so delivery has to be over first.
    receiver->Shutdown();
    EXPECT_EQ(log->Handlers(), (std::vector<std::string>{
                                   "FileCreated " + file + " 1",
                                   "DirectoryCreated " + directory + " 2",
                                   "FileModified " + directory + " 4",
                                   "PathDeleted " + scratch.File("gone") + " 7",
                                   "FileModified " + file + " 8",
                               }));
    for (const Log::Call& call : log->calls)
        EXPECT_EQ(call.threadName, "Observer::Proce"); // the kernel keeps 15 bytes
}

TEST_F(ObserverTest, EventsQueuedBeforeStartAreDelivered)
{
    // These paths need not exist, since deletions are delivered without a look at the disk.
    receiver->EventsOccurred({Event(DeviceEvent::DELETED, "/a")});
    receiver->EventsOccurred({Event(DeviceEvent::DELETED, "/b"), Event(DeviceEvent::DELETED, "/c")});
    // Gives a delivery that should not happen time to show up.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(log->Handlers().empty());
    // Shutdown before Start leaves nothing running; Start runs all the same.
    receiver->Shutdown();
    receiver->Start();
    receiver->Start(); // nothing while running
    ASSERT_TRUE(log->WaitFor(3));
    EXPECT_EQ(log->Handlers(), (std::vector<std::string>{"PathDeleted /a 7", "PathDeleted /b 7", "PathDeleted /c 7"}));
}

TEST_F(ObserverTest, ShutdownFromAHandlerLeavesTheRestQueued)
{
    // exchange returns false on the first call alone, so the second Start is not stopped again.
    // The flag is shared because the handler for "/c" can still be running when the test body
    // returns.
    auto once = std::make_shared<std::atomic<bool>>(false);
    receiver->afterHandler = [this, once] {
        if (!once->exchange(true))
            receiver->Shutdown();
    };
    receiver->Start();
    receiver->EventsOccurred(
        {Event(DeviceEvent::DELETED, "/a"), Event(DeviceEvent::DELETED, "/b"), Event(DeviceEvent::DELETED, "/c")});
    ASSERT_TRUE(log->WaitFor(1));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(log->Handlers(), (std::vector<std::string>{"PathDeleted /a 7"}));

    // A later Start delivers what was left.
    receiver->Start();
    ASSERT_TRUE(log->WaitFor(3));
    EXPECT_EQ(log->Handlers().back(), "PathDeleted /c 7");
}

TEST_F(ObserverTest, ShutdownLetsTheRunningHandlerFinish)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool go = false;
    // The handler blocks on locals of this test, so it must have been let go before they leave
    // scope.
    receiver->afterHandler = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return go; });
    };
    receiver->Start();
    receiver->EventsOccurred({Event(DeviceEvent::DELETED, "/a"), Event(DeviceEvent::DELETED, "/b")});
    ASSERT_TRUE(log->WaitFor(1));
    // Shutdown is called on another thread so that this one stays free to release the handler.
    std::thread stopper([&] { receiver->Shutdown(); });
    // Give Shutdown the time to raise the stop, then let the handler end.
    std::this_thread::sleep_for(100ms);
    {
        // Setting the flag under the mutex keeps the handler from missing the wake-up between its
        // test of `go` and its wait.
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
    }
    changed.notify_all();
    stopper.join();
    // The stop was raised while "/a" was still in its handler, so "/b" must not have followed it.
    EXPECT_EQ(log->Handlers(), (std::vector<std::string>{"PathDeleted /a 7"}));
}

TEST_F(ObserverTest, DestroyedWithoutShutdown)
{
    // A receiver that does not shut down in its own destructor: the base
    // does it.
    class Bare : public ObserverCallInterface {
    public:
        explicit Bare(std::shared_ptr<Log> log) : m_Log(std::move(log)) {}
        void FileCreated(const VorskFile::PathT<char16_t>&, std::int32_t) override {}
        void FileModified(const VorskFile::PathT<char16_t>&, std::int32_t) override {}
        void DirectoryCreated(const VorskFile::PathT<char16_t>&, std::int32_t) override {}
        void PathDeleted(const VorskFile::PathT<char16_t>& path, std::int32_t id) override
        {
            m_Log->Add("PathDeleted", path, id);
        }
        void ErrorOccured(const VorskFile::PathT<char16_t>&, std::int32_t, const std::u16string&) override {}

    private:
        std::shared_ptr<Log> m_Log;
    };
    Vorsk::SmartPtr<Bare> bare(new Bare(log));
    bare->Start();
    bare->EventsOccurred({Event(DeviceEvent::DELETED, "/a")});
    // When the base destructor runs, the Bare part is already gone. The one event must therefore
    // be handled before the release, with none left that would need an override.
    ASSERT_TRUE(log->WaitFor(1));
    bare.Reset(); // returns: the idle thread was stopped and joined
    EXPECT_EQ(log->Handlers().size(), 1u);
}

TEST_F(ObserverTest, ReleasedFromItsOwnHandler)
{
    // The last reference goes inside a handler: the receiver is destroyed
    // on its own thread, which must not wait for itself, and delivers
    // nothing more.
    auto holder = std::make_shared<Vorsk::SmartPtr<Receiver>>(receiver);
    // From here the reference inside `holder` is the last one. The closure below also keeps
    // `holder`, a cycle that its own Reset breaks.
    receiver.Reset();
    (*holder)->afterHandler = [holder, log = log] {
        // The closure goes with the receiver: keep what is used after.
        const auto keptHolder = holder;
        const auto keptLog = log;
        keptHolder->Reset();
        // This entry shows that the release returned to the handler and did not block on its own
        // thread.
        keptLog->Add("Released", VorskFile::PathT<char16_t>(u"/"), 0);
    };
    (*holder)->Start();
    (*holder)->EventsOccurred({Event(DeviceEvent::DELETED, "/a"), Event(DeviceEvent::DELETED, "/b")});
    ASSERT_TRUE(log->WaitFor(2));
    // Time for "/b" to appear if the thread wrongly went on delivering.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(log->Handlers(), (std::vector<std::string>{"PathDeleted /a 7", "Released / 0"}));
    EXPECT_TRUE(holder->IsNull());
}

TEST_F(ObserverTest, ADirectoryObserverFeedsTheQueue)
{
    // The file must exist, or the created and modified events for it would be dropped. "old.txt"
    // is left missing, as its event is a deletion.
    const std::string created = scratch.Create("new.txt", "n");
    receiver->Start();
    {
        const Vorsk::SmartPtr<FakeDirectoryObserver> observer(new FakeDirectoryObserver);
        const std::int32_t id = observer->AttachObserver(Platform::WidenUtf8(scratch.Path()), true,
                                                         Vorsk::SmartPtr<ObserverCallInterface>(receiver.Get()));
        EXPECT_EQ(id, 1);
    }
    // Four calls: three events from the two batches and the direct error.
    ASSERT_TRUE(log->WaitFor(4));
    // The error comes straight from the observer's thread, at any point;
    // the batches reach the handlers in order on the receiver's thread.
    std::vector<std::string> queued;
    bool error = false;
    // The error can land anywhere among the others, so it is taken out before the order of the
    // queued calls is compared.
    for (const std::string& handler : log->Handlers()) {
        if (handler == "ErrorOccured(watch lost) " + scratch.Path() + " 1")
            error = true;
        else
            queued.push_back(handler);
    }
    EXPECT_TRUE(error);
    EXPECT_EQ(queued, (std::vector<std::string>{"FileCreated " + created + " 1", "FileModified " + created + " 1",
                                                "PathDeleted " + scratch.File("old.txt") + " 1"}));
}

} // namespace
