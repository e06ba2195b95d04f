// The grouped object list: filtering, grouping, collapsing, ownership,
// sorting, and a mirror kept from the notifications.

#include "GroupedListTestSupport.h"
#include "PavexTestSupport.h"

#include <Pavex/PavexGroupedObjectList.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace PavexGroupedTest {
namespace {

using Pavex::TGroupedObjectList;
using Pavex::TGroupItem;

// Accepts entries with an even key.
class TEvenKeyFilter : public Pavex::TFilterItem {
public:
    bool Matches(const Pavex::TObject* object) override
    {
        // An object that is not an entry passes, whatever it is; only entries are judged by key.
        const auto* entry = dynamic_cast<const TEntry*>(object);
        return entry == nullptr || entry->Key % 2 == 0;
    }
};

// Records the notifications and keeps a mirror of the rows from them.
struct Recorder {
    std::vector<std::string> events;
    // Holds plain pointers and owns nothing; two rows are the same when their addresses are.
    std::vector<Pavex::TObject*> mirror;
    TGroupedObjectList* list = nullptr;

    // Starts the mirror from the rows present now, so it can be called on a filled list. It
    // assigns all six handlers, which is how a test puts back one it replaced by a raising
    // handler.
    void Attach(TGroupedObjectList& target)
    {
        list = &target;
        mirror = Rows();
        target.OnInserted = {[](void* c, TGroupedObjectList&, Pavex::TObject* o, std::int32_t i) {
                                 auto* r = static_cast<Recorder*>(c);
                                 r->events.push_back("inserted " + r->Name(o) + " " + std::to_string(i));
                                 // The index counts rows as they stand at this notification, so
                                 // insertions have to be replayed one by one in the order they
                                 // come.
                                 r->mirror.insert(r->mirror.begin() + i, o);
                             },
                             this};
        target.OnRemoving = {[](void* c, TGroupedObjectList&, Pavex::TObject* o) {
                                 auto* r = static_cast<Recorder*>(c);
                                 r->events.push_back("removing " + r->Name(o));
                             },
                             this};
        target.OnRemoved = {[](void* c, TGroupedObjectList&, Pavex::TObject* o) {
                                auto* r = static_cast<Recorder*>(c);
                                r->events.push_back("removed");
                                // The object serves only as an address to look up here; its name
                                // was recorded in the removing event before.
                                const auto at = std::find(r->mirror.begin(), r->mirror.end(), o);
                                // A failed ASSERT returns from this lambda only, which also keeps
                                // erase from being called with end().
                                ASSERT_NE(at, r->mirror.end());
                                r->mirror.erase(at);
                            },
                            this};
        target.OnChanged = {[](void* c, TGroupedObjectList&, Pavex::TObject* o) {
                                auto* r = static_cast<Recorder*>(c);
                                r->events.push_back("changed " + r->Name(o));
                                // A changed object may have moved: it stands where the list says.
                                const auto at = std::find(r->mirror.begin(), r->mirror.end(), o);
                                // Groups stay where they are in the mirror. For an entry, erasing
                                // comes before inserting because IndexOf counts the list with the
                                // entry in its new place: with e1 e2 e3 and e1 moved last, the
                                // mirror shrinks to e2 e3 and index 2 then appends. An index of -1
                                // means that it has no row, so it stays out.
                                if (at != r->mirror.end() && dynamic_cast<TGroupItem*>(o) == nullptr) {
                                    r->mirror.erase(at);
                                    const std::int32_t index = r->list->IndexOf(o);
                                    if (index >= 0)
                                        r->mirror.insert(r->mirror.begin() + index, o);
                                }
                            },
                            this};
        target.OnBeginGroupChange = {[](void* c, TGroupedObjectList&, TGroupItem* g) {
                                         static_cast<Recorder*>(c)->events.push_back("begin " + static_cast<Recorder*>(c)->Name(g));
                                     },
                                     this};
        target.OnEndGroupChange = {[](void* c, TGroupedObjectList&, TGroupItem* g) {
                                       static_cast<Recorder*>(c)->events.push_back("end " + static_cast<Recorder*>(c)->Name(g));
                                   },
                                   this};
    }
    // A group is named by its key and an entry by its Order, not its Key. The level is not shown:
    // a first-level group for Key 1 and a second-level group for Sub 1 both read "g1". Null gives
    // "?".
    std::string Name(const Pavex::TObject* object) const
    {
        if (const auto* group = dynamic_cast<const TKeyGroup*>(object))
            return "g" + std::to_string(group->Key);
        if (const auto* entry = dynamic_cast<const TEntry*>(object))
            return "e" + std::to_string(entry->Order);
        return "?";
    }
    std::vector<Pavex::TObject*> Rows() const
    {
        std::vector<Pavex::TObject*> rows;
        for (std::int32_t i = 0; i < list->Count(); ++i)
            rows.push_back(list->Items(i));
        return rows;
    }
    std::string RowNames() const
    {
        std::string names;
        for (const Pavex::TObject* row : Rows())
            names += (names.empty() ? "" : " ") + Name(row);
        return names;
    }
    // For changes that raise no row notifications, such as a new sort compare or Clear; without it
    // the mirror would keep the old rows.
    void Resync() { mirror = Rows(); }
};

class GroupedObjectListTest : public PavexTesting::ThrowingContracts {
protected:
    // Both members exist before this body runs, and the list is still empty, so the mirror starts
    // empty.
    GroupedObjectListTest() { m_Recorder.Attach(m_List); }
    // The argument order differs from TEntry's: Add(1, 2, 5) makes Key 1, Sub 5, Order 2. The list
    // owns the entry; the returned pointer is only for looking it up.
    TEntry* Add(int key, int order, int sub = 0)
    {
        auto* entry = new TEntry(key, sub, order);
        m_List.Add(entry);
        return entry;
    }

