// The notifying pointer list, sorted lists and their owning variants.

#include "PavexTestSupport.h"

#include <Pavex/PavexSortedLists.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace PavexSortedTest {

// Exercises the pointer lists with objects that count themselves and comparisons that count their
// calls. The static alive counter shows when a list frees an item, and Counter shows how much a
// search or an insertion costs. A comparison travels as a function together with a data pointer,
// here the fixture's counter, which the tests reset before the step they measure. Lists built with
// true own their items and take objects from new; the others hold objects on the stack and must
// not free them.
class TValue : public Pavex::TObject {
    PAVEX_DECLARE_CLASS(TValue, Pavex::TObject)

public:
    explicit TValue(int key = 0, int tag = 0) : Key(key), Tag(tag) { ++alive; }
    ~TValue() override { --alive; }
    int Key;
    int Tag;
    static int alive;
};
PAVEX_DEFINE_CLASS(TValue)
int TValue::alive = 0;

namespace {

struct Counter {
    int comparisons = 0;
};

// The difference serves as the sign: negative, zero or positive. It needs keys whose difference
// fits in 32 bits, which the small keys here ensure.
std::int32_t CompareValues(void* data, const void* a, const void* b)
{
    ++static_cast<Counter*>(data)->comparisons;
    return static_cast<const TValue*>(a)->Key - static_cast<const TValue*>(b)->Key;
}

// Goes through CompareValues, so reversed comparisons are counted too.
std::int32_t CompareValuesDescending(void* data, const void* a, const void* b)
{
    return -CompareValues(data, a, b);
}

class SortedListsTest : public PavexTesting::ThrowingContracts {
protected:
    // Reads the keys in list order by index, without any comparison, so calling it does not
    // disturb the counter.
    std::vector<int> Keys(Pavex::TSortedList& list)
    {
        std::vector<int> keys;
        for (std::int32_t i = 0; i < list.Count(); ++i)
            keys.push_back(static_cast<TValue*>(list.Items(i))->Key);
        return keys;
    }
    Counter m_Counter;
};

TEST_F(SortedListsTest, WithoutAComparisonItemsAppendAndAreFoundByIdentity)
{
    Pavex::TSortedObjectList list;
    TValue a(5), b(5), c(1);
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&b), 1);
    EXPECT_EQ(list.Add(&c), 2);
    EXPECT_EQ(list.IndexOf(&b), 1);
    TValue equal(5);
    // Same key but another object: without a comparison only the address counts.
    EXPECT_EQ(list.IndexOf(&equal), -1);
}

TEST_F(SortedListsTest, AppendingAGreaterItemAndSearchingAfterAddCostNothingMore)
{
    Pavex::TSortedObjectList list(true);
    list.SetCompareMethod({&CompareValues, &m_Counter});
    // Even keys from 0 to 126, which leaves gaps for an odd key to be inserted later.
    for (int key = 0; key < 64; ++key)
        list.Add(new TValue(key * 2));
    m_Counter.comparisons = 0;
    auto* last = new TValue(1000);
    EXPECT_EQ(list.Add(last), 64);
    // One comparison, with the last item, is enough to append. A binary search over 64 items would
    // need several.
    EXPECT_EQ(m_Counter.comparisons, 1);
    m_Counter.comparisons = 0;
    EXPECT_EQ(list.IndexOf(last), 64);
    // The list remembers where the last insertion went, so looking up that same item compares
    // nothing.
    EXPECT_EQ(m_Counter.comparisons, 0);
    auto* middle = new TValue(31);
    list.Add(middle);
    m_Counter.comparisons = 0;
    std::int32_t index = -1;
    EXPECT_TRUE(list.Find(middle, index));
    // 31 belongs behind 30, which stands at index 15, so it goes to 16.
    EXPECT_EQ(index, 16);
    EXPECT_EQ(m_Counter.comparisons, 0);
    auto* inserted = new TValue(-1);
    // Insert with an explicit index fills the same cache as Add.
    list.Insert(0, inserted);
    m_Counter.comparisons = 0;
    EXPECT_EQ(list.IndexOf(inserted), 0);
    EXPECT_EQ(m_Counter.comparisons, 0);
}

