// TPavexList: policies, messages, growth, relocation and the block chain.

#include "PavexTestSupport.h"

#include <Pavex/PavexAlign.h>
#include <Pavex/PavexList.h>

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Pavex::TPavexList;
using Pavex::TPavexListDuplicates;

struct Item {
    std::int32_t key;
    std::int32_t tag;
};

// A list of Item ordered by key, counting its comparisons.
class ItemList : public TPavexList {
public:
    explicit ItemList(bool threadSafe = false, void* hint = nullptr)
        : TPavexList(sizeof(Item), threadSafe, {&ItemList::Compare, this}), m_Hint(hint)
    {
    }
    std::int32_t Add(std::int32_t key, std::int32_t tag = 0)
    {
        const Item item{key, tag};
        return TPavexList::Add(&item);
    }
    const Item& At(std::int32_t index) { return *static_cast<const Item*>(GetItem(index)); }
    std::int32_t comparisons = 0;

protected:
    void CopyItem(const void* source, void* slot) override { std::memcpy(slot, source, sizeof(Item)); }
    void* FirstReservationHint() const override { return m_Hint; }

private:
    static std::int32_t Compare(void* data, const void* a, const void* b)
    {
        auto* self = static_cast<ItemList*>(data);
        ++self->comparisons;
        return static_cast<const Item*>(a)->key - static_cast<const Item*>(b)->key;
    }
    void* m_Hint;
};

class PavexListTest : public PavexTesting::ThrowingContracts {};

TEST_F(PavexListTest, TheThreeDuplicatePolicies)
{
    for (const bool threadSafe : {false, true}) {
        ItemList list(threadSafe);
        list.SetSorted(true);
        list.Add(10, 1);
        list.Add(20, 1);
        list.Add(30, 1);
        // Ignore: the held item's index, nothing added.
        EXPECT_EQ(list.Add(20, 2), 1);
        EXPECT_EQ(list.Count(), 3);
        EXPECT_EQ(list.At(1).tag, 1);
        // Error.
        list.SetDuplicates(TPavexListDuplicates::Error);
        PAVEX_EXPECT_THROW_TEXT(list.Add(20, 3), Pavex::EPavexListDuplicateError, "List does not allow duplicates");
        EXPECT_EQ(list.Count(), 3);
        // Accept: before the equal items already held (cache emptied first).
        list.SetDuplicates(TPavexListDuplicates::Accept);
        list.InvalidateCache();
        EXPECT_EQ(list.Add(20, 4), 1);
        list.InvalidateCache();
        EXPECT_EQ(list.Add(20, 5), 1);
        EXPECT_EQ(list.Count(), 5);
        EXPECT_EQ(list.At(1).tag, 5);
        EXPECT_EQ(list.At(2).tag, 4);
        EXPECT_EQ(list.At(3).tag, 1);
        // A cached equal item gives its own index.
        const Item key{20, 0};
        std::int32_t index = -1;
        list.StoreCachedItem(3, list.Items(3));
        EXPECT_TRUE(list.Find(&key, index));
        EXPECT_EQ(index, 3);
    }
}

TEST_F(PavexListTest, AppendingAGreaterItemCostsOneComparison)
{
    ItemList list;
    list.SetSorted(true);
    for (std::int32_t key = 0; key < 100; ++key)
        list.Add(key);
    list.comparisons = 0;
    EXPECT_EQ(list.Add(1000), 100);
    EXPECT_EQ(list.comparisons, 1);
    // The search right after the insertion hits the cache: one comparison.
    list.comparisons = 0;
    const Item key{1000, 0};
    EXPECT_EQ(list.IndexOf(&key), 100);
    EXPECT_EQ(list.comparisons, 1);
}

