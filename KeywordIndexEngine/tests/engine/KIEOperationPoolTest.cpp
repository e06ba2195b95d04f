// The engine operation pool: one job per slice, copies for all but the
// last slice, every slice run to the end, and the first failure in set
// order raised with its class on the caller's thread.

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineOperation.h>

#include "ContainerTestSupport.h"

#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskLogProgressWrappers.h>
#include <VorskThread/VorskThreadPool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <typeinfo>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using ContainerTesting::ContainerCallJournal;
using ContainerTesting::ContainerFakeSlice;
using Tolvan::KeywordIndexEngineOperation;
using Tolvan::KeywordIndexEngineSlices;
using OperationRef = Vorsk::RefCount<KeywordIndexEngineOperation>;

// Counts its copies and records which object ran on which slice.
class CountingOperation : public KeywordIndexEngineOperation {
public:
    // Held by shared_ptr in the given operation and in its copies, so the test can still read the
    // counts after the copies are gone. The mutex guards both fields, because workers append to
    // runs at the same time.
    struct Shared {
        std::mutex mutex;
        std::uint32_t clones = 0;
        std::vector<std::pair<const void*, std::string>> runs;
    };
    explicit CountingOperation(std::shared_ptr<Shared> shared) : m_Shared(std::move(shared)) {}
    // The copy gets the same Shared, so its run lands in the same list as the original's and the
    // count covers the whole family of copies.
    KeywordIndexEngineOperation* Clone() override
    {
        std::lock_guard<std::mutex> guard(m_Shared->mutex);
        ++m_Shared->clones;
        return new CountingOperation(m_Shared);
    }

protected:
    // Keeps the object's address purely for comparison and never follows it, so a copy may be dead
    // by the time the test looks. The static_cast holds because the fixture puts nothing but
    // ContainerFakeSlice objects into the set.
    void Execute() override
    {
        std::lock_guard<std::mutex> guard(m_Shared->mutex);
        m_Shared->runs.emplace_back(this, static_cast<ContainerFakeSlice&>(Slice()).Name());
    }

private:
    std::shared_ptr<Shared> m_Shared;
};

class OperationPool : public testing::Test {
protected:
    OperationPool() : m_Pool("KIEOperationPool", 1) {}

    // `count` slices named s0, s1, ...; the set orders them by address,
    // so the test reads the order from the set.
    void MakeSlices(std::size_t count)
    {
        for (std::size_t index = 0; index < count; ++index) {
            // The name comes from m_Owned.size() and not from index, so a second call goes on
            // counting: MakeSlices(1) followed by MakeSlices(3) gives s0, then s1, s2 and s3.
            m_Owned.push_back(std::make_unique<ContainerFakeSlice>("s" + std::to_string(m_Owned.size()), m_Journal));
            m_Slices.insert(m_Owned.back().get());
        }
    }
    ContainerFakeSlice& InSetOrder(std::size_t position)
    {
        // The position must be below m_Slices.size(), as std::next does not check the end.
        // Creation order and set order can differ, so position 0 need not be s0.
        return static_cast<ContainerFakeSlice&>(**std::next(m_Slices.begin(), static_cast<std::ptrdiff_t>(position)));
    }

    // Declared before m_Owned, so it is destroyed after the slices that were built on it. m_Slices
    // holds plain pointers into m_Owned and frees nothing.
    ContainerCallJournal m_Journal;
    VorskThread::ThreadPool m_Pool;
    std::vector<std::unique_ptr<ContainerFakeSlice>> m_Owned;
    KeywordIndexEngineSlices m_Slices;
};