TEST_F(SortedListsTest, FindAnswersTheFirstEqualItemProbed)
{
    Pavex::TSortedObjectList list(true);
    list.SetCompareMethod({&CompareValues, &m_Counter});
    // Insert takes the index as given, so seven equal keys stand in the order of their tags.
    for (int i = 0; i < 7; ++i)
        list.Insert(i, new TValue(7, i));
    TValue key(7);
    TValue other(8);
    std::int32_t index = -1;
    EXPECT_EQ(list.IndexOf(&other), -1);  // empties the cache of the last insertion
    ASSERT_TRUE(list.Find(&key, index));
    // The first probe of 0..6 is 3: found there, not at the run's start.
    EXPECT_EQ(index, 3);
}

TEST_F(SortedListsTest, ExtractDoesNotFreeAndDeleteOfAnOwnedObjectDoes)
{
    const int before = TValue::alive;
    {
        Pavex::TSortedObjectList list(true);
        auto* a = new TValue(1);
        auto* b = new TValue(2);
        list.Add(a);
        list.Add(b);
        // Extract hands the object back to the caller, who has to delete it. Both objects are
        // still alive afterwards.
        EXPECT_EQ(list.Extract(a), a);
        EXPECT_EQ(TValue::alive, before + 2);
        // An item no longer in the list gives null, not an error.
        EXPECT_EQ(list.Extract(a), nullptr);
        delete a;
        // Index 0 is now the second object, which moved up when the first was extracted. The
        // owning list frees it.
        list.Delete(0);
        EXPECT_EQ(TValue::alive, before);
        list.Add(new TValue(3));
        // Overwriting disposes the old item.
        list.SetItem(0, new TValue(4));
        // One object was made and one freed by the overwriting, so only the new one counts.
        EXPECT_EQ(TValue::alive, before + 1);
        // One item is left, so index 1 equals Count and is just out of range.
        PAVEX_EXPECT_THROW_TEXT(list.Delete(1), Pavex::EPavexAssertionFailed, "PRE: (AIndex >= 0) and (AIndex < Count)");
    }
    EXPECT_EQ(TValue::alive, before);
}

TEST_F(SortedListsTest, NewComparisonCodeResortsTheSameCodeDoesNothing)
{
    Pavex::TSortedObjectList list(true);
    for (const int key : {3, 1, 2})
        list.Add(new TValue(key));
    // Until now the items stood as added: 3, 1, 2. Setting a first comparison sorts them at once.
    list.SetCompareMethod({&CompareValues, &m_Counter});
    EXPECT_EQ(Keys(list), (std::vector<int>{1, 2, 3}));
    Counter other;
    // Puts 9 in the wrong place on purpose. If the next call sorted, 9 would move to the end.
    list.Insert(0, new TValue(9));
    list.SetCompareMethod({&CompareValues, &other});
    EXPECT_EQ(Keys(list), (std::vector<int>{9, 1, 2, 3}));
    EXPECT_EQ(other.comparisons, 0);
    // The same function with other data is ignored as a whole: the old data pointer stays in use
    // as well.
    EXPECT_EQ(list.CompareMethod().data, &m_Counter);
    list.SetCompareMethod({&CompareValuesDescending, &m_Counter});
    // A different function does sort, which brings the misplaced 9 into the right order too.
    EXPECT_EQ(Keys(list), (std::vector<int>{9, 3, 2, 1}));
}

TEST_F(SortedListsTest, ObjectRecordsAreOrderedByObjectAddress)
{
    struct Record {
        Pavex::TObject* object;
        int extra;
    };
    Pavex::TObjectRecordList list(sizeof(Record));
    // All five have key 0, so only their addresses can order the records. A vector is contiguous,
    // so address order equals index order.
    std::vector<TValue> values(5);
    auto* record = static_cast<Record*>(list.AddRecord(&values[2]));
    EXPECT_EQ(record->object, &values[2]);
    // The new record comes back with its object set and its remaining bytes zeroed.
    EXPECT_EQ(record->extra, 0);
    EXPECT_EQ(list.Items(0), record);
    list.AddRecord(&values[4]);
    list.AddRecord(&values[0]);
    list.AddRecord(&values[3]);
    list.AddRecord(&values[1]);
    for (std::int32_t i = 0; i < list.Count(); ++i)
        EXPECT_EQ(static_cast<Record*>(list.Items(i))->object, &values[static_cast<std::size_t>(i)]);
    std::int32_t index = -1;
    EXPECT_TRUE(list.FindRecord(&values[3], index));
    EXPECT_EQ(index, 3);
}

