// The string lists over the record storage: text with its separator,
// object ownership, sorting, storage ownership, comparisons and locking.

#include "PavexTestSupport.h"

#include <Pavex/PavexStreams.h>
#include <Pavex/PavexStringList.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Pavex;

// Tests the string lists through their visible results: the items in order, the joined text and
// the number of objects freed. Tracked adds one to a counter of the test when it is destroyed,
// which makes ownership visible. Items reads a list through its base class, so one helper serves
// every list here. The later tests reach through the list to its storage, which holds the
// comparison settings and may be owned or shared, and run several threads on one list.
class Tracked : public TObject {
public:
    explicit Tracked(int& freed) : m_Freed(freed) {}
    ~Tracked() override { ++m_Freed; }

private:
    int& m_Freed;
};

class StringLists : public PavexTesting::ThrowingContracts {};

std::vector<std::string> Items(const TStrings& list)
{
    std::vector<std::string> items;
    for (std::int32_t i = 0; i < list.Count(); ++i)
        items.push_back(list.Get(i));
    return items;
}

TEST_F(StringLists, TextWithSeparators)
{
    TPavexStringList list;
    list.SetText("a\r\nb\r\n");
    // The separator at the end opens one more, empty item. Text writes a separator behind every
    // item, so setting a list's own text again adds an empty item each time.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(list.Text(), "a\r\nb\r\n\r\n");

    // Only the full separator splits: a lone "\n" or "\r" stays inside its item. Even an empty
    // text gives one item, the empty one.
    struct Case {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\nb", {"a\nb"}},
        {"\r\n", {"", ""}},
        {"x\r\n\r\ny", {"x", "", "y"}},
        {"a\rb\r\n", {"a\rb", ""}},
    };
    for (const Case& c : cases) {
        list.SetTextStr(c.text);
        EXPECT_EQ(Items(list), c.items) << c.text;
    }
    list.Clear();
    // A cleared list has no items and so no separators, unlike a list with one empty item.
    EXPECT_EQ(list.GetTextStr(), "");

    list.SetLineSeparator("|");
    list.SetText("p|q");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"p", "q"}));
    EXPECT_EQ(list.Text(), "p|q|");
}

TEST_F(StringLists, LoadFromStreamStopsAtZero)
{
    TPavexStringList list;
    TMemoryStream stream;
    const char bytes[] = "one\r\ntwo\0three";
    // Leaves out the terminator the compiler adds, but keeps the zero inside the text, which is
    // the one under test.
    stream.WriteBuffer(bytes, sizeof bytes - 1);
    // Back to the first byte, where loading is to begin.
    stream.SetPosition(0);
    list.LoadFromStream(stream);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"one", "two"}));
}

TEST_F(StringLists, OwnedObjectsAreFreed)
{
    int freed = 0;
    {
        TPavexStringList list(true);
        list.AddObject("a", new Tracked(freed));
        list.AddObject("b", new Tracked(freed));
        list.AddObject("c", new Tracked(freed));
        list.AddObject("d", new Tracked(freed));
        // The items are now b, c and d, so the indexes below refer to these.
        list.Delete(0);
        EXPECT_EQ(freed, 1);
        // Replaced by another object: the old one goes.
        list.PutObject(0, new Tracked(freed));
        EXPECT_EQ(freed, 2);
        // The same object again: nothing freed.
        list.PutObject(0, list.GetObject(0));
        EXPECT_EQ(freed, 2);
        list.PutObject(1, nullptr);
        EXPECT_EQ(freed, 3);
        list.Clear();
        // Two more: the replacement at index 0 and the object of "d". The item whose object was
        // set to null adds nothing.
        EXPECT_EQ(freed, 5);
        list.AddObject("e", new Tracked(freed));
        list.AddObject("f", new Tracked(freed));
        // Moving an item keeps its object.
        list.Move(0, 1);
        EXPECT_EQ(freed, 5);
        EXPECT_EQ(Items(list), (std::vector<std::string>{"f", "e"}));
    }
    // The objects of "e" and "f" go with the list itself.
    EXPECT_EQ(freed, 7);

    // A list that does not own its objects frees none.
    int kept = 0;
    // On the stack: a list that freed it would show up in the counter.
    Tracked object(kept);
    {
        TPavexStringList list(false);
        list.AddObject("a", &object);
        list.PutObject(0, nullptr);
        list.AddObject("b", &object);
        list.Delete(1);
    }
    EXPECT_EQ(kept, 0);
}

TEST_F(StringLists, SortedStorage)
{
    TPavexStringList list;
    list.SetSorted(true);
    for (const char* text : {"m", "c", "x", "a"})
        list.Add(text);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "c", "m", "x"}));
    std::int32_t index = -1;
    EXPECT_TRUE(list.Find("m", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.Find("n", index));
    // When nothing is found, the index is the place for insertion: "n" belongs between "m" at 2
    // and "x" at 3.
    EXPECT_EQ(index, 3);
    EXPECT_EQ(list.IndexOf("x"), 3);
    // A caller's index could break the order, so a sorted list takes new items through Add only.
    EXPECT_THROW(list.Insert(0, "b"), EPavexListInsertSortedListError);
    // Replacing a text does not reorder.
    list.Put(0, "z");
    EXPECT_EQ(list.Get(0), "z");
    // Duplicates are ignored by default.
    list.Put(0, "a");
    // The first item was set back to "a" before this, because the search relies on sorted items.
    // Add then answers the index of the "c" already there, and the count stays at 4.
    EXPECT_EQ(list.Add("c"), 1);
    EXPECT_EQ(list.Count(), 4);

    TPavexStringList unsorted;
    unsorted.Add("b");
    unsorted.Add("a");
    unsorted.Insert(0, "c");
    EXPECT_EQ(Items(unsorted), (std::vector<std::string>{"c", "b", "a"}));
    // Find needs the order for its search and refuses an unsorted list instead of scanning it.
    EXPECT_THROW(unsorted.Find("a", index), EPavexListFindNotSortedListError);
    EXPECT_THROW(unsorted.Get(3), EPavexListIndexOutOfBounds);
}