TEST_F(OperationPool, RunsTheGivenOperationLastAndCopiesForTheOthers)
{
    auto shared = std::make_shared<CountingOperation::Shared>();
    OperationRef given(new CountingOperation(shared));

    // No slice: nothing runs, nothing is copied.
    Tolvan::RunOperationOnSlices(m_Pool, given, m_Slices);
    EXPECT_EQ(shared->clones, 0u);
    EXPECT_TRUE(shared->runs.empty());

    // One slice: the given operation itself runs on it.
    MakeSlices(1);
    Tolvan::RunOperationOnSlices(m_Pool, given, m_Slices);
    EXPECT_EQ(shared->clones, 0u);
    ASSERT_EQ(shared->runs.size(), 1u);
    EXPECT_EQ(shared->runs[0].first, given.Get());
    EXPECT_EQ(m_Pool.ParallelThreads(), 1u);

    // Four slices: three copies, each slice once, the given one on the last
    // slice of the set.
    MakeSlices(3);
    // The clone count needs no reset: it was still 0 after the one-slice run, so the 3 expected
    // below comes from this run alone.
    shared->runs.clear();
    Tolvan::RunOperationOnSlices(m_Pool, given, m_Slices);
    EXPECT_EQ(shared->clones, 3u);
    ASSERT_EQ(shared->runs.size(), 4u);
    std::vector<std::string> names;
    for (const auto& [object, name] : shared->runs) {
        names.push_back(name);
        // The given operation is still alive here, so no copy can have had its address. Whichever
        // entry matches must be the original's run.
        if (object == given.Get()) {
            EXPECT_EQ(name, InSetOrder(3).Name());
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"s0", "s1", "s2", "s3"}));
    // The pool was built with one thread and stood at 1 after the single slice, so the run itself
    // raised it to one thread per slice.
    EXPECT_EQ(m_Pool.ParallelThreads(), 4u);
}

TEST_F(OperationPool, RaisesTheFirstFailureInSetOrderAfterEverySliceRan)
{
    MakeSlices(3);
    // The failures are placed by set position, not by name. Position 1 must win over position 2,
    // whichever of the two workers happens to throw first.
    InSetOrder(1).FailOn = "Commit";
    InSetOrder(1).Failure = [] { throw Tolvan::KIEInvalidSliceID(u"second"); };
    InSetOrder(2).FailOn = "Commit";
    InSetOrder(2).Failure = [] { throw Tolvan::KIEInvalidMirrorID(u"third"); };
    try {
        Tolvan::RunOperationOnSlices(m_Pool, OperationRef(new Tolvan::KIECommitOperation()), m_Slices);
        ADD_FAILURE() << "no failure raised";
    } catch (const Tolvan::KIEInvalidSliceID& error) {
        EXPECT_EQ(error.What(), u"second");
    }
    auto lines = m_Journal.Take();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"s0:Commit", "s1:Commit", "s2:Commit"}));

    // What is not a library exception comes back as KIEException: a
    // standard-library one with its message, anything else as "UNEXPECTED
    // ERROR".
    struct Case {
        std::function<void()> failure;
        std::u16string text;
    };
    // C3 A9 are the UTF-8 bytes of U+00E9, so the message has to be decoded as UTF-8. Widening it
    // byte by byte would give two characters and fail the comparison.
    const Case cases[] = {
        {[] { throw std::runtime_error("disk on fire \xC3\xA9"); }, u"disk on fire \u00E9"},
        {[] { throw 42; }, u"UNEXPECTED ERROR"},
    };
    for (const Case& test : cases) {
        InSetOrder(0).FailOn = "PreCommit";
        InSetOrder(0).Failure = test.failure;
        try {
            Tolvan::RunOperationOnSlices(m_Pool, OperationRef(new Tolvan::KIEPreCommitOperation()), m_Slices);
            ADD_FAILURE() << "no failure raised";
        } catch (const Tolvan::KIEException& error) {
            // The handler would also accept a class derived from KIEException; comparing the
            // typeid insists on the base class itself.
            EXPECT_EQ(typeid(error), typeid(Tolvan::KIEException));
            EXPECT_EQ(error.What(), test.text);
        }
    }
}

