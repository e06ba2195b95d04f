#include <VorskFile/VorskDiskSpaceWatcher.h>

#include <VorskFile/VorskPath.h>

#include <VorskThread/VorskFunction.h>

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using VorskFile::DiskSpaceWatcher;
using VorskFile::DiskSpaceWatcherNotification;
using VorskFile::Testing::ScratchDirectory;
using namespace std::chrono_literals;

constexpr std::uint64_t ABOVE_ANY_DISK = std::numeric_limits<std::uint64_t>::max();
// Long enough that no second check comes during a test.
constexpr std::uint32_t ONE_HOUR = 3600;

// Records the calls of a watcher's function.
class WatchRecorder {
public:
    Vorsk::SmartPtr<VorskThread::Function> Function()
    {
        return VorskThread::MakeCallable([this](void* argument) {
            const auto& notifications = *static_cast<const DiskSpaceWatcher::Notifications*>(argument);
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Calls.push_back(notifications);
            m_Changed.notify_all();
        });
    }

    // Waits until `count` calls have been made; false after a time limit.
    bool WaitForCalls(std::size_t count, std::chrono::milliseconds limit = 5s)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, limit, [&] { return m_Calls.size() >= count; });
    }

    std::vector<DiskSpaceWatcher::Notifications> Calls()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<DiskSpaceWatcher::Notifications> m_Calls;
};

std::vector<std::string> Paths(const DiskSpaceWatcher::Notifications& notifications)
{
    std::vector<std::string> paths;
    for (const DiskSpaceWatcherNotification& notification : notifications)
        paths.push_back(notification.Path());
    return paths;
}

// A check runs at once after Resume: pausing and resuming forces one.
void CheckNow(DiskSpaceWatcher& watcher)
{
    watcher.Pause();
    watcher.Resume();
}

// A paused watcher: the check that construction starts is over, so no call
// comes before the test's own checks.
Vorsk::SmartPtr<DiskSpaceWatcher> PausedWatcher(const Vorsk::SmartPtr<VorskThread::Function>& function,
                                                std::uint32_t interval)
{
    const Vorsk::SmartPtr<DiskSpaceWatcher> watcher(new DiskSpaceWatcher(function, interval));
    watcher->Pause();
    return watcher;
}

TEST(DiskSpaceWatcher, ReportsDirectoriesBelowTheirMinimum)
{
    ScratchDirectory scratch;
    ASSERT_EQ(::mkdir(scratch.File("Data").c_str(), 0777), 0);
    const std::string file = scratch.Create("file.txt", "x");
    const std::string data = scratch.File("Data");

    WatchRecorder recorder;
    const Vorsk::SmartPtr<DiskSpaceWatcher> watcher = PausedWatcher(recorder.Function(), ONE_HOUR);
    watcher->AddWatchedPath(scratch.Path(), ABOVE_ANY_DISK);
    watcher->AddWatchedPath(file, ABOVE_ANY_DISK);                    // not a directory
    watcher->AddWatchedPath(scratch.File("missing"), ABOVE_ANY_DISK); // not there
    watcher->AddWatchedPath(data, 0);                                 // never below
    watcher->AddWatchedPath(data, ABOVE_ANY_DISK);
    watcher->Resume();
    ASSERT_TRUE(recorder.WaitForCalls(1));

    // One call with every directory below its minimum, in list order.
    const auto calls = recorder.Calls();
    const DiskSpaceWatcher::Notifications& last = calls.back();
    EXPECT_EQ(Paths(last), (std::vector<std::string>{scratch.Path(), data}));
    const std::uint64_t available = VorskFile::PathT<char>(scratch.Path()).GetAvailableDiskSpace();
    EXPECT_GT(last[0].Available(), 0u);
    EXPECT_LE(last[0].Available(), available + (std::uint64_t(1) << 30));
    EXPECT_EQ(last[0].Required(), ABOVE_ANY_DISK);
}