TEST_F(StringLists, StorageNotOwnedSurvives)
{
    // Declared outside the inner scope, so that it outlives the list working on it and can be read
    // afterwards.
    TPavexStringItemList storage(false);
    {
        TPavexCustomStringList list(&storage, false);
        list.Add("kept");
        EXPECT_EQ(&list.StringRecordList(), &storage);
    }
    ASSERT_EQ(storage.Count(), 1);
    EXPECT_EQ(RecordText(storage.Items(0)), "kept");
    {
        // Owned, the storage goes with the list (a leak checker sees it).
        TPavexCustomStringList list(new TPavexStringItemList(false), true);
        list.Add("gone");
        EXPECT_TRUE(list.OwnsList());
    }
    PAVEX_EXPECT_THROW_TEXT(TPavexCustomStringList(nullptr, false), EPavexAssertionFailed, "PRE: Assigned(AList)");
}

TEST_F(StringLists, Comparisons)
{
    // The defaults: case-sensitive, ordinal.
    TPavexStringList list;
    list.Add("a");
    EXPECT_EQ(list.IndexOf("A"), -1);
    EXPECT_EQ(list.IndexOf("a"), 0);
    EXPECT_TRUE(list.List().CaseSensitive());
    EXPECT_FALSE(list.List().UseLocale());

    TPavexStringItemList& storage = list.List();
    // Ordinal comparison goes by byte: "a" is 97 and "A" is 65, hence 1. Without case but also
    // without locale, only ASCII letters are folded, so the two accented letters still differ in
    // their second byte, A9 against 89.
    struct Case {
        bool caseSensitive;
        bool useLocale;
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {true, false, "a", "A", 1},    {true, false, "B", "a", -1},  {false, false, "a", "A", 0},
        {false, false, "B", "a", 1},   {false, false, "abc", "ABD", -1}, {false, false, "\xC3\xA9", "\xC3\x89", 1},
        {true, true, "a", "a", 0},     {false, true, "Q", "q", 0},   {false, true, "a", "b", -1},
    };
    for (const Case& c : cases) {
        storage.SetCaseSensitive(c.caseSensitive);
        storage.SetUseLocale(c.useLocale);
        const int result = storage.CompareTexts(c.a, c.b);
        // Only the sign is promised, so any positive or negative result is reduced to 1 or -1
        // first.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " " << c.b << " " << c.caseSensitive << c.useLocale;
    }
    // Changes the storage of the list above, so its own search now finds "a" when asked for "A".
    storage.SetCaseSensitive(false);
    storage.SetUseLocale(false);
    EXPECT_EQ(list.IndexOf("A"), 0);
}

// A record list whose typed comparison is reached: a contract failure.
class ReachingRecordList : public TPavexStringRecordList {
public:
    ReachingRecordList() : TPavexStringRecordList(false) {}
    std::int32_t Reach()
    {
        // The content does not matter, as the call itself is the failure.
        TPavexStringRecord record{nullptr, nullptr};
        return CompareItems(record, record);
    }
};

TEST_F(StringLists, TypedComparisonIsNeverCalled)
{
    ReachingRecordList list;
    PAVEX_EXPECT_THROW_TEXT(list.Reach(), EPavexAssertionFailed,
                            "TPavexStringRecordList.CompareItems should never be called");
}

TEST_F(StringLists, ThreadSafeListsSerialiseWholeTexts)
{
    // The second argument turns on the locking. Without it, the writers and the reader below would
    // race.
    TPavexStringList list(false, true);
    EXPECT_TRUE(list.List().IsThreadSafe());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&list, t] {
            // Each writer repeats one letter of its own, from "a" to "d", three times, so a mixed
            // text is easy to recognise.
            const std::string line = std::string(1, static_cast<char>('a' + t));
            for (int i = 0; i < 200; ++i)
                list.SetText(line + "\r\n" + line + "\r\n" + line);
        });
    std::string seen;
    for (int i = 0; i < 200; ++i) {
        seen = list.GetTextStr();
        // Never a mix of two writers' texts.
        if (!seen.empty()) {
            // Rebuilds the whole text from its first letter. A text is empty only before the first
            // writer has run.
            EXPECT_EQ(seen, std::string(1, seen[0]) + "\r\n" + seen[0] + "\r\n" + seen[0] + "\r\n") << seen;
        }
    }
    // Joined before the count is read and before the list, which the threads hold by reference, is
    // destroyed.
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(list.Count(), 3);
}

TEST_F(StringLists, AssignAndAddStrings)
{
    TPavexStringList source;
    source.SetText("x\r\ny");
    TPavexStringList copy;
    copy.Add("old");
    // Replaces the content: "old" is gone afterwards.
    copy.Assign(&source);
    EXPECT_EQ(Items(copy), (std::vector<std::string>{"x", "y"}));
    // Appends instead, giving x, y, x, y. Exchanging the first two then leads to the y, x, x, y
    // below.
    copy.AddStrings(source);
    EXPECT_EQ(copy.Count(), 4);
    copy.Exchange(0, 1);
    EXPECT_EQ(copy.Get(0), "y");
    EXPECT_EQ(copy.CommaText(), "y,x,x,y");
    copy.SetCapacity(100);
    // The capacity may be rounded up, so only the lower bound is checked.
    EXPECT_GE(copy.Capacity(), 100);
}

} // namespace