TEST_F(OperationPool, RunsTheSlicesInParallel)
{
    // Each slice waits in Flush until all three are inside it: that only
    // ends when three workers run at once.
    class MeetingSlice : public ContainerFakeSlice {
    public:
        // The references lead to locals of the test body, although the fixture owns the slices and
        // outlives them. Flush may therefore run only while that body does.
        MeetingSlice(std::string name, ContainerCallJournal& journal, std::mutex& mutex, std::condition_variable& met,
                     int& inside)
            : ContainerFakeSlice(std::move(name), journal), m_Mutex(mutex), m_Met(met), m_Inside(inside)
        {
        }
        void Flush() override
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            ++m_Inside;
            m_Met.notify_all();
            // Waiting gives up the lock, which lets the next slice in. The count never falls, so a
            // late waker still sees 3. The time limit turns a run with too few workers into a
            // failure instead of a hang.
            if (!m_Met.wait_for(lock, std::chrono::seconds(20), [&] { return m_Inside >= 3; }))
                throw std::runtime_error("the slices did not run in parallel");
        }

    private:
        std::mutex& m_Mutex;
        std::condition_variable& m_Met;
        int& m_Inside;
    };
    std::mutex mutex;
    std::condition_variable met;
    int inside = 0;
    for (int index = 0; index < 3; ++index) {
        m_Owned.push_back(std::make_unique<MeetingSlice>("m" + std::to_string(index), m_Journal, mutex, met, inside));
        m_Slices.insert(m_Owned.back().get());
    }
    Tolvan::RunOperationOnSlices(m_Pool, OperationRef(new Tolvan::KIEFlushOperation()), m_Slices);
    EXPECT_EQ(inside, 3);
}

TEST_F(OperationPool, ParallelCountOnlyRisesAndOnlyForTwentySlicesOrFewer)
{
    MakeSlices(3);
    m_Pool.ParallelThreads(5);
    Tolvan::RunOperationOnSlices(m_Pool, OperationRef(new Tolvan::KIEFlushOperation()), m_Slices);
    EXPECT_EQ(m_Pool.ParallelThreads(), 5u);

    VorskThread::ThreadPool other("KIEOperationPool", 1);
    // Adds to the three already there: 3 + 18 = 21 slices, one more than twenty, so the new pool
    // has to stay at its single thread.
    MakeSlices(18);
    Tolvan::RunOperationOnSlices(other, OperationRef(new Tolvan::KIEFlushOperation()), m_Slices);
    EXPECT_EQ(other.ParallelThreads(), 1u);
    // The journal was not emptied between the runs: three lines come from the first and 21 from
    // the second, which shows that one thread still reached the whole set.
    EXPECT_EQ(m_Journal.Take().size(), 3u + 21u);
}

TEST_F(OperationPool, ShrinkPartsFollowDispatchOrder)
{
    // Each slice reports its part done; four distinct parts make the
    // average 1.
    class ShrinkingSlice : public ContainerFakeSlice {
    public:
        using ContainerFakeSlice::ContainerFakeSlice;
        void Shrink(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                    const Vorsk::FastVector<Tolvan::IdChange>& changes) override
        {
            EXPECT_EQ(changes.size(), 2u);
            progress->SetProgress(1.0);
        }
    };
    for (int index = 0; index < 4; ++index) {
        m_Owned.push_back(std::make_unique<ShrinkingSlice>("k" + std::to_string(index), m_Journal));
        m_Slices.insert(m_Owned.back().get());
    }
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
    Vorsk::SmartPtr<Vorsk::LogEntryAverageProgressWrapper> average(new Vorsk::LogEntryAverageProgressWrapper(entry, 4));
    Vorsk::FastVector<Tolvan::IdChange> changes;
    changes.push_back(Tolvan::IdChange{});
    changes.push_back(Tolvan::IdChange{});
    // The plain pointer is kept for GetPart, which the base class reference does not offer here.
    // It stays valid as long as given holds the operation.
    auto* shrink = new Tolvan::KIEShrinkOperation(average, 0, &changes);
    OperationRef given(shrink);
    Tolvan::RunOperationOnSlices(m_Pool, given, m_Slices);
    // Parts count from 0 in set order. The given operation takes the last of four slices, so it
    // ends with part 3 while its copies have 0, 1 and 2.
    EXPECT_EQ(shrink->GetPart(), 3u);
    EXPECT_DOUBLE_EQ(entry->GetProgress(), 1.0);
}

} // namespace
