// Typed and keyed record lists, per-thread maps and the integer list.

#include "PavexTestSupport.h"

#include <Pavex/PavexIntegerList.h>
#include <Pavex/PavexTypedList.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace {

// Checks the keyed record list, the per-thread object map and the integer list, from one thread
// and under real contention. Counted tracks how many of its objects are alive, so freeing shows as
// a number, and RecordMap counts its record initialisations, so a second insertion of one key is
// noticed. The tests with worker threads join them before they read the final state, so those
// checks need no lock.
struct Counted {
    static std::atomic<int> alive;
    Counted() { ++alive; }
    ~Counted() { --alive; }
    int value = 0;
};
std::atomic<int> Counted::alive{0};

// InitRecord sets only Made, so a Key of 5 after GetOrAdd(5) shows that the list writes the key
// itself.
struct Record {
    std::int32_t Key;
    std::int32_t Made;
};

class RecordMap : public Pavex::TPavexKeyedRecordList<Record, &Record::Key> {
public:
    // The constructor body runs once the base is built, so the virtual CompareKeys already
    // resolves to this class when sorting is switched on.
    explicit RecordMap(bool threadSafe) : TPavexKeyedRecordList(threadSafe) { SetSorted(true); }
    std::atomic<int> initRecords{0};

protected:
    std::int32_t CompareKeys(const std::int32_t& a, const std::int32_t& b) override { return a - b; }
    void InitRecord(Record& record) override
    {
        ++initRecords;
        record.Made = 77;
    }
};

class TypedListsTest : public PavexTesting::ThrowingContracts {};

TEST_F(TypedListsTest, GetOrAddAddsOneRecordThroughInitRecord)
{
    RecordMap map(false);
    Record* record = map.GetOrAdd(5);
    EXPECT_EQ(record->Key, 5);
    EXPECT_EQ(record->Made, 77);
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.GetOrAdd(5), record);
    EXPECT_EQ(map.initRecords.load(), 1);
    Record copy{};
    map.GetRecord(5, copy);
    EXPECT_EQ(copy.Made, 77);
    EXPECT_EQ(map.IndexOfKey(5), 0);
    EXPECT_EQ(map.IndexOfKey(6), -1);
    // A missing key changes nothing.
    EXPECT_EQ(map.RemoveKey(6), -1);
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.RemoveKey(5), 0);
    EXPECT_EQ(map.Count(), 0);
}

TEST_F(TypedListsTest, TwoThreadsRacingOnAMissingKeyAddOne)
{
    for (int round = 0; round < 200; ++round) {
        // A fresh map in each round makes key 42 missing again, so the race is run 200 times.
        RecordMap map(true);
        std::barrier start(2);
        std::vector<Record*> seen(2);
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                // The barrier releases both threads together, which makes it likely that both find
                // the key missing.
                start.arrive_and_wait();
                // Both threads can hold the read lock at once, so GetOrAdd must get from there to
                // adding without a deadlock, and the later thread must return the record the
                // earlier one made.
                map.SafeLockRead();
                // Each thread writes its own slot of a vector sized beforehand, so the results
                // need no lock.
                seen[static_cast<std::size_t>(t)] = map.GetOrAdd(42);
                map.SafeUnlockRead();
            });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(map.Count(), 1);
        ASSERT_EQ(map.initRecords.load(), 1);
        ASSERT_EQ(seen[0], seen[1]);
    }
}

TEST_F(TypedListsTest, PerThreadMapsGiveEachThreadItsObjectAndFreeThem)
{
    {
        Pavex::TPavexThreadObjectMap<Counted> map(true);
        Counted* mine = map.ForCurrentThread();
        EXPECT_EQ(map.ForCurrentThread(), mine);
        Counted* other = nullptr;
        std::thread([&] { other = map.ForCurrentThread(); }).join();
        EXPECT_NE(other, mine);
        // The other thread has ended by now, yet its record and object remain until they are
        // removed.
        EXPECT_EQ(map.Count(), 2);
        EXPECT_EQ(Counted::alive.load(), 2);
        EXPECT_EQ(map.Lookup(Pavex::CurrentThreadId()), mine);
        EXPECT_EQ(map.Lookup(0), nullptr);
        // Removing a thread's record frees its object.
        map.RemoveKey(Pavex::CurrentThreadId());
        EXPECT_EQ(Counted::alive.load(), 1);
    }
    EXPECT_EQ(Counted::alive.load(), 0);
}

TEST_F(TypedListsTest, IntegerList)
{
    Pavex::TPavexIntegerList list;
    for (const std::int32_t value : {30, -5, 12, 0, 12})
        list.Add(value);
    EXPECT_EQ(list.Items(2), 12);
    // Five items make 0 to 4 the valid indexes, so 5 and -1 are the nearest wrong ones on either
    // side.
    PAVEX_EXPECT_THROW_TEXT(list.Items(5), Pavex::EPavexListIndexOutOfBounds, "List index out of bounds: 5");
    PAVEX_EXPECT_THROW_TEXT(list.Items(-1), Pavex::EPavexListIndexOutOfBounds, "List index out of bounds: -1");
    // The last added 12 is the cached item; without the cache the first one.
    EXPECT_EQ(list.IndexOf(12), 4);
    list.InvalidateCache();
    EXPECT_EQ(list.IndexOf(12), 2);
    list.Sort();
    std::vector<std::int32_t> sorted;
    for (std::int32_t i = 0; i < list.Count(); ++i)
        sorted.push_back(list[i]);
    EXPECT_EQ(sorted, (std::vector<std::int32_t>{-5, 0, 12, 12, 30}));
    EXPECT_EQ(*list.ItemPtr(4), 30);
    list.SetSorted(true);
    std::int32_t index = -1;
    // Find hands the position back through index; in -5, 0, 12, 12, 30 the value 0 stands at 1.
    EXPECT_TRUE(list.Find(0, index));
    EXPECT_EQ(index, 1);
    // Equal values compare 0; the wrap-around subtraction orders row indexes.
    struct Probe : Pavex::TPavexIntegerList {
        using TPavexIntegerList::CompareItems;
    } probe;
    EXPECT_EQ(probe.CompareItems(7, 7), 0);
    EXPECT_LT(probe.CompareItems(0, 2147483647), 0);
    EXPECT_GT(probe.CompareItems(2147483647, 0), 0);
    // Values further apart than 2^31 wrap around, defined (no overflow).
    EXPECT_EQ(probe.CompareItems(-2147483647 - 1, 1), 2147483647);
}

TEST_F(TypedListsTest, ThreadSafeIntegerListUnderConcurrentAdds)
{
    Pavex::TPavexIntegerList list(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&list, t] {
            for (int i = 0; i < 5000; ++i)
                list.Add(t * 5000 + i);
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(list.Count(), 20000);
    // The four threads add 0 to 19999 once each, so after sorting every value equals its index; a
    // lost or doubled add would break that.
    list.SetSorted(true);
    for (std::int32_t i = 0; i < list.Count(); ++i)
        ASSERT_EQ(list[i], i);
}

} // namespace