TEST_F(SortedListsTest, UnknownNotificationsAndAbsentRemovalsFail)
{
    Pavex::TNotifyList list;
    int added = 0;
    int notified = 0;
    // A lambda without captures converts to a plain function pointer, so the counter has to be
    // passed as the data.
    list.OnAdded = {[](void* data, void*, Pavex::TListNotification) { ++*static_cast<int*>(data); }, &added};
    list.OnNotify = {[](void* data, void*, Pavex::TListNotification) { ++*static_cast<int*>(data); }, &notified};
    TValue value;
    list.Add(&value);
    // A null item triggers neither callback, which is why both counts stay at 1.
    list.Add(nullptr);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(notified, 1);
    PAVEX_EXPECT_THROW_TEXT(list.Notify(&value, static_cast<Pavex::TListNotification>(7)), Pavex::EPavexAssertionFailed,
                            "Unknown list notification value: 7");

    Pavex::TSortedObjectList sorted;
    sorted.SetCompareMethod({&CompareValues, &m_Counter});
    TValue present(1), absent(2);
    sorted.Add(&present);
    // The search answers -1, and that index goes on to the bounds check, whose message shows it.
    PAVEX_EXPECT_THROW_TEXT(sorted.Remove(&absent), Pavex::EListError, "List index out of bounds (-1)");
    EXPECT_EQ(sorted.Count(), 1);
    PAVEX_EXPECT_THROW_TEXT(sorted.Items(5), Pavex::EListError, "List index out of bounds (5)");
}

TEST_F(SortedListsTest, ResortMovesOneItemToItsPlace)
{
    Pavex::TSortedObjectList list(true);
    list.SetCompareMethod({&CompareValues, &m_Counter});
    std::vector<TValue*> values;
    for (const int key : {10, 20, 30, 40, 50}) {
        values.push_back(new TValue(key));
        list.Add(values.back());
    }
    // Changing a key in place breaks the order until Resort is called. 45 then belongs between 40
    // and 50, at index 3.
    values[0]->Key = 45;
    list.Resort(values[0]);
    EXPECT_EQ(Keys(list), (std::vector<int>{20, 30, 40, 45, 50}));
    EXPECT_EQ(list.IndexOf(values[0]), 3);
    // An equal neighbour is not taken for the moved item.
    values[1]->Key = 45;
    list.Resort(values[1]);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.IndexOf(values[1]), list.IndexOf(values[1]));
    // Two items now have the key 45. Looking up the index and reading it back must give this very
    // object, not its equal neighbour.
    EXPECT_EQ(list.Items(list.IndexOf(values[1])), values[1]);
    EXPECT_GE(list.IndexOf(values[0]), 0);
    TValue stranger(1);
    PAVEX_EXPECT_THROW_TEXT(list.Resort(&stranger), Pavex::EPavexAssertionFailed, "PRE: Item found in list");
    Pavex::TSortedObjectList unsorted;
    unsorted.Add(&stranger);
    // The missing comparison is what gets reported, although the null item is not in the list
    // either.
    PAVEX_EXPECT_THROW_TEXT(unsorted.Resort(nullptr), Pavex::EPavexAssertionFailed, "PRE: Assigned(FCompareMethod)");
}

TEST_F(SortedListsTest, OwnedPointersAndTheIterator)
{
    Pavex::TOwnedPointerList pointers;
    // This list owns raw memory and not objects, so its items must come from malloc.
    pointers.Add(std::malloc(16));
    pointers.Add(std::malloc(16));
    pointers.Delete(0);
    EXPECT_EQ(pointers.Count(), 1);  // freed by the list (checked by the sanitizer builds)

    Pavex::TSortedObjectList list(true);
    list.SetCompareMethod({&CompareValues, &m_Counter});
    for (const int key : {2, 1, 3})
        list.Add(new TValue(key));
    Pavex::TSortedListIterator iterator(&list);
    std::vector<int> keys;
    for (iterator.First(); !iterator.AtEnd(); iterator.Next())
        keys.push_back(static_cast<TValue*>(iterator.CurrentItem())->Key);
    EXPECT_EQ(keys, (std::vector<int>{1, 2, 3}));
    // From the last of three items, three steps back lead past the first one, and AtStart holds
    // there.
    iterator.Last();
    iterator.Previous();
    iterator.Previous();
    iterator.Previous();
    EXPECT_TRUE(iterator.AtStart());
}

} // namespace
} // namespace PavexSortedTest
