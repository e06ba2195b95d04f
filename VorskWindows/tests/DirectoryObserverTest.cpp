// The directory observer: a scripted tree beside what inotifywait sees,
// renames, queue overflows, a removed and recreated root, attach and
// detach.

#include <VorskWindows/VorskWinNTDirectoryObserver.h>
#include <VorskWindows/VorskWindowsExceptions.h>

#include <VorskFile/VorskPath.h>

#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace VorskWindows {

namespace {

using namespace std::chrono_literals;
using VorskFile::DeviceEvent;

// Records every batch, on the observer's thread.
class Recorder : public VorskFile::ObserverCallInterface {
public:
    // The batch is stored and announced before the call blocks, so a test can see that a batch has
    // come while the listening thread is still held inside this callback. An empty batch is stored
    // like the others, as the overflow tests look for one.
    void EventsOccurred(const std::vector<DeviceEvent>& events) override
    {
        // A unique_lock, since the wait below must give m_Lock up while the thread is held. With
        // the lock kept, Hold(false) could never get in to release it.
        std::unique_lock<std::mutex> hold(m_Lock);
        m_Batches.push_back(events);
        // One condition variable serves two kinds of waiter: tests waiting for batches and the
        // listening thread waiting for its release. Each rechecks its own predicate, so notify_all
        // is needed; a single wake-up could go to the wrong one.
        m_Changed.notify_all();
        // A test may hold the listening thread here.
        m_Changed.wait(hold, [this] { return !m_Held; });
    }
    // The callbacks for single paths do nothing, because the tests judge by the batches alone.
    void FileCreated(const VorskFile::PathT<char16_t>&, std::int32_t) override {}
    void FileModified(const VorskFile::PathT<char16_t>&, std::int32_t) override {}
    void DirectoryCreated(const VorskFile::PathT<char16_t>&, std::int32_t) override {}
    void PathDeleted(const VorskFile::PathT<char16_t>&, std::int32_t) override {}
    void ErrorOccured(const VorskFile::PathT<char16_t>&, std::int32_t, const std::u16string& message) override
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Errors.push_back(message);
    }

    // Waits until `done` holds for the batches (at most `limit`).
    template <class Done>
    bool WaitFor(Done done, std::chrono::milliseconds limit = 5s)
    {
        std::unique_lock<std::mutex> hold(m_Lock);
        // The predicate is tried before any waiting, so batches recorded earlier count too, and
        // its last value is returned: false means the limit passed. It runs with m_Lock held and
        // so must not call Events, Batches or Hold, which take the same non-recursive mutex.
        return m_Changed.wait_for(hold, limit, [&] { return done(m_Batches); });
    }
    // Joins the batches in order of arrival. Empty batches leave no trace here, so a test for an
    // overflow has to look at the batches themselves.
    std::vector<DeviceEvent> Events()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        std::vector<DeviceEvent> all;
        for (const auto& batch : m_Batches)
            all.insert(all.end(), batch.begin(), batch.end());
        return all;
    }
    std::vector<std::vector<DeviceEvent>> Batches()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Batches;
    }
    // Holding does not interrupt anything at once: the next EventsOccurred still records its batch
    // and then blocks. Releasing notifies under the same lock, so the wake-up cannot be lost
    // between the predicate check and the wait.
    void Hold(bool held)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Held = held;
        m_Changed.notify_all();
    }

private:
    // Guards the batches, the errors and m_Held, which the listening thread and the test thread
    // both use.
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<std::vector<DeviceEvent>> m_Batches;
    std::vector<std::u16string> m_Errors;
    bool m_Held = false;
};

std::string Describe(const DeviceEvent& event)
{
    // Indexed by the event's kind, so the order must follow the numbers of the kinds: 0 modified,
    // 1 created, 2 deleted. A kind of 1 on /r/a becomes "created /r/a", the form into which the
    // inotifywait lines are also brought.
    static const char* const KINDS[] = {"modified", "created", "deleted"};
    return std::string(KINDS[event.kind]) + " " + Platform::NarrowToUtf8(event.path);
}

// The whole path must match, not only its last part, so callers pass what Make returns.
bool Contains(const std::vector<DeviceEvent>& events, std::uint32_t kind, const std::string& path)
{
    return std::any_of(events.begin(), events.end(), [&](const DeviceEvent& event) {
        return event.kind == kind && Platform::NarrowToUtf8(event.path) == path;
    });
}