TEST(DiskSpaceWatcher, PauseAndResume)
{
    ScratchDirectory scratch;
    WatchRecorder recorder;
    const Vorsk::SmartPtr<DiskSpaceWatcher> watcher(new DiskSpaceWatcher(recorder.Function(), ONE_HOUR));
    EXPECT_FALSE(watcher->Paused());
    watcher->Pause();
    EXPECT_TRUE(watcher->Paused());
    watcher->Pause();
    EXPECT_TRUE(watcher->Paused());

    // A paused watcher checks nothing.
    watcher->AddWatchedPath(scratch.Path(), ABOVE_ANY_DISK);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(recorder.Calls().empty());

    // Resuming checks at once.
    watcher->Resume();
    EXPECT_FALSE(watcher->Paused());
    ASSERT_TRUE(recorder.WaitForCalls(1));
    // Resuming a running watcher starts no second thread, and no check.
    watcher->Resume();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(recorder.Calls().size(), 1u);
}

TEST(DiskSpaceWatcher, RemovesTheFirstMatchIgnoringCase)
{
    ScratchDirectory scratch;
    ASSERT_EQ(::mkdir(scratch.File("Data").c_str(), 0777), 0);
    WatchRecorder recorder;
    const Vorsk::SmartPtr<DiskSpaceWatcher> watcher = PausedWatcher(recorder.Function(), ONE_HOUR);
    watcher->AddWatchedPath(scratch.File("Data"), ABOVE_ANY_DISK);
    watcher->AddWatchedPath(scratch.Path(), ABOVE_ANY_DISK);
    watcher->AddWatchedPath(scratch.File("Data"), ABOVE_ANY_DISK - 1);
    watcher->RemoveWatchedPath(scratch.File("DATA"));
    watcher->RemoveWatchedPath(scratch.File("Dat"));
    watcher->Resume();
    ASSERT_TRUE(recorder.WaitForCalls(1));
    const auto first = recorder.Calls().back();
    EXPECT_EQ(Paths(first), (std::vector<std::string>{scratch.Path(), scratch.File("Data")}));
    EXPECT_EQ(first[1].Required(), ABOVE_ANY_DISK - 1);

    watcher->ClearWatchedPaths();
    CheckNow(*watcher);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(recorder.Calls().size(), 1u);
}

TEST(DiskSpaceWatcher, AZeroIntervalDoesNotSpin)
{
    ScratchDirectory scratch;
    WatchRecorder recorder;
    const Vorsk::SmartPtr<DiskSpaceWatcher> watcher = PausedWatcher(recorder.Function(), 0);
    watcher->AddWatchedPath(scratch.Path(), ABOVE_ANY_DISK);
    watcher->Resume();
    ASSERT_TRUE(recorder.WaitForCalls(1));
    std::this_thread::sleep_for(300ms);
    // One check a second at most.
    EXPECT_LE(recorder.Calls().size(), 2u);
}

// The function may pause, resume or destroy its own watcher: nothing waits
// for the calling thread, and one watching thread at most is left.
TEST(DiskSpaceWatcher, TheFunctionMayControlItsWatcher)
{
    ScratchDirectory scratch;
    // Shared with the function, which outlives the test on the thread that
    // destroys the watcher.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int calls = 0;
        Vorsk::SmartPtr<DiskSpaceWatcher> watcher;
    };
    const auto state = std::make_shared<State>();
    const auto function = VorskThread::MakeCallable([state](void*) {
        std::unique_lock<std::mutex> lock(state->mutex);
        ++state->calls;
        if (state->calls == 1) {
            state->watcher->Pause();
            state->watcher->Resume(); // a new thread checks at once
        } else if (state->calls == 2) {
            state->watcher->Pause();
        } else {
            // Destroyed from its own thread.
            Vorsk::SmartPtr<DiskSpaceWatcher> last = std::move(state->watcher);
            lock.unlock();
            last.Reset();
            lock.lock();
        }
        state->changed.notify_all();
    });
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->watcher = PausedWatcher(function, ONE_HOUR);
        state->watcher->AddWatchedPath(scratch.Path(), ABOVE_ANY_DISK);
        state->watcher->Resume();
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    ASSERT_TRUE(state->changed.wait_for(lock, 5s, [&] { return state->calls == 2; }));
    EXPECT_TRUE(state->watcher->Paused());
    state->watcher->Resume();
    ASSERT_TRUE(state->changed.wait_for(lock, 5s, [&] { return state->calls == 3 && state->watcher.IsNull(); }));
}

} // namespace
