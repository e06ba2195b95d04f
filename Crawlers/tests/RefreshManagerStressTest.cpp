// Many refresh commands of several sources under random adds, pauses,
// resumes, stops and pool changes from several threads: after every step
// each held key is in exactly one of the queue, the running table and the
// paused table, and waiting twins are not held; at the end every command
// the manager took is finished or paused, as its record says.

#include "RefreshTestSupport.h"

#include <Crawlers/CommandKey.h>
#include <Crawlers/RefreshManager.h>
#include <Crawlers/RefreshManagerException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan::Testing {
namespace {

// Work that takes a few milliseconds unless it is told to stop.
class BusyCommand : public RefreshCommand {
public:
    BusyCommand(CommandType type, const SourceKey& key, const std::u16string& uri, CommandPriority priority,
                const RecordPtr& record, MemoryIndexDispatcher* dispatcher, bool recursive, bool force,
                std::uint32_t milliseconds)
        : RefreshCommand(type, key, uri, 1, 500, {}, recursive, force, false, priority, dispatcher, record, 5, 5,
                         true),
          m_Milliseconds(milliseconds)
    {
    }

    // Restart does not continue from the last document; it works for the full time again, like
    // Execute.
    void Restart() override { Work(); }
    void Execute() override { Work(); }
    void UpdateSource() override {}

private:
    void Work()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_Milliseconds);
        // Returns at the deadline or soon after a stop request, which is looked at about every 200
        // microseconds. With 0 milliseconds the loop is normally not entered and no document is
        // reported.
        while (!StopRequested() && std::chrono::steady_clock::now() < end) {
            // Updates the record from the running thread while other threads pause, stop or
            // snapshot the manager.
            LastRefreshedDocument(URI() + u"/item");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    std::uint32_t m_Milliseconds;
};

// Checks the invariants on one snapshot; an empty text when they hold.
std::string CheckInvariants(const RefreshManager::Snapshot& snapshot)
{
    for (const CommandKey& key : snapshot.Held) {
        // Counted over all three containers together, so both a key that was lost (0) and one that
        // was moved without being removed (2) are caught.
        const auto count = std::count(snapshot.Queued.begin(), snapshot.Queued.end(), key) +
                           std::count(snapshot.Running.begin(), snapshot.Running.end(), key) +
                           std::count(snapshot.Paused.begin(), snapshot.Paused.end(), key);
        if (count != 1)
            return "a held key is in " + std::to_string(count) + " containers";
    }
    // The loop above cannot see a key that is placed but not held. With A and B held, A queued, B
    // running and C paused, each held key counts once, yet 3 placed against 2 held gives C away.
    const std::size_t placed = snapshot.Queued.size() + snapshot.Running.size() + snapshot.Paused.size();
    if (placed != snapshot.Held.size())
        return "containers hold keys that are not held";
    for (const RefreshCommandPtr& waiting : snapshot.WaitingCommands) {
        // Looks for the command itself, while the next search looks for its key: a twin is another
        // command with the same source, URI and type as a held one.
        if (std::find(snapshot.HeldCommands.begin(), snapshot.HeldCommands.end(), waiting) !=
            snapshot.HeldCommands.end())
            return "a waiting twin is held";
        if (std::find(snapshot.Held.begin(), snapshot.Held.end(), CommandKey(waiting)) == snapshot.Held.end())
            return "a waiting command has no held twin";
    }
    return std::string();
}

// Four threads drive one manager at random and check a snapshot after each step. Then the
// remaining work is drained and every created command is compared with its stored record.
TEST(RefreshManagerStressTest, RandomOperationsFromSeveralThreadsKeepTheInvariants)
{
    // The variable just has to exist, its value is not looked at. It raises the total from 4 * 150
    // = 600 steps to 12000.
    const bool soak = std::getenv("KYTO_SOAK") != nullptr;
    const int stepsPerThread = soak ? 3000 : 150;
    constexpr int THREADS = 4;
    const std::vector<SourceKey> sources{SourceKey(1, 1, 1), SourceKey(1, 1, 2), SourceKey(1, 2, 1)};
    // Three sources, four URIs and two types give just 24 keys, so the threads keep meeting on the
    // same ones and twins are common.
    const std::vector<std::u16string> uris{u"/a", u"/a/b", u"/c", u"/d"};

    // The store and the dispatcher are declared before the manager and therefore outlive it; the
    // commands it runs use both.
    RecordStore store;
    MemoryIndexDispatcher dispatcher;
    RefreshManager manager(VorskThread::ThreadPriority::NORMAL, 2);
    manager.Start(false);

    std::mutex createdLock;
    std::vector<RefreshCommandPtr> created;
    std::mutex failureLock;
    std::string failure;

    auto worker = [&](unsigned seed) {
        // Each thread has its own generator, as std::mt19937 may not be shared without a lock. The
        // fixed seeds repeat the draws of a thread but not how the threads interleave.
        std::mt19937 random(seed);
        auto pick = [&random](std::size_t size) { return static_cast<std::size_t>(random() % size); };
        for (int step = 0; step < stepsPerThread; ++step) {
            const SourceKey& source = sources[pick(sources.size())];
            const std::u16string& uri = uris[pick(uris.size())];
            const auto type = pick(2) == 0 ? RefreshCommand::SOURCE_REFRESH : RefreshCommand::URI_REFRESH;
            const CommandKey key(source, uri, type);
            // Four of the twelve numbers add a command, so that the other actions have something
            // to work on.
            switch (pick(12)) {
            case 0:
            case 1:
            case 2:
            case 3: {
                // About one command in eight is built on a paused record, as if left over from an
                // earlier run.
                const auto status = pick(8) == 0 ? RefreshInfo::REFRESH_PAUSED : RefreshInfo::REFRESH_PENDING;
                RefreshCommandPtr command(new BusyCommand(type, source, uri, static_cast<std::int32_t>(pick(4)),
                                                          store.NewRecord(source, status), &dispatcher, pick(2) == 0,
                                                          pick(2) == 0, static_cast<std::uint32_t>(pick(6))));
                {
                    // Noted before the manager sees it, so refused commands are examined at the
                    // end too. The lock is dropped before AddCommand; otherwise the adds would run
                    // one after another.
                    std::lock_guard<std::mutex> lock(createdLock);
                    created.push_back(command);
                }
                // A key that is already held is an expected outcome here. Another exception would
                // leave the thread function and end the whole process.
                try {
                    manager.AddCommand(command, pick(2) == 0);
                } catch (const RefreshCommandAlreadyExistsException&) {
                }
                break;
            }
            case 4:
                // The key is drawn at random and may not be held at all; this holds for pausing
                // and resuming as well.
                manager.StopCommand(key);
                break;
            case 5:
                manager.PauseCommand(key);
                break;
            case 6:
                manager.ResumeCommand(key);
                break;
            case 7:
                // Casts 0, 1 or 2 to an action, so a change to the enumeration has to be matched
                // here.
                manager.ExecuteActionOnSource(source, static_cast<RefreshManager::SourceAction>(pick(3)));
                break;
            case 8:
                // Gives a pool of 1 to 4 threads, not 0, with which nothing could run.
                manager.ConfigChanged(VorskThread::ThreadPriority::NORMAL, 1 + static_cast<std::uint32_t>(pick(4)));
                break;
            case 9:
                if (pick(4) == 0) {
                    // Each Pause is followed by a Resume on the same thread, so whatever the
                    // interleaving, the last of these calls is a Resume.
                    manager.Pause();
                    manager.Resume();
                }
                break;
            case 10:
                manager.UpdateSource(source);
                break;
            default:
                (void)manager.SourceExists(source);
                break;
            }
            // Other threads go on changing the manager meanwhile, so the snapshot has to be taken
            // as one consistent whole for the check to mean anything.
            const std::string problem = CheckInvariants(manager.TakeSnapshot());
            if (!problem.empty()) {
                std::lock_guard<std::mutex> lock(failureLock);
                failure = problem;
                // Ends this thread alone; the others run on, and the test fails after the join.
                return;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int index = 0; index < THREADS; ++index)
        threads.emplace_back(worker, 1234u + static_cast<unsigned>(index));
    // After the join, failure and created are read without their locks.
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(failure, "");

    // Everything not paused runs to its end.
    manager.Resume();
    // A limit for the draining, so that a command that gets stuck fails the test with the sizes
    // below instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const RefreshManager::Snapshot snapshot = manager.TakeSnapshot();
        ASSERT_EQ(CheckInvariants(snapshot), "");
        // Waiting twins of paused commands wait on.
        if (snapshot.Held.size() == snapshot.Paused.size())
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "held " << snapshot.Held.size() << ", queued " << snapshot.Queued.size() << ", running "
            << snapshot.Running.size() << ", paused " << snapshot.Paused.size() << ", waiting "
            << snapshot.Waiting.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const RefreshManager::Snapshot last = manager.TakeSnapshot();
    for (const RefreshCommandPtr& command : created) {
        // Searches for the command and not its key, since a refused or replaced twin has the same
        // key as a held one.
        const bool held = std::find(last.HeldCommands.begin(), last.HeldCommands.end(), command) !=
                          last.HeldCommands.end();
        const RefreshCommand::CommandStatus status = command->Status();
        // Read from the store, to show that the final state was written and not just set in
        // memory.
        const RefreshInfo::RefreshStatus stored = store.Stored(command->Record()).GetStatus();
        if (held) {
            EXPECT_EQ(status, RefreshCommand::STATUS_PAUSED);
            EXPECT_EQ(stored, RefreshInfo::REFRESH_PAUSED);
        } else if (status != RefreshCommand::STATUS_WAITING && status != RefreshCommand::STATUS_PAUSED) {
            // Taken and let go: finished. (Never-taken commands, refused,
            // replaced or dropped twins, keep the status they were built with.)
            EXPECT_EQ(status, RefreshCommand::STATUS_FINISHED);
            EXPECT_EQ(stored, RefreshInfo::REFRESH_ENDED);
        }
    }
    // These are all the sources the threads used. Stopping them must also let go of the paused
    // commands, or the manager would not be empty.
    manager.StopSource(sources[0]);
    manager.StopSource(sources[1]);
    manager.StopSource(sources[2]);
    EXPECT_TRUE(manager.Empty());
    manager.ShutDown();
}

} // namespace
} // namespace Tolvan::Testing