class DirectoryObserverTest : public ::testing::Test {
protected:
    std::string Make(const std::string& name) const { return m_Root.File(name); }
    std::u16string Root() const { return Platform::WidenUtf8(m_Root.Path()); }

    // GoogleTest builds a new fixture for each test, so the tests share no tree. As a fixture
    // member it also outlives the recorders and observers, which are locals of the test body.
    Vorsk::Testing::ScratchDirectory m_Root;
};

// Makes one change at a time, waits until both watchers have reported it, and at the end compares
// the two complete lists, order and repeats included.
TEST_F(DirectoryObserverTest, ScriptedTreeAsInotifywaitSeesIt)
{
    if (std::system("command -v inotifywait >/dev/null") != 0)
        GTEST_SKIP() << "inotifywait is not installed";
    Vorsk::SmartPtr<Recorder> recorder(new Recorder);
    Vorsk::SmartPtr<WinNTDirectoryObserver> observer(new WinNTDirectoryObserver);
    const std::int32_t id = observer->AttachObserver(Root(), true, recorder);

    // inotifywait on the same tree, its files outside it: the events on
    // standard output, its "Watches established." on standard error.
    Vorsk::Testing::ScratchDirectory files;
    // A log inside the watched tree would itself be a change for each line written to it, and the
    // watchers would go on reporting their own output.
    const std::string log = files.File("inotifywait.log");
    const std::string status = files.File("inotifywait.err");
    // The child leaves through _exit if the exec fails, so it never returns into the test body or
    // runs the parent's exit handlers. The status file then lacks the expected words and the wait
    // below runs out.
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errors = ::open(status.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(output, 1);
        ::dup2(errors, 2);
        ::execlp("inotifywait", "inotifywait", "-m", "-r", "-e", "create,moved_to,delete,moved_from,modify,attrib",
                 "--format", "%e %w%f", m_Root.Path().c_str(), nullptr);
        ::_exit(127);
    }
    // What a condition another process brings about needs: a look every
    // few milliseconds, with a bound for a watcher that never gets there.
    const auto eventually = [](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        // The condition is tried before the deadline is looked at, so one that already holds
        // returns without sleeping.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    };
    const auto watching = [&] {
        return Vorsk::Testing::ReadFile(status).find("Watches established.") != std::string::npos;
    };
    // No change may be made before this point: the observer is already attached and would report
    // it, while inotifywait would miss it, and the lists could no longer agree.
    ASSERT_TRUE(eventually(watching)) << Vorsk::Testing::ReadFile(status);

    // Its lines as "kind path".
    const auto theirLines = [&log] {
        std::vector<std::string> theirs;
        std::istringstream lines(Vorsk::Testing::ReadFile(log));
        for (std::string line; std::getline(lines, line);) {
            // Only the first space separates the two parts, so a path with spaces stays whole.
            // "CREATE,ISDIR /r/a" splits into "CREATE,ISDIR" and "/r/a" and becomes "created
            // /r/a".
            const std::string events = line.substr(0, line.find(' '));
            std::string path = line.substr(line.find(' ') + 1);
            // A search within the event names, since inotifywait joins several with commas and
            // adds ISDIR for folders.
            const auto has = [&events](const char* name) { return events.find(name) != std::string::npos; };
            if (has("CREATE") || has("MOVED_TO"))
                theirs.push_back("created " + path);
            else if (has("DELETE") || has("MOVED_FROM"))
                theirs.push_back("deleted " + path);
            else if (has("MODIFY") || has("ATTRIB"))
                theirs.push_back("modified " + path);
        }
        return theirs;
    };
    const auto ourLines = [&recorder] {
        std::vector<std::string> ours;
        for (const DeviceEvent& event : recorder->Events())
            ours.push_back(Describe(event));
        return ours;
    };
    // Each step waits until both have seen its last change `times` times:
    // the next change never meets an unread one of the same kind, which
    // the kernel would fold into it, and a new folder is watched by both
    // before anything is made in it.
    const auto seen = [&](const std::string& kind, const std::string& name, std::size_t times = 1) {
        // The count runs from the start of the test, not from the last step, so a second change of
        // one file has to ask for 2. Surplus lines pass here, but the comparison of the full lists
        // at the end still finds them.
        const std::string line = kind + " " + Make(name);
        return eventually([&] {
            const auto theirs = theirLines();
            const auto ours = ourLines();
            return static_cast<std::size_t>(std::count(theirs.begin(), theirs.end(), line)) >= times &&
                   static_cast<std::size_t>(std::count(ours.begin(), ours.end(), line)) >= times;
        });
    };

    Vorsk::Testing::WriteFile(Make("report.txt"), "draft");
    // Making and filling the file gives a created line and then a modified one. The wait is for
    // the later, which covers both.
    ASSERT_TRUE(seen("modified", "report.txt"));
    { std::ofstream(Make("report.txt"), std::ios::app) << " more"; }
    // One modified line comes from the first write and one from the append.
    ASSERT_TRUE(seen("modified", "report.txt", 2));
    ASSERT_EQ(std::rename(Make("report.txt").c_str(), Make("final.txt").c_str()), 0);
    // A rename gives two events, the old name gone and the new name there; waiting for the second
    // covers the first.
    ASSERT_TRUE(seen("created", "final.txt"));
    ASSERT_EQ(::mkdir(Make("a").c_str(), 0700), 0);
    ASSERT_TRUE(seen("created", "a"));
    ASSERT_EQ(::mkdir(Make("a/b").c_str(), 0700), 0);
    ASSERT_TRUE(seen("created", "a/b"));
    Vorsk::Testing::WriteFile(Make("a/b/note.txt"), "x");
    ASSERT_TRUE(seen("modified", "a/b/note.txt"));
    ASSERT_EQ(::chmod(Make("a/b/note.txt").c_str(), 0600), 0);
    // The chmod changes no content, but a change of attributes counts as modified on both sides,
    // so this is the second such line after the one from the write.
    ASSERT_TRUE(seen("modified", "a/b/note.txt", 2));
    ASSERT_EQ(std::system(("rm -r '" + Make("a") + "'").c_str()), 0);
    // rm -r works from the inside out: note.txt, then b, then a. The folder a goes last, so its
    // line shows that the others have been reported.
    ASSERT_TRUE(seen("deleted", "a"));
    ASSERT_EQ(::unlink(Make("final.txt").c_str()), 0);
    ASSERT_TRUE(seen("deleted", "final.txt"));
    ::kill(watcher, SIGTERM);
    ::waitpid(watcher, nullptr, 0);
    // Read again only after the watcher has been ended and waited for, so the log can no longer
    // grow.
    const std::vector<std::string> theirs = theirLines();

    std::vector<std::string> ours;
    for (const DeviceEvent& event : recorder->Events()) {
        EXPECT_EQ(event.observerId, id);
        ours.push_back(Describe(event));
    }
    // Without this, two empty lists would count as agreement.
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(ours, theirs);
    // The rename: the old name deleted, then the new one created.
    const auto renamed = std::find(ours.begin(), ours.end(), "deleted " + Make("report.txt"));
    ASSERT_NE(renamed, ours.end());
    EXPECT_EQ(*(renamed + 1), "created " + Make("final.txt"));
}

TEST_F(DirectoryObserverTest, NewSubdirectoriesAreScanned)
{
    Vorsk::SmartPtr<Recorder> recorder(new Recorder);
    Vorsk::SmartPtr<WinNTDirectoryObserver> observer(new WinNTDirectoryObserver);
    observer->AttachObserver(Root(), true, recorder);
    // Made in one go: the deepest entries exist before their directory is
    // watched, and are found by the scan.
    ASSERT_EQ(std::system(("mkdir -p '" + Make("x/y/z") + "' && touch '" + Make("x/y/z/deep.txt") + "'").c_str()), 0);
    // Looks through all batches so far, not just new ones, so the order of the questions does not
    // matter: x/y/z may have been reported before deep.txt and is still found when asked for
    // second.
    const auto created = [&](const std::string& path) {
        return recorder->WaitFor([&](const auto& batches) {
            for (const auto& batch : batches)
                if (Contains(batch, DeviceEvent::CREATED, path))
                    return true;
            return false;
        });
    };
    EXPECT_TRUE(created(Make("x/y/z/deep.txt")));
    EXPECT_TRUE(created(Make("x/y/z")));
    // And watched from then on.
    Vorsk::Testing::WriteFile(Make("x/y/z/later.txt"), "x");
    EXPECT_TRUE(created(Make("x/y/z/later.txt")));

    // Without recursion nothing below the root is seen.
    Vorsk::SmartPtr<Recorder> flat(new Recorder);
    // A second source on the same observer, with a recorder of its own, since the first one still
    // watches the whole tree and reports both files written below.
    observer->AttachObserver(Platform::WidenUtf8(Make("x")), false, flat);
    // Written before seen.txt, so that a wrong report of it would not simply be still to come when
    // seen.txt is reported.
    Vorsk::Testing::WriteFile(Make("x/y/ignored.txt"), "x");
    Vorsk::Testing::WriteFile(Make("x/seen.txt"), "x");
    EXPECT_TRUE(flat->WaitFor([&](const auto& batches) { return !batches.empty(); }));
    // The wait above ends with the first batch. The pause lets the rest come in, without which the
    // check for an absent event would prove little.
    std::this_thread::sleep_for(100ms);
    const auto events = flat->Events();
    EXPECT_TRUE(Contains(events, DeviceEvent::CREATED, Make("x/seen.txt")));
    EXPECT_FALSE(Contains(events, DeviceEvent::CREATED, Make("x/y/ignored.txt")));
}

TEST_F(DirectoryObserverTest, OverflowGivesAnEmptyBatch)
{
    // Keeps this value if the file cannot be opened, because the extraction then leaves the
    // variable alone.
    int limit = 16384;
    { std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit; }
    if (limit > 200000)
        GTEST_SKIP() << "the kernel queue is too large to overflow quickly";
    Vorsk::SmartPtr<Recorder> recorder(new Recorder);
    Vorsk::SmartPtr<WinNTDirectoryObserver> observer(new WinNTDirectoryObserver);
    observer->AttachObserver(Root(), false, recorder);
    // Hold the listening thread in its first batch while the queue fills.
    recorder->Hold(true);
    Vorsk::Testing::WriteFile(Make("first"), "x");
    // Once this batch is recorded, with m_Held already set, the thread cannot leave the callback
    // and so reads nothing more from the queue.
    ASSERT_TRUE(recorder->WaitFor([](const auto& batches) { return !batches.empty(); }));
    const int one = ::open(Make("one").c_str(), O_WRONLY | O_CREAT, 0600);
    const int two = ::open(Make("two").c_str(), O_WRONLY | O_CREAT, 0600);
    // The writes alternate between two files because the kernel merges an event with an identical
    // unread one before it. A limit of 16384 gives 17384 writes, 1000 more than the queue takes.
    // Each goes to offset 0, so the files stay one byte long.
    for (int i = 0; i < limit + 1000; ++i)
        ASSERT_EQ(::pwrite(i % 2 ? one : two, "x", 1, 0), 1);
    ::close(one);
    ::close(two);
    recorder->Hold(false);
    EXPECT_TRUE(recorder->WaitFor([](const auto& batches) {
        // The first batch was recorded before the queue filled, so it is passed over. The
        // assertion above guarantees that it exists, which keeps begin() + 1 within range.
        return std::any_of(batches.begin() + 1, batches.end(), [](const auto& batch) { return batch.empty(); });
    }));
}

TEST_F(DirectoryObserverTest, AnOverflowWalksTheTreesAgain)
{
    int limit = 16384;
    { std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit; }
    if (limit > 200000)
        GTEST_SKIP() << "the kernel queue is too large to overflow quickly";
    Vorsk::SmartPtr<Recorder> recorder(new Recorder);
    Vorsk::SmartPtr<WinNTDirectoryObserver> observer(new WinNTDirectoryObserver);
    observer->AttachObserver(Root(), true, recorder);
    // Nothing is read while the queue overflows and a folder is made: its
    // creation is lost with the rest.
    observer->HoldEventReading(true);
    // Two files in turn: the kernel merges repeats of one event.
    const int one = ::open(Make("one").c_str(), O_WRONLY | O_CREAT, 0600);
    const int two = ::open(Make("two").c_str(), O_WRONLY | O_CREAT, 0600);
    // All the writes come before the folders are made, so the queue is already full by then and
    // has no room for their creation events.
    for (int i = 0; i < limit + 1000; ++i)
        ASSERT_EQ(::pwrite(i % 2 ? one : two, "x", 1, 0), 1);
    ::close(one);
    ::close(two);
    ::mkdir(Make("lost").c_str(), 0755);
    ::mkdir(Make("lost/deeper").c_str(), 0755);
    observer->HoldEventReading(false);
    // No batch is skipped here, unlike in the test before, since nothing was recorded ahead of the
    // hold. An assertion, as the write below only has meaning once the overflow has been reported.
    ASSERT_TRUE(recorder->WaitFor([](const auto& batches) {
        return std::any_of(batches.begin(), batches.end(), [](const auto& batch) { return batch.empty(); });
    }));
    // The folder made in the lost window has its watch now.
    Vorsk::Testing::WriteFile(Make("lost/deeper/seen.txt"), "x");
    EXPECT_TRUE(recorder->WaitFor([this](const auto& batches) {
        for (const auto& batch : batches)
            if (Contains(batch, DeviceEvent::CREATED, Make("lost/deeper/seen.txt")))
                return true;
        return false;
    }));
}

TEST_F(DirectoryObserverTest, RemovedRootIsWatchedAgain)
{
    // A folder below the scratch directory, so it can be removed and made again while the scratch
    // directory itself stays.
    const std::string root = Make("watched");
    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    Vorsk::SmartPtr<Recorder> recorder(new Recorder);
    Vorsk::SmartPtr<WinNTDirectoryObserver> observer(new WinNTDirectoryObserver(50));
    observer->AttachObserver(Platform::WidenUtf8(root), false, recorder);
    ASSERT_EQ(::rmdir(root.c_str()), 0);
    // Leaves the observer time to meet a root that is really absent, not one replaced at once.
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    // Watched again within a few retry intervals.
    bool seen = false;
    // A file written before the watch is back may go unseen, so the test keeps trying: up to 40
    // rounds of 100 ms, about four seconds. Each round uses a new name, so each makes a new file.
    for (int attempt = 0; attempt < 40 && !seen; ++attempt) {
        Vorsk::Testing::WriteFile(root + "/again" + std::to_string(attempt), "x");
        seen = recorder->WaitFor(
            [](const auto& batches) {
                for (const auto& batch : batches)
                    if (!batch.empty())
                        return true;
                return false;
            },
            100ms);
    }
    EXPECT_TRUE(seen);
}

TEST_F(DirectoryObserverTest, AttachAndDetach)
{
    Vorsk::SmartPtr<Recorder> recorder(new Recorder);
    Vorsk::SmartPtr<WinNTDirectoryObserver> observer(new WinNTDirectoryObserver);
    // Written out instead of EXPECT_THROW because the message is checked too.
    try {
        observer->AttachObserver(Platform::WidenUtf8(Make("missing")), true, recorder);
        ADD_FAILURE() << "no exception";
    } catch (const WindowsException& error) {
        EXPECT_EQ(error.WhatUtf8(), "No such file or directory");
    }
    // Two sources on one directory share its watch; detaching one leaves
    // the other watching.
    Vorsk::SmartPtr<Recorder> other(new Recorder);
    const std::int32_t first = observer->AttachObserver(Root(), false, recorder);
    // The trailing slash makes a different string for the same directory, yet the source still
    // gets an id of its own.
    const std::int32_t second = observer->AttachObserver(Root() + u"/", false, other);
    EXPECT_NE(first, second);
    observer->DetachObserver(first);
    // Detaching an id a second time, or one that was not handed out here, must pass without an
    // exception and leave the other source alone.
    observer->DetachObserver(first);
    observer->DetachObserver(12345);
    Vorsk::Testing::WriteFile(Make("after"), "x");
    EXPECT_TRUE(other->WaitFor([](const auto& batches) { return !batches.empty(); }));
    // Looked at only after the other recorder has its batch, so the change has been through the
    // observer. It also shows that the failed attach to the missing folder reported nothing to
    // this recorder.
    EXPECT_TRUE(recorder->Batches().empty());
    // Destroying the observer detaches what is still attached.
    observer.Reset();
}

} // namespace
} // namespace VorskWindows