    TGroupedObjectList m_List{true};
    Recorder m_Recorder;
};

TEST_F(GroupedObjectListTest, ARejectedObjectComesBackWhenTheFilterClears)
{
    m_List.SetFilter(new TEvenKeyFilter);
    // Drops whatever setting the filter reported, so that the empty check below concerns Add
    // alone.
    m_Recorder.events.clear();
    auto* odd = new TEntry(1, 0, 1);
    // Add returns -1 for an entry without a row, though the list has taken it and counts it as
    // filtered out.
    EXPECT_EQ(m_List.Add(odd), -1);
    EXPECT_TRUE(m_Recorder.events.empty());
    EXPECT_EQ(m_List.Count(), 0);
    EXPECT_EQ(m_List.FilteredOutCount(), 1);
    Add(2, 2);
    m_List.SetFilter(nullptr);
    EXPECT_EQ(m_List.Count(), 2);
    // The odd entry was added first but stands second: it joins the rows after e2, which was
    // already shown.
    EXPECT_EQ(m_List.IndexOf(odd), 1);
    EXPECT_EQ(m_Recorder.mirror, m_Recorder.Rows());
    // Set again: the odd one leaves, reported once.
    m_Recorder.events.clear();
    m_List.SetFilter(new TEvenKeyFilter);
    EXPECT_EQ(m_Recorder.events, (std::vector<std::string>{"removing e1", "removed"}));
    EXPECT_EQ(m_List.IndexOf(odd), -1);
    // Being filtered out does not end ownership, so both entries still live.
    EXPECT_EQ(TEntry::alive, 2);
}

TEST_F(GroupedObjectListTest, AddingIntoACollapsedGroupGivesNoRow)
{
    auto* definition = new TKeyGroupDefinition;
    // Has to be set before the first Add, since it is read as the group is made.
    definition->startExpanded = false;
    m_List.SetGroupDefinitions(definition);
    m_Recorder.events.clear();
    EXPECT_EQ(m_List.Add(new TEntry(7, 0, 1)), -1);
    // The new group gets row 0 and is then reported as changed because of its new content; the
    // entry itself is not reported.
    EXPECT_EQ(m_Recorder.events, (std::vector<std::string>{"inserted g7 0", "changed g7"}));
    m_Recorder.events.clear();
    EXPECT_EQ(m_List.Add(new TEntry(7, 0, 2)), -1);
    // The group exists by now, so only its change is reported.
    EXPECT_EQ(m_Recorder.events, (std::vector<std::string>{"changed g7"}));
    EXPECT_EQ(m_Recorder.RowNames(), "g7");
    // Expanding shows both, inside a group change.
    m_Recorder.events.clear();
    static_cast<TGroupItem*>(m_List.Items(0))->SetExpanded(true);
    // Positions count the group's own row: g7 stands at 0, so its entries arrive at 1 and 2.
    EXPECT_EQ(m_Recorder.events,
              (std::vector<std::string>{"begin g7", "inserted e1 1", "inserted e2 2", "end g7"}));
}

TEST_F(GroupedObjectListTest, RemovingTheLastObjectRemovesEmptyGroupsUpToTheRoot)
{
    auto* first = new TKeyGroupDefinition;
    // The second definition groups by Sub, which gives each Key group its own Sub groups.
    first->SetNext(new TKeyGroupDefinition(true));
    m_List.SetGroupDefinitions(first);
    auto* only = Add(1, 1, 5);
    Add(2, 2, 5);
    EXPECT_EQ(m_Recorder.RowNames(), "g1 g5 e1 g2 g5 e2");
    m_Recorder.events.clear();
    // Taking e1 empties its g5, and losing that empties g1, so three rows go for one entry.
    m_List.Remove(only);
    EXPECT_EQ(m_Recorder.RowNames(), "g2 g5 e2");
    EXPECT_EQ(m_Recorder.mirror, m_Recorder.Rows());
    EXPECT_EQ(m_List.Root()->ChildCount(), 1);
    // Row 2 is e2, after g2 and g5.
    m_List.Delete(2);
    EXPECT_EQ(m_List.Count(), 0);
    // The root stays when its last child goes; later additions to a grouped list need it as a
    // parent.
    ASSERT_NE(m_List.Root(), nullptr);
    EXPECT_EQ(m_List.Root()->ChildCount(), 0);
    EXPECT_EQ(TEntry::alive, 0);
}

TEST_F(GroupedObjectListTest, CollapsingRemovesTheRowsUpToTheNextGroupOfTheSameLevel)
{
    auto* first = new TKeyGroupDefinition;
    first->SetNext(new TKeyGroupDefinition(true));
    m_List.SetGroupDefinitions(first);
    Add(1, 1, 1);
    Add(1, 2, 2);
    Add(2, 3, 1);
    // In each first-level block the leading name is the Key group and those after it are Sub
    // groups: Key 1 holds Sub 1 and Sub 2, Key 2 holds Sub 1.
    EXPECT_EQ(m_Recorder.RowNames(), "g1 g1 e1 g2 e2 g2 g1 e3");
    m_Recorder.events.clear();
    static_cast<TGroupItem*>(m_List.Items(0))->SetExpanded(false);
    EXPECT_EQ(m_Recorder.RowNames(), "g1 g2 g1 e3");
    EXPECT_EQ(m_Recorder.events.front(), "begin g1");
    EXPECT_EQ(m_Recorder.events.back(), "end g1");
    // The four are the two Sub groups under Key 1 and the entries e1 and e2.
    EXPECT_EQ(std::count(m_Recorder.events.begin(), m_Recorder.events.end(), "removed"), 4);
    // Collapsing a second-level group stops at its sibling.
    static_cast<TGroupItem*>(m_List.Items(0))->SetExpanded(true);
    // Row 1 is the Sub 1 group under Key 1; only e1 goes, and the sibling g2 keeps its entry.
    static_cast<TGroupItem*>(m_List.Items(1))->SetExpanded(false);
    EXPECT_EQ(m_Recorder.RowNames(), "g1 g1 g2 e2 g2 g1 e3");
    EXPECT_EQ(m_Recorder.mirror, m_Recorder.Rows());
}

TEST_F(GroupedObjectListTest, OwnedObjectsSurviveReorganisingAndDieOnClearAndDelete)
{
    // The keys run 0 1 2 0 1 2, so the even filter below holds back the two entries with key 1.
    for (int i = 0; i < 6; ++i)
        Add(i % 3, i);
    EXPECT_EQ(TEntry::alive, 6);
    m_List.SetGroupDefinitions(new TKeyGroupDefinition);
    m_List.SetFilter(new TEvenKeyFilter);
    m_List.SetSortCompare({&CompareOrderDescending, nullptr});
    m_List.Regroup();
    m_List.SetFilter(nullptr);
    m_List.SetGroupDefinitions(nullptr);
    EXPECT_EQ(TEntry::alive, 6);
    EXPECT_EQ(m_List.Count(), 6);
    // Only the size is compared: the sort change above moved rows without telling the mirror, so
    // its order may differ.
    EXPECT_EQ(m_Recorder.mirror.size(), 6u);
    m_List.Delete(0);
    EXPECT_EQ(TEntry::alive, 5);
    m_List.SetGroupDefinitions(new TKeyGroupDefinition);
    m_List.SetFilter(new TEvenKeyFilter);
    // The filter is on, so entries with key 1 have no row at this point; Clear has to destroy them
    // too for the count to reach 0.
    m_List.Clear();
    EXPECT_EQ(TEntry::alive, 0);
}

TEST_F(GroupedObjectListTest, ChangingTheSortCompareRaisesNoRowNotifications)
{
    // Added out of order, so that the sorted rows differ from the order of insertion.
    for (const int order : {3, 1, 2})
        Add(0, order);
    m_List.SetSortCompare({&CompareOrder, nullptr});
    EXPECT_EQ(m_Recorder.RowNames(), "e1 e2 e3");
    m_List.SetGroupDefinitions(new TKeyGroupDefinition);
    m_Recorder.events.clear();
    m_List.SetSortCompare({&CompareOrderDescending, nullptr});
    EXPECT_TRUE(m_Recorder.events.empty());
    EXPECT_EQ(m_Recorder.RowNames(), "g0 e3 e2 e1");
    // A changed key moves the object, reported as a change.
    auto* entry = static_cast<TEntry*>(m_List.Items(3));
    entry->Order = 9;
    // The sort change was silent, so the mirror still has the ascending order and must be reread
    // before it can be compared again.
    m_Recorder.Resync();
    // The list learns of the new Order only through this call. In descending order 9 is the
    // highest, so the entry moves from row 3 to row 1.
    m_List.ObjectChanged(entry);
    EXPECT_EQ(m_Recorder.RowNames(), "g0 e9 e3 e2");
    EXPECT_EQ(m_Recorder.mirror, m_Recorder.Rows());
}

TEST_F(GroupedObjectListTest, IteratorsByKindAndOrder)
{
    m_List.SetGroupDefinitions(new TKeyGroupDefinition);
    Add(2, 1);
    Add(1, 2);
    Add(2, 3);
    // The rows are g1 e2 g2 e1 e3 before this, so only e2, the entry with key 1, is hidden.
    static_cast<TGroupItem*>(m_List.Items(0))->SetExpanded(false);  // g1
    auto names = [&](Pavex::TGroupedIterationKind kind) {
        std::vector<std::string> seen;
        for (auto it = m_List.GetIterator(kind); !it->AtEnd(); it->Next())
            seen.push_back(m_Recorder.Name(it->CurrentItem()));
        // Sorted so that these checks tell which items are visited, not in what order; the order
        // is checked on its own further down.
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    // The display kind skips e2 in the collapsed group, while the record kind below still visits
    // it.
    EXPECT_EQ(names(Pavex::gikObjectsDisplay), (std::vector<std::string>{"e1", "e3"}));
    EXPECT_EQ(names(Pavex::gikObjectsRecord), (std::vector<std::string>{"e1", "e2", "e3"}));
    EXPECT_EQ(names(Pavex::gikGroupsHierarchy), (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(names(Pavex::gikAllHierarchy), (std::vector<std::string>{"e1", "e2", "e3", "g1", "g2"}));
    std::vector<std::string> ordered;
    for (auto it = m_List.GetIterator(Pavex::gikAllHierarchy); !it->AtEnd(); it->Next())
        ordered.push_back(m_Recorder.Name(it->CurrentItem()));
    // Each group comes before its content, and the collapsed g1 is entered all the same.
    EXPECT_EQ(ordered, (std::vector<std::string>{"g1", "e2", "g2", "e1", "e3"}));
    // An unknown kind gives null, so the result has to be tested before use where the kind is not
    // one of the known ones.
    EXPECT_EQ(m_List.GetIterator(static_cast<Pavex::TGroupedIterationKind>(9)), nullptr);
    PAVEX_EXPECT_THROW_TEXT(m_List.Items(9), Pavex::EListError, "List index out of bounds (9)");
}

// The rows are what the records and groups say: every accepted entry once,
// each group followed by its shown content.
void ExpectConsistent(TGroupedObjectList& list, int accepted)
{
    // The rows are copied first and then looked up one by one. An object listed twice would fail,
    // since IndexOf can return only one of its two positions.
    std::vector<Pavex::TObject*> rows;
    for (std::int32_t i = 0; i < list.Count(); ++i)
        rows.push_back(list.Items(i));
    for (std::int32_t i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.IndexOf(rows[static_cast<std::size_t>(i)]), i);
    int entries = 0;
    // Counts the accepted entries, whether or not a collapsed group hides them.
    for (auto it = list.GetIterator(Pavex::gikObjectsRecord); !it->AtEnd(); it->Next())
        ++entries;
    EXPECT_EQ(entries, accepted);
    // In a grouped list Count includes group rows and leaves out hidden entries, so it is compared
    // to the root's own count rather than to the accepted entries.
    if (list.IsGrouped())
        EXPECT_EQ(list.Root()->VisibleRowCount(), list.Count());
    else
        EXPECT_EQ(list.Count(), accepted);
}

// Raises on the given call of a notification.
struct Raiser {
    // Calls left until the throw: 3 raises on the third call. Afterwards it goes below zero and
    // later calls pass, until a test sets it again.
    int countdown;
    static void Tick(void* c)
    {
        if (--static_cast<Raiser*>(c)->countdown == 0)
            throw std::runtime_error("handler failed");
    }
};

TEST_F(GroupedObjectListTest, ARaisingHandlerLeavesTheListConsistent)
{
    m_List.SetSortCompare({&CompareOrder, nullptr});
    for (int i = 0; i < 6; ++i)
        Add(i % 3, i);
    Raiser raiser{3};
    // Replaces the recorder's handler, so the mirror is out of date until Attach runs again.
    m_List.OnInserted = {[](void* c, TGroupedObjectList&, Pavex::TObject*, std::int32_t) { Raiser::Tick(c); }, &raiser};
    // Six entries with three groups make nine rows; the third insertion raises in the middle of
    // the rebuild.
    EXPECT_THROW(m_List.SetGroupDefinitions(new TKeyGroupDefinition), std::runtime_error);
    // The reorganising state has to end on the exception path as well.
    EXPECT_FALSE(m_List.IsReorganizing());
    m_Recorder.Attach(m_List);
    // Builds the groups anew after the interrupted attempt; the rows below show that no entry was
    // lost or doubled.
    m_List.Regroup();
    ExpectConsistent(m_List, 6);
    EXPECT_EQ(m_Recorder.RowNames(), "g0 e0 e3 g1 e1 e4 g2 e2 e5");

    // Raising while a group expands, while removing and while refiltering.
    auto* group = static_cast<TGroupItem*>(m_List.Items(0));
    group->SetExpanded(false);
    // Expanding g0 brings two rows, e0 and e3, so the second one raises with the first already in
    // place.
    raiser.countdown = 2;
    m_List.OnInserted = {[](void* c, TGroupedObjectList&, Pavex::TObject*, std::int32_t) { Raiser::Tick(c); }, &raiser};
    EXPECT_THROW(group->SetExpanded(true), std::runtime_error);
    m_Recorder.Attach(m_List);
    ExpectConsistent(m_List, 6);
    // A full collapse and expansion must work on the group whose expansion was cut short.
    group->SetExpanded(false);
    group->SetExpanded(true);
    ExpectConsistent(m_List, 6);

    raiser.countdown = 1;
    m_List.OnRemoving = {[](void* c, TGroupedObjectList&, Pavex::TObject*) { Raiser::Tick(c); }, &raiser};
    EXPECT_THROW(m_List.Delete(1), std::runtime_error);
    m_Recorder.Attach(m_List);
    // The test does not fix whether the entry went before the exception; no filter is set, so the
    // accepted entries are just those alive.
    ExpectConsistent(m_List, TEntry::alive);

    raiser.countdown = 2;
    m_List.OnRemoved = {[](void* c, TGroupedObjectList&, Pavex::TObject*) { Raiser::Tick(c); }, &raiser};
    // Four entries have an even key and one or two an odd one, depending on the Delete above.
    EXPECT_THROW(m_List.SetFilter(new TEvenKeyFilter), std::runtime_error);
    EXPECT_FALSE(m_List.IsReorganizing());
    m_Recorder.Attach(m_List);
    // Without the filter every living entry is accepted again, which lets the count of live
    // entries serve as the expected number.
    m_List.SetFilter(nullptr);
    m_List.SetGroupDefinitions(nullptr);
    ExpectConsistent(m_List, TEntry::alive);
    m_Recorder.Resync();
    // A last addition shows that notifications still reach the recorder with the right position.
    m_List.Add(new TEntry(4, 0, 40));
    EXPECT_EQ(m_Recorder.mirror, m_Recorder.Rows());
}

// Random operations in both states: the mirror built from the
// notifications always equals the rows.
TEST_F(GroupedObjectListTest, AMirrorOfTheNotificationsEqualsTheRows)
{
    // The fixed seed makes a failing step come back at the same place when the same build runs
    // again.
    std::mt19937 random(2024);
    // The test's own account of what the list should own. The entries belong to the list, so a
    // pointer has to leave here whenever its entry is removed.
    std::vector<TEntry*> held;
    for (int step = 0; step < 3000; ++step) {
        // Of 100 values, 40 add, 20 remove, 10 change an entry, 8 toggle a group, 4 set the
        // filter, 4 the grouping, 3 the sorting, 2 regroup and 1 clears. The last 8 do nothing but
        // run the checks.
        const int action = static_cast<int>(random() % 100);
        // With nothing held the step adds, whatever was drawn; the branches below take a remainder
        // by held.size(), which must not be zero.
        if (action < 40 || held.empty()) {
            auto* entry = new TEntry(static_cast<int>(random() % 5), static_cast<int>(random() % 3), step);
            m_List.Add(entry);
            held.push_back(entry);
        } else if (action < 60) {
            const std::size_t at = random() % held.size();
            // Goes by pointer, so the entry may be filtered out or inside a collapsed group at the
            // time.
            m_List.Remove(held[at]);
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (action < 70) {
            TEntry* entry = held[random() % held.size()];
            // A new key can change both the group and the filter's verdict, so the one call below
            // may move, show or hide the entry.
            entry->Key = static_cast<int>(random() % 5);
            entry->Order = static_cast<int>(random() % 1000);
            m_List.ObjectChanged(entry);
        } else if (action < 78 && m_List.Count() > 0) {
            // The row count is tested first because it is the divisor; with no rows, 70 to 77 fall
            // through to the filter branch. A row that holds an entry is left alone.
            if (auto* group = dynamic_cast<TGroupItem*>(m_List.Items(static_cast<std::int32_t>(random() % m_List.Count()))))
                group->SetExpanded(!group->Expanded());
        } else if (action < 82) {
            if (random() % 2 == 0) {
                m_List.SetFilter(nullptr);
            } else {
                m_List.SetFilter(new TEvenKeyFilter);
            }
        } else if (action < 86) {
            switch (random() % 3) {
            case 0: m_List.SetGroupDefinitions(nullptr); break;
            case 1: m_List.SetGroupDefinitions(new TKeyGroupDefinition); break;
            default: {
                auto* first = new TKeyGroupDefinition;
                first->SetNext(new TKeyGroupDefinition(true));
                m_List.SetGroupDefinitions(first);
            }
            }
        } else if (action < 89) {
            // The empty compare method takes sorting away again.
            m_List.SetSortCompare(random() % 2 == 0 ? Pavex::TObjectCompareMethod{&CompareOrder, nullptr}
                                                    : Pavex::TObjectCompareMethod{});
            m_Recorder.Resync();  // a re-sort moves rows silently
        } else if (action < 91) {
            m_List.Regroup();
        } else if (action < 92) {
            m_List.Clear();
            held.clear();
            m_Recorder.Resync();  // Clear raises no notifications
        }
        // ASSERT stops at the first difference, since every later step would build on a wrong
        // mirror.
        ASSERT_EQ(m_Recorder.mirror, m_Recorder.Rows()) << "step " << step;
        // Catches an entry destroyed too early or kept too long in the very step where it happens.
        ASSERT_EQ(TEntry::alive, static_cast<int>(held.size())) << "step " << step;
    }
    m_List.Clear();
    EXPECT_EQ(TEntry::alive, 0);
}

} // namespace
} // namespace PavexGroupedTest