TEST_F(PavexListTest, RangeAndCapacityMessages)
{
    ItemList list;
    for (std::int32_t key = 0; key < 6; ++key)
        list.Add(key);
    PAVEX_EXPECT_THROW_TEXT(list.Delete(3, 5), Pavex::EPavexListDeleteRangeError,
                            "Delete range out of bounds: from 3 to 8");
    PAVEX_EXPECT_THROW_TEXT(list.Delete(6, 1), Pavex::EPavexListIndexOutOfBounds, "List index out of bounds: 6");
    PAVEX_EXPECT_THROW_TEXT(list.GetItem(-1), Pavex::EPavexListIndexOutOfBounds, "List index out of bounds: -1");
    PAVEX_EXPECT_THROW_TEXT(list.Delete(0, 0), Pavex::EPavexAssertionFailed, "PRE: ACount > 0");
    EXPECT_EQ(list.Count(), 6);

    ItemList three;
    three.Add(1);
    three.Add(2);
    three.Add(3);
    PAVEX_EXPECT_THROW_TEXT(three.SetCapacity(2), Pavex::EPavexListInvalidCapacity, "Invalid capacity: 2");
    PAVEX_EXPECT_THROW_TEXT(three.SetCapacity(-1), Pavex::EPavexListInvalidCapacity, "Invalid capacity: -1");
    PAVEX_EXPECT_THROW_TEXT(three.SetCount(-1), Pavex::EPavexAssertionFailed, "PRE: ACount >= 0");
    // An index outside 0..Count is refused before anything is written.
    const Item item{9, 9};
    PAVEX_EXPECT_THROW_TEXT(three.Insert(4, &item), Pavex::EPavexListIndexOutOfBounds, "List index out of bounds: 4");
    PAVEX_EXPECT_THROW_TEXT(three.Insert(-1, &item), Pavex::EPavexListIndexOutOfBounds, "List index out of bounds: -1");
    three.Insert(3, &item);
    EXPECT_EQ(three.At(3).key, 9);
}

TEST_F(PavexListTest, GrowthAsksDoubleThenSteps)
{
    auto reservedFor = [](std::int64_t items) {
        return static_cast<std::int32_t>(
            Pavex::AlignValue(items * 4, Pavex::AllocationGranularity(), true) / 4);
    };
    struct Ints : TPavexList {
        Ints() : TPavexList(4, false, {[](void*, const void*, const void*) { return 0; }, nullptr}) {}
        void CopyItem(const void* s, void* d) override { std::memcpy(d, s, 4); }
    };
    Ints a;
    a.SetCount(100000);
    EXPECT_EQ(a.Capacity(), reservedFor(200000));
    Ints b;
    b.SetCount(200000);
    EXPECT_EQ(b.Capacity(), reservedFor(524288));
    // Shrinking gives pages back but keeps the reservation.
    const std::int32_t capacity = b.Capacity();
    b.SetCount(10);
    EXPECT_EQ(b.Capacity(), capacity);
    EXPECT_LE(b.CommittedBytes(), Pavex::PageSize());
    // Beyond 32-bit byte counts: the capacity error, never a wrap.
    Ints c;
    EXPECT_THROW(c.SetCount(0x7FFFFFFF), Pavex::EPavexListInvalidCapacity);
    EXPECT_THROW(c.SetCapacity(0x7FFFFFFF), Pavex::EPavexListInvalidCapacity);
    EXPECT_EQ(c.Count(), 0);
}

TEST_F(PavexListTest, SortedListsRefuseInsertExchangeAndUnsortedFind)
{
    ItemList list;
    for (const std::int32_t key : {5, 3, 9, 1, 7, 3})
        list.Add(key);
    const Item key{3, 0};
    std::int32_t index = 0;
    PAVEX_EXPECT_THROW_TEXT(list.Find(&key, index), Pavex::EPavexListFindNotSortedListError,
                            "Cannot call Find on not sorted list");
    list.SetSorted(true);
    for (std::int32_t i = 1; i < list.Count(); ++i)
        EXPECT_LE(list.At(i - 1).key, list.At(i).key);
    PAVEX_EXPECT_THROW_TEXT(list.Insert(0, &key), Pavex::EPavexListInsertSortedListError,
                            "Cannot call Insert on sorted list");
    PAVEX_EXPECT_THROW_TEXT(list.Exchange(0, 1), Pavex::EPavexListExchangeSortedListError,
                            "Cannot call Exchange on sorted list");
    EXPECT_TRUE(list.Find(&key, index));
    EXPECT_EQ(list.At(index).key, 3);
    const Item missing{4, 0};
    EXPECT_FALSE(list.Find(&missing, index));
    EXPECT_EQ(index, 3);
    list.SetSorted(false);
    PAVEX_EXPECT_THROW_TEXT(list.Exchange(0, 6), Pavex::EPavexListIndexOutOfBounds, "List index out of bounds: 6");
    PAVEX_EXPECT_THROW_TEXT(list.Exchange(-2, 0), Pavex::EPavexListIndexOutOfBounds, "List index out of bounds: -2");
    Item buffer{};
    list.Exchange(0, 5, &buffer);
    EXPECT_EQ(list.At(0).key, 9);
}

TEST_F(PavexListTest, IndexOfPassesTheKeyFirstFindTheItemFirst)
{
    // "a matches b" when a's key is b's key plus one: not antisymmetric.
    struct Skewed : TPavexList {
        Skewed()
            : TPavexList(sizeof(Item), false,
                         {[](void*, const void* a, const void* b) -> std::int32_t {
                              const std::int32_t x = static_cast<const Item*>(a)->key;
                              const std::int32_t y = static_cast<const Item*>(b)->key;
                              return x == y + 1 ? 0 : (x < y + 1 ? -1 : 1);
                          },
                          nullptr})
        {
            SetCacheEnabled(false);
        }
        void CopyItem(const void* s, void* d) override { std::memcpy(d, s, sizeof(Item)); }
    };
    Skewed list;
    for (const std::int32_t key : {10, 20, 30}) {
        const Item item{key, 0};
        list.Add(&item);
    }
    // IndexOf compares (key, item): the key 21 matches the item 20.
    const Item key21{21, 0};
    EXPECT_EQ(list.IndexOf(&key21), 1);
    const Item key20{20, 0};
    EXPECT_EQ(list.IndexOf(&key20), -1);
    // Find compares (item, key): the item 21 would match the key 20, so the
    // key 19 finds the item 20.
    list.SetSorted(true);
    std::int32_t index = -1;
    const Item key19{19, 0};
    EXPECT_TRUE(list.Find(&key19, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.Find(&key21, index));
}

TEST_F(PavexListTest, ThreadSafeLocksNestAndPlainListsRefuseThem)
{
    ItemList safe(true);
    safe.LockRead();
    safe.LockWrite();
    safe.Add(1);
    safe.SafeLockRead();
    EXPECT_EQ(safe.At(0).key, 1);
    safe.SafeUnlockRead();
    safe.UnlockWrite();
    safe.UnlockRead();
    ItemList plain;
    PAVEX_EXPECT_THROW_TEXT(plain.LockRead(), Pavex::EPavexAssertionFailed,
                            "Cannot call LockRead/UnlockRead when not in thread safe mode");
    PAVEX_EXPECT_THROW_TEXT(plain.UnlockWrite(), Pavex::EPavexAssertionFailed,
                            "Cannot call LockWrite/UnlockWrite when not in thread safe mode");
    plain.SafeLock();
    plain.SafeUnlock();
}

TEST_F(PavexListTest, RelocationMovesEveryItemIntact)
{
    ItemList list;
    list.SetSorted(true);
    for (std::int32_t key = 0; key < 100; ++key)
        list.Add(key * 2, key);
    void* oldMemory = list.Memory();
    auto* behind = static_cast<std::uint8_t*>(oldMemory) + list.ReservedBytes();
    // Take the range right behind the reservation.
    void* blocker = mmap(behind, static_cast<std::size_t>(Pavex::PageSize()), PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    const bool ownBlocker = blocker == behind;
    if (blocker != MAP_FAILED && !ownBlocker)
        munmap(blocker, static_cast<std::size_t>(Pavex::PageSize()));
    // (When the range was already taken, the growth relocates all the same.)
    const Item key{50, 0};
    std::int32_t index = -1;
    ASSERT_TRUE(list.Find(&key, index));
    EXPECT_EQ(list.CachedItemIndex(), 25);
    const std::int32_t count = list.Capacity() + 1;
    list.SetCapacity(count);
    EXPECT_NE(list.Memory(), oldMemory);
    EXPECT_EQ(list.CachedItemIndex(), -1);
    ASSERT_EQ(list.Count(), 100);
    for (std::int32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(list.At(i).key, i * 2);
        EXPECT_EQ(list.At(i).tag, i);
    }
    std::int32_t blocks = 0;
    EXPECT_TRUE(list.BlockChainConsistent(&blocks));
    EXPECT_EQ(blocks, 1);
    if (ownBlocker)
        munmap(blocker, static_cast<std::size_t>(Pavex::PageSize()));
}

// A free address range for a list whose reservation should grow in place.
void* FreeRange(std::size_t size)
{
    void* range = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED)
        return nullptr;
    munmap(range, size);
    return range;
}

TEST_F(PavexListTest, GrowthInPlaceKeepsAddressesAndChainsBlocks)
{
    ItemList list(false, FreeRange(64u << 20));
    list.Add(1);
    void* first = list.Memory();
    for (std::int32_t key = 2; key <= 20000; ++key)
        list.Add(key);
    std::int32_t blocks = 0;
    ASSERT_TRUE(list.BlockChainConsistent(&blocks));
    // The hint is honoured when the range is still free, as it is here
    // unless another thread mapped something into it meanwhile.
    if (list.Memory() == first) {
        EXPECT_GT(blocks, 1);
    } else {
        GTEST_SKIP() << "the free range was taken meanwhile";
    }
    for (std::int32_t i = 0; i < list.Count(); ++i)
        ASSERT_EQ(list.At(i).key, i + 1);
}

// Random operations against std::vector as the reference, with capacity
// lowered and raised again; the chain stays consistent throughout.
TEST_F(PavexListTest, RandomOperationsMatchAVector)
{
    for (const bool inPlace : {false, true}) {
        std::mt19937 random(inPlace ? 7u : 11u);
        ItemList list(false, inPlace ? FreeRange(256u << 20) : nullptr);
        std::vector<Item> reference;
        for (int step = 0; step < 4000; ++step) {
            const int action = static_cast<int>(random() % 100);
            if (action < 45) {
                const Item item{static_cast<std::int32_t>(random() % 1000), step};
                const std::int32_t at = static_cast<std::int32_t>(random() % (reference.size() + 1));
                list.Insert(at, &item);
                reference.insert(reference.begin() + at, item);
            } else if (action < 60 && !reference.empty()) {
                const std::int32_t at = static_cast<std::int32_t>(random() % reference.size());
                const std::int32_t n =
                    1 + static_cast<std::int32_t>(random() % std::min<std::size_t>(reference.size() - at, 50));
                list.Delete(at, n);
                reference.erase(reference.begin() + at, reference.begin() + at + n);
            } else if (action < 70) {
                const std::int32_t n = static_cast<std::int32_t>(random() % 30000);
                list.SetCount(n);
                reference.resize(static_cast<std::size_t>(n), Item{0, 0});
            } else if (action < 80) {
                list.SetCapacity(list.Count());
            } else if (action < 85) {
                list.SetCapacity(list.Count() + static_cast<std::int32_t>(random() % 200000));
            } else if (action < 90 && reference.size() > 1) {
                const std::int32_t i = static_cast<std::int32_t>(random() % reference.size());
                const std::int32_t j = static_cast<std::int32_t>(random() % reference.size());
                list.Exchange(i, j);
                std::swap(reference[static_cast<std::size_t>(i)], reference[static_cast<std::size_t>(j)]);
            } else {
                const Item item{static_cast<std::int32_t>(random() % 1000), step};
                list.Add(item.key, item.tag);
                reference.push_back(item);
            }
            ASSERT_TRUE(list.BlockChainConsistent()) << "step " << step;
            ASSERT_EQ(list.Count(), static_cast<std::int32_t>(reference.size()));
            ASSERT_GE(list.Capacity(), list.Count());
            if (step % 97 == 0 || step > 3990) {
                for (std::size_t i = 0; i < reference.size(); ++i) {
                    ASSERT_EQ(list.At(static_cast<std::int32_t>(i)).key, reference[i].key) << "step " << step;
                    ASSERT_EQ(list.At(static_cast<std::int32_t>(i)).tag, reference[i].tag) << "step " << step;
                }
            }
        }
        list.SetSorted(true);
        std::stable_sort(reference.begin(), reference.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
        for (std::size_t i = 0; i < reference.size(); ++i)
            ASSERT_EQ(list.At(static_cast<std::int32_t>(i)).key, reference[i].key);
        list.Clear();
        list.SetCapacity(0);
        EXPECT_EQ(list.Memory(), nullptr);
        EXPECT_TRUE(list.BlockChainConsistent());
    }
}

TEST_F(PavexListTest, RemoveAndAddOfAnItemOfTheListItself)
{
    ItemList list;
    for (std::int32_t key = 0; key < 3; ++key)
        list.Add(key, key);
    // Adding an item that lives in the list: copied before room is made.
    list.TPavexList::Add(list.Items(0));
    EXPECT_EQ(list.At(3).key, 0);
    const Item key{1, 0};
    EXPECT_EQ(list.Remove(&key), 1);
    EXPECT_EQ(list.Remove(&key), -1);
    EXPECT_EQ(list.Count(), 3);
}

} // namespace
