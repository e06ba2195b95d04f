/*
 * Holds objects as a list of rows, either flat or arranged under a tree of groups that can be
 * expanded and collapsed. The list itself keeps the filter, the sort order and the group
 * definitions, and hands row work to one of two state objects, which is swapped when grouping is
 * switched on or off. States report row changes back through the list, which holds back handler
 * errors until the outermost guarded change is complete. Objects are deleted through one method
 * that does nothing while the list is reorganizing, so they can be moved between states, groups
 * and the filtered-out store without being lost.
 */
#include <Pavex/PavexFormat.h>
#include <Pavex/PavexGroupedObjectList.h>

#include <algorithm>
#include <exception>
#include <type_traits>

namespace Pavex {

PAVEX_DEFINE_CLASS(TGroupDefinition)
PAVEX_DEFINE_CLASS_PROPERTIES(
    TGroupItem, Published::Bool<&TGroupItem::Expanded, &TGroupItem::SetExpanded>("Expanded", PropOptions().Default(0)),
    Published::Integer<&TGroupItem::Level, &TGroupItem::SetLevel>("Level", PropOptions().Default(0)),
    Published::Integer<&TGroupItem::SubGroupCount, &TGroupItem::SetSubGroupCount>("SubGroupCount",
                                                                                  PropOptions().Default(0)))
PAVEX_DEFINE_CLASS(TGroupedObjectListMemento)

namespace {

// Runs during static initialisation. The alias gives the memento class a second name under which
// it can be looked up.
const bool s_GroupedListRegistered = [] {
    RegisterPersistentClass(TGroupItem::StaticClass());
    RegisterPersistentClass(TGroupDefinition::StaticClass());
    RegisterPersistentClassAlias("TGroupedListMemento", TGroupedObjectListMemento::StaticClass());
    return true;
}();

std::int32_t CompareBySortCompare(void* data, const void* a, const void* b)
{
    // Read at each comparison, so a new SortCompare applies without installing this function
    // again. Items already in order do not move by that; they need a Resort.
    const TObjectCompareMethod compare = static_cast<TGroupedObjectList*>(data)->SortCompare();
    return compare.code(compare.context, static_cast<const TObject*>(a), static_cast<const TObject*>(b));
}

std::int32_t CompareByDefinition(void* data, const void* a, const void* b)
{
    // The casts hold because a group with a definition has groups, not plain objects, as its
    // children.
    return static_cast<TGroupDefinition*>(data)->CompareGroups(static_cast<const TGroupItem*>(a),
                                                               static_cast<const TGroupItem*>(b));
}

// The index of the very object in a list ordered by `compare` (or in
// insertion order without one): the run of equal items is searched for it.
std::int32_t IdentityIndex(TSortedList& list, const void* item)
{
    // Without an order there is no key to search by, so the pointers are compared one by one.
    if (!list.CompareMethod()) {
        for (std::int32_t i = 0; i < list.Count(); ++i)
            if (list.Items(i) == item)
                return i;
        return -1;
    }
    // Find may stop anywhere in a run of equal keys, so both sides of the hit are searched. With
    // keys 5, 7, 7, 7, 9, a hit at 2 and the wanted object at 3, the first loop tries 2 and 1 and
    // stops at the 5, then the second finds 3.
    std::int32_t index = -1;
    if (list.Find(item, index)) {
        if (list.Items(index) == item)
            return index;
        const TSortedListCompareMethod compare = list.CompareMethod();
        for (std::int32_t i = index; i >= 0 && compare(list.Items(i), item) == 0; --i)
            if (list.Items(i) == item)
                return i;
        for (std::int32_t i = index + 1; i < list.Count() && compare(list.Items(i), item) == 0; ++i)
            if (list.Items(i) == item)
                return i;
    }
    // Not where its key says (its key changed): a full scan.
    for (std::int32_t i = 0; i < list.Count(); ++i)
        if (list.Items(i) == item)
            return i;
    return -1;
}

// Walks a list of objects that may change while it is walked.
class VectorIterator : public ISequentialObjectIterator {
public:
    // Borrows the vector, which must outlive the iterator. The position is a plain index and is
    // not adjusted when items are inserted or erased before it.
    explicit VectorIterator(const std::vector<TObject*>* items) : m_Items(items) {}
    void First() override { m_Index = 0; }
    // On an empty list this gives -1, which AtStart reports as having run off the front.
    void Last() override { m_Index = static_cast<std::int32_t>(m_Items->size()) - 1; }
    void Next() override { ++m_Index; }
    void Previous() override { --m_Index; }
    bool AtEnd() override { return m_Index >= static_cast<std::int32_t>(m_Items->size()); }
    bool AtStart() override { return m_Index < 0; }
    TObject* CurrentItem() override
    {
        if (m_Index < 0 || m_Index >= static_cast<std::int32_t>(m_Items->size()))
            TList::IndexError(m_Index);
        return (*m_Items)[static_cast<std::size_t>(m_Index)];
    }

private:
    const std::vector<TObject*>* m_Items;
    std::int32_t m_Index = 0;
};

// A snapshot of objects in hierarchy order, owned.
class SnapshotIterator : public VectorIterator {
public:
    // The base is initialised first and takes the address while the parameter still owns the
    // vector. Moving the pointer into the member does not move the vector, so that address stays
    // valid for the iterator's life.
    explicit SnapshotIterator(std::unique_ptr<std::vector<TObject*>> items)
        : VectorIterator(items.get()), m_Items(std::move(items))
    {
    }

private:
    std::unique_ptr<std::vector<TObject*>> m_Items;
};

ISequentialObjectIteratorPtr Wrapped(ISequentialObjectIteratorPtr source, int kind)
{
    // A kind is two choices in one number: kind / 3 picks objects, groups or both, and kind % 3
    // picks the source to walk. Kind 4 gives 4 / 3 = 1, groups alone, and 4 % 3 = 1, record order.
    const int selection = kind / 3;
    if (selection == 0)
        return std::make_shared<TFilteredObjectIterator>(
            std::move(source), std::make_unique<TNotFilter>(new TSubclassOfFilter(TGroupItem::StaticClass())));
    if (selection == 1)
        return std::make_shared<TFilteredObjectIterator>(
            std::move(source), std::make_unique<TSubclassOfFilter>(TGroupItem::StaticClass()));
    return source;
}

} // namespace

// ---- Delivering notifications ----------------------------------------------------------------

class TGroupedObjectList::DeliveryScope {
public:
    // Scopes nest when a change starts another one on the same list; the depth tells the
    // outermost, where a held error is let go.
    explicit DeliveryScope(TGroupedObjectList& list) : m_List(list) { ++m_List.m_DeliveryDepth; }
    ~DeliveryScope()
    {
        // Still open here means Finish was not reached, because the change threw.
        if (m_Open)
            Close();
    }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
    // The change is done: the first error a handler raised goes on now.
    void Finish()
    {
        // Closing comes first so that the destructor, which also runs when the rethrow below
        // leaves the scope, does not lower the depth a second time.
        Close();
        if (m_List.m_DeliveryDepth == 0 && m_List.m_PendingError) {
            // The error is taken out of the list before it is thrown, or the next change would
            // raise it again.
            std::exception_ptr error = m_List.m_PendingError;
            m_List.m_PendingError = nullptr;
            std::rethrow_exception(error);
        }
    }

private:
    void Close()
    {
        m_Open = false;
        // A change that failed by itself drops what the handlers raised.
        if (--m_List.m_DeliveryDepth == 0 && std::uncaught_exceptions() > 0)
            m_List.m_PendingError = nullptr;
    }
    TGroupedObjectList& m_List;
    bool m_Open = true;
};

// Runs a change as a whole: handler errors raised meanwhile wait until it is done. If one is then
// rethrown, the caller gets no result although the change has been made.
template <class F>
auto TGroupedObjectList::Guarded(F&& change) -> decltype(change())
{
    DeliveryScope scope(*this);
    // A void result cannot be stored in a variable, so the two cases are written apart.
    if constexpr (std::is_void_v<decltype(change())>) {
        change();
        scope.Finish();
    } else {
        auto result = change();
        scope.Finish();
        return result;
    }
}

// Outside a guarded change a handler's error goes straight to the caller. Inside one the first
// error is kept and later ones are dropped, so a throwing handler cannot stop a state between,
// say, announcing a row's removal and erasing it.
template <class F>
void TGroupedObjectList::Deliver(F&& notify)
{
    if (m_DeliveryDepth == 0) {
        notify();
        return;
    }
    try {
        notify();
    } catch (...) {
        if (!m_PendingError)
            m_PendingError = std::current_exception();
    }
}

void TGroupedObjectListState::NotifyInserted(TObject* object, std::int32_t index)
{
    m_List.Deliver([&] { m_List.Inserted(object, index); });
}

void TGroupedObjectListState::NotifyRemoving(TObject* object)
{
    m_List.Deliver([&] { m_List.Removing(object); });
}

void TGroupedObjectListState::NotifyRemoved(TObject* object)
{
    m_List.Deliver([&] { m_List.Removed(object); });
}

void TGroupedObjectListState::NotifyChanged(TObject* object)
{
    m_List.Deliver([&] { m_List.Changed(object); });
}

void TGroupedObjectListState::NotifyBeginGroupChange(TGroupItem* group)
{
    m_List.Deliver([&] { m_List.BeginGroupChange(group); });
}

void TGroupedObjectListState::NotifyEndGroupChange(TGroupItem* group)
{
    m_List.Deliver([&] { m_List.EndGroupChange(group); });
}

// ---- Group definitions and items -------------------------------------------------------------

TGroupDefinition::~TGroupDefinition() = default;

TGroupItem::TGroupItem(TGroupItem* parent, TGroupedObjectList* list, TGroupDefinition* definition, std::intptr_t data,
                       std::int32_t level)
    : m_Parent(parent), m_List(list), m_Level(level), m_Definition(definition)
{
    // Set before InitGroup, so children added there are already put in order.
    SetComparison();
    if (parent != nullptr) {
        // While the lock is held SetExpanded stores the flag and moves no rows, since the group
        // has no place among them yet.
        ++m_CreationLock;
        try {
            InitGroup(parent, list, definition, data);
        } catch (...) {
            --m_CreationLock;
            throw;
        }
        --m_CreationLock;
    }
}

TGroupItem::~TGroupItem() = default;

void TGroupItem::InitGroup(TGroupItem*, TGroupedObjectList*, TGroupDefinition*, std::intptr_t)
{
}

// Does for an existing group what the constructor does for one made with a parent. The level is
// not touched and has to be set before the call.
void TGroupItem::Attach(TGroupItem* parent, TGroupedObjectList* list, TGroupDefinition* definition, std::intptr_t data)
{
    m_Parent = parent;
    m_List = list;
    m_Definition = definition;
    SetComparison();
    ++m_CreationLock;
    try {
        InitGroup(parent, list, definition, data);
    } catch (...) {
        // The group outlives a failed InitGroup; with the lock left on, later calls of SetExpanded
        // would no longer show or hide its rows.
        --m_CreationLock;
        throw;
    }
    --m_CreationLock;
}

void TGroupItem::SetComparison()
{
    // A definition orders the subgroups it makes. Without one the children are the objects
    // themselves and follow the list's sort order, or stay as they were added if the list has
    // none.
    if (m_Definition != nullptr)
        m_Children.SetCompareMethod({&CompareByDefinition, m_Definition});
    else if (m_List != nullptr && m_List->IsSorted())
        m_Children.SetCompareMethod({&CompareBySortCompare, m_List});
    else
        m_Children.SetCompareMethod({});
}

std::int32_t TGroupItem::AddChild(TObject* item)
{
    return m_Children.Add(item);
}

std::int32_t TGroupItem::IndexOfChild(const TObject* item)
{
    return IdentityIndex(m_Children, item);
}

void TGroupItem::RemoveChild(TObject* item, bool)
{
    // Unlinks the item without deleting it; an item that is not a child is ignored.
    const std::int32_t index = IndexOfChild(item);
    if (index >= 0)
        m_Children.Delete(index);
}

std::int32_t TGroupItem::VisibleRowCount() const
{
    // Counts the rows below the group, not its own. An expanded group with two subgroups, the
    // first expanded with 3 objects and the second collapsed, gives 2 + 3 + 0 = 5.
    if (!m_Expanded)
        return 0;
    std::int32_t rows = ChildCount();
    if (!IsLeaf())
        for (std::int32_t i = 0; i < ChildCount(); ++i)
            rows += static_cast<const TGroupItem*>(Child(i))->VisibleRowCount();
    return rows;
}

ISequentialObjectIteratorPtr TGroupItem::GetChildIterator()
{
    // The iterator points into this group's child list, so the group has to outlive it.
    return std::make_shared<TSortedListIterator>(&m_Children, 0);
}

void TGroupItem::ResortChildren(int flags)
{
    if ((flags & 1) != 0 && m_Children.CompareMethod())
        m_Children.Resort(nullptr);
}

void TGroupItem::ResortChild(TObject* item)
{
    // The item's key may have changed, so it is found by identity, taken out and added again to
    // get its new place. Without a compare method it stays put, as adding it again would disturb
    // the insertion order.
    const std::int32_t index = IndexOfChild(item);
    if (index < 0 || !m_Children.CompareMethod())
        return;
    m_Children.Delete(index);
    m_Children.Add(item);
}

// ---- The states ---------------------------------------------------------------------------------

TGroupedObjectListState::~TGroupedObjectListState() = default;

class TGroupedObjectListDefaultState : public TGroupedObjectListState {
public:
    explicit TGroupedObjectListDefaultState(TGroupedObjectList& list) : TGroupedObjectListState(list)
    {
        SetComparison(false);
    }

    void SetComparison(bool force)
    {
        // The method is the same function and list before and after a change of SortCompare.
        // Clearing it first means the call below sets a different method from the one in force.
        if (force)
            m_Objects.SetCompareMethod({});
        if (m_List.IsSorted())
            m_Objects.SetCompareMethod({&CompareBySortCompare, &m_List});
        else
            m_Objects.SetCompareMethod({});
    }
    std::int32_t Add(TObject* object) override
    {
        const std::int32_t index = m_Objects.Add(object);
        NotifyInserted(object, index);
        return index;
    }
    bool Remove(TObject* object, bool) override
    {
        const std::int32_t index = IdentityIndex(m_Objects, object);
        if (index < 0)
            return false;
        DeleteAt(index);
        return true;
    }
    void Delete(std::int32_t rowIndex) override
    {
        if (rowIndex < 0 || rowIndex >= RowCount())
            TList::IndexError(rowIndex);
        DeleteAt(rowIndex);
    }
    // A sorted object is moved to its new place without removal or insertion notices; handlers
    // learn of it through the change notice alone. Unknown objects are ignored.
    void ObjectChanged(TObject* object) override
    {
        const std::int32_t index = IdentityIndex(m_Objects, object);
        if (index < 0)
            return;
        if (m_List.IsSorted()) {
            m_Objects.Delete(index);
            m_Objects.Add(object);
        }
        NotifyChanged(object);
    }
    void Clear() override
    {
        // Releases the objects without notifying handlers, unlike RemoveAllRows, which notifies
        // and releases nothing.
        for (std::int32_t i = m_Objects.Count() - 1; i >= 0; --i)
            m_List.ReleaseObject(static_cast<TObject*>(m_Objects.Items(i)));
        m_Objects.Clear();
    }
    TObject* Rows(std::int32_t index) const override { return static_cast<TObject*>(m_Objects.Items(index)); }
    std::int32_t RowCount() const override { return m_Objects.Count(); }
    std::int32_t IndexOfRow(const TObject* object) const override
    {
        return IdentityIndex(const_cast<TSortedList&>(m_Objects), object);
    }
    std::int32_t Capacity() const override { return m_Objects.Capacity(); }
    void SetCapacity(std::int32_t capacity) override { m_Objects.SetCapacity(capacity); }
    ISequentialObjectIteratorPtr GetIterator(int kind) const override
    {
        if (kind < 0 || kind > 8)
            return nullptr;
        // There are no groups here, so the three kinds that ask for groups alone get an empty
        // walk. The other six give the same walk over the objects.
        if (kind >= 3 && kind <= 5)
            return std::make_shared<TNullObjectIterator>();
        return std::make_shared<TSortedListIterator>(const_cast<TSortedList*>(&m_Objects), 0);
    }
    void Resort(int flags) override
    {
        // Of the flags, bit 1 orders objects; the bit for the order of groups has no meaning in a
        // flat list.
        if ((flags & 1) != 0)
            SetComparison(true);
    }
    void RemoveAllRows() override
    {
        // The objects stay alive: ReplaceState has collected them and adds them to the next state.
        // Going backwards keeps the lower indexes valid.
        for (std::int32_t i = m_Objects.Count() - 1; i >= 0; --i) {
            TObject* object = static_cast<TObject*>(m_Objects.Items(i));
            NotifyRemoving(object);
            m_Objects.Delete(i);
            NotifyRemoved(object);
        }
    }

private:
    void DeleteAt(std::int32_t index)
    {
        TObject* object = static_cast<TObject*>(m_Objects.Items(index));
        // Handlers hear of the removal while the row still exists, and again once it is gone but
        // before the object may be deleted, so both calls get a live object.
        NotifyRemoving(object);
        m_Objects.Delete(index);
        NotifyRemoved(object);
        m_List.ReleaseObject(object);
    }

    TSortedList m_Objects;
};

class TItemInfoIterator;

// Keeps three views in step: the tree of groups below the root, a record for each registered
// object and group that names its parent, and the flat list of rows now shown. The root has
// neither record nor row. Items below collapsed groups have records but no rows. Groups are
// deleted by way of their records, objects through the list's ReleaseObject.
class TGroupedObjectListGroupedState : public TGroupedObjectListState {
public:
    // The record list knows no more than the record's size and writes the object pointer itself,
    // so that member has to stay first.
    struct Record {
        TObject* object;
        TGroupItem* parent;
    };

    explicit TGroupedObjectListGroupedState(TGroupedObjectList& list)
        : TGroupedObjectListState(list), m_Records(std::make_unique<TObjectRecordList>(sizeof(Record)))
    {
        m_Root = NewRoot();
    }
    ~TGroupedObjectListGroupedState() override;

    // The root takes its definition and comparison from the list here, so the list must already
    // hold the new chain of definitions. It is expanded by its flag directly, which makes the top
    // level visible.
    std::unique_ptr<TGroupItem> NewRoot()
    {
        auto root = std::make_unique<TGroupItem>(nullptr, &m_List, m_List.GroupDefinitions(), 0, 0);
        root->m_Expanded = true;
        return root;
    }

    // ---- Rows -------------------------------------------------------------------------------------
    std::int32_t RowOf(const TObject* object) const
    {
        // The result is -1 for hidden items and also for the root. Callers use that: RowOf(group)
        // + index + 1 gives row 2 for child 2 of the root, as -1 + 2 + 1 = 2.
        for (std::size_t i = 0; i < m_Rows.size(); ++i)
            if (m_Rows[i] == object)
                return static_cast<std::int32_t>(i);
        return -1;
    }
    void InsertRow(std::int32_t row, TObject* object)
    {
        // The notice follows the insertion, so a handler finds the object at the row it is told.
        m_Rows.insert(m_Rows.begin() + row, object);
        NotifyInserted(object, row);
    }
    void RemoveRowAt(std::int32_t row)
    {
        // Takes away the row alone; the record, the place in the tree and the object remain.
        TObject* object = m_Rows[static_cast<std::size_t>(row)];
        NotifyRemoving(object);
        m_Rows.erase(m_Rows.begin() + row);
        NotifyRemoved(object);
    }
    // Removes the rows after `row` up to the next group row of equal or lower level.
    void RemoveRowsBelow(std::int32_t row, std::int32_t level)
    {
        // The row to test stays at row + 1, because an erase pulls up the next one. With rows A
        // (level 1), B (level 2), x, y, C (level 1), calling this for A removes B, x and y and
        // stops at C.
        while (row + 1 < static_cast<std::int32_t>(m_Rows.size())) {
            const auto* group = dynamic_cast<const TGroupItem*>(m_Rows[static_cast<std::size_t>(row) + 1]);
            if (group != nullptr && group->Level() <= level)
                break;
            RemoveRowAt(row + 1);
        }
    }
    // The row is passed by reference and ends just past what was inserted, which lets a nested
    // call and its caller share one count. From row 3, an expanded G with two objects followed by
    // H takes rows 3, 4, 5 and 6, and the row ends at 7. A collapsed subgroup gets its own row but
    // none for its contents.
    void InsertChildRows(TGroupItem* group, std::int32_t& row)
    {
        for (std::int32_t i = 0; i < group->ChildCount(); ++i) {
            TObject* child = group->Child(i);
            InsertRow(row++, child);
            auto* sub = dynamic_cast<TGroupItem*>(child);
            if (sub != nullptr && sub->Expanded())
                InsertChildRows(sub, row);
        }
    }
    // The row a child of a shown group gets.
    std::int32_t ChildRow(TGroupItem* parent, std::int32_t index) const
    {
        // A child comes after the previous sibling and whatever that sibling shows: a sibling at
        // row 4 with 3 visible rows below it gives 4 + 3 + 1 = 8. The first child comes directly
        // below its parent.
        if (index > 0) {
            auto* previous = dynamic_cast<TGroupItem*>(parent->Child(index - 1));
            const std::int32_t previousRow = RowOf(parent->Child(index - 1));
            return previousRow + (previous != nullptr ? previous->VisibleRowCount() : 0) + 1;
        }
        return parent == m_Root.get() ? 0 : RowOf(parent) + 1;
    }

    // ---- Records ------------------------------------------------------------------------------------
    Record* FindRecord(const TObject* object) const
    {
        // The pointer leads into the record list, so look it up again after records were added or
        // deleted.
        std::int32_t index = -1;
        if (!m_Records->FindRecord(object, index))
            return nullptr;
        return static_cast<Record*>(m_Records->Items(index));
    }
    void AddRecord(TObject* object, TGroupItem* parent)
    {
        static_cast<Record*>(m_Records->AddRecord(object))->parent = parent;
    }
    void DeleteRecord(const TObject* object);

    // ---- Groups ---------------------------------------------------------------------------------------
    void RegisterGroup(TGroupItem* group, TGroupItem* parent)
    {
        // The group must already be among the parent's children, since its row is worked out from
        // its child index.
        AddRecord(group, parent);
        if (group->IsShown())
            InsertRow(ChildRow(parent, parent->IndexOfChild(group)), group);
    }
    // Removes a group's rows and contents (objects released) and deletes it.
    void DestroyGroup(TGroupItem* group)
    {
        // The rows go first, while the group and its contents are still whole, so handlers see
        // live objects. The group is not unlinked from its parent here; ReleaseGroup and
        // TGroupItem::Release do that before they call.
        const std::int32_t row = RowOf(group);
        if (row >= 0) {
            RemoveRowsBelow(row, group->Level());
            RemoveRowAt(row);
        }
        for (std::int32_t i = group->ChildCount() - 1; i >= 0; --i) {
            TObject* child = group->Child(i);
            if (auto* sub = dynamic_cast<TGroupItem*>(child)) {
                // The link is cut before the subgroup is torn down, so nothing can reach back
                // through it into a group that is itself being taken apart.
                sub->m_Parent = nullptr;
                DestroyGroup(sub);
            } else {
                DeleteRecord(child);
                m_List.ReleaseObject(child);
            }
        }
        // The record goes before the group, as code that walks the records looks at the type of
        // the object behind them.
        DeleteRecord(group);
        delete group;
    }
    void ReleaseGroup(TGroupItem* group)
    {
        if (group->Parent() != nullptr)
            group->Parent()->RemoveChild(group, true);
        DestroyGroup(group);
    }
    void ReleaseEmptyAncestors(TGroupItem* group)
    {
        // The parent is read before the release deletes the group. If an object was alone in its
        // group and that group alone in the one above, both go; the walk stops at the root or at a
        // group that still has children.
        while (group != nullptr && group != m_Root.get() && group->ChildCount() == 0) {
            TGroupItem* parent = group->Parent();
            ReleaseGroup(group);
            group = parent;
        }
    }
    // The leaf group of an object, groups made (and registered) on the way.
    TGroupItem* Place(TObject* object, bool& placed)
    {
        // Goes down one group per definition until a group without a definition is reached; with
        // no definitions that is the root itself. On return, placed tells whether the last
        // definition has already put the object into its group, in which case the caller must not
        // add it again.
        TGroupItem* current = m_Root.get();
        placed = false;
        while (current->Definition() != nullptr) {
            bool created = false;
            placed = false;
            TGroupItem* group = current->Definition()->GetGroup(current, object, placed, created);
            if (group == nullptr)
                throw EPavexException("A group definition gave no group");
            if (created) {
                // Added as a child before it is registered, because registering needs its index
                // among the parent's children to find its row.
                current->AddChild(group);
                RegisterGroup(group, current);
            }
            current = group;
        }
        return current;
    }
    void Expand(TGroupItem* group)
    {
        NotifyBeginGroupChange(group);
        try {
            std::int32_t row = RowOf(group) + 1;
            InsertChildRows(group, row);
        } catch (...) {
            // Begin and end notices stay paired when an insertion fails, so handlers that hold
            // back work between them are not left waiting.
            NotifyEndGroupChange(group);
            throw;
        }
        NotifyEndGroupChange(group);
    }
    void Collapse(TGroupItem* group)
    {
        NotifyBeginGroupChange(group);
        try {
            // Rows go but the flags of nested groups stay, so expanding the group again brings its
            // subgroups back as they were.
            const std::int32_t row = RowOf(group);
            if (row >= 0)
                RemoveRowsBelow(row, group->Level());
        } catch (...) {
            NotifyEndGroupChange(group);
            throw;
        }
        NotifyEndGroupChange(group);
    }

    // ---- The state's operations ---------------------------------------------------------------------------
    std::int32_t Add(TObject* object) override
    {
        bool placed = false;
        TGroupItem* group = Place(object, placed);
        if (!placed)
            group->AddChild(object);
        // Recorded before the row is inserted, so a handler that asks for the object's record
        // finds it.
        AddRecord(object, group);
        if (group->ShowsChildren()) {
            // The group holds plain objects of one row each, so the child index is also the
            // distance in rows: a group at row 5 puts its child 2 at 5 + 2 + 1 = 8.
            const std::int32_t row = RowOf(group) + group->IndexOfChild(object) + 1;
            InsertRow(row, object);
            return row;
        }
        // Below a collapsed group no row appears, so the group is reported as changed and -1 is
        // returned.
        NotifyChanged(group);
        return -1;
    }
    bool Remove(TObject* object, bool byIdentity) override
    {
        // Removing a group takes its contents with it and releases the objects in them. The root
        // and groups without a record are refused.
        if (auto* group = dynamic_cast<TGroupItem*>(object)) {
            if (group == m_Root.get() || FindRecord(group) == nullptr)
                return false;
            TGroupItem* parent = group->Parent();
            ReleaseGroup(group);
            ReleaseEmptyAncestors(parent);
            return true;
        }
        Record* record = FindRecord(object);
        if (record == nullptr)
            return false;
        // Copied out of the record, which is gone after DeleteRecord.
        TGroupItem* group = record->parent;
        if (group->ShowsChildren()) {
            const std::int32_t row = RowOf(object);
            if (row >= 0)
                RemoveRowAt(row);
        }
        DeleteRecord(object);
        const std::int32_t before = group->ChildCount();
        group->RemoveChild(object, byIdentity);
        m_List.ReleaseObject(object);
        // With one child before the removal the group is now empty and about to be released, so a
        // change notice is sent just when others are left.
        if (before > 1)
            NotifyChanged(group);
        ReleaseEmptyAncestors(group);
        return true;
    }
    void Delete(std::int32_t rowIndex) override
    {
        // The row may hold a group, and then its whole contents go. Rows checks the index.
        Remove(Rows(rowIndex), false);
    }
    void ObjectChanged(TObject* object) override
    {
        Record* record = FindRecord(object);
        if (record == nullptr || dynamic_cast<TGroupItem*>(object) != nullptr)
            return;
        TGroupItem* old = record->parent;
        bool placed = false;
        // The definitions are asked again where the object belongs now, while it is still recorded
        // under its old group.
        TGroupItem* group = Place(object, placed);
        // Place may have added records for new groups, so the earlier pointer can no longer be
        // relied on.
        record = FindRecord(object);
        if (group == old) {
            if (m_List.IsSorted()) {
                group->ResortChild(object);
                if (group->ShowsChildren()) {
                    // The row moves without removal or insertion notices. The group's own row lies
                    // above the object's, so it is not shifted by the erase.
                    const std::int32_t from = RowOf(object);
                    m_Rows.erase(m_Rows.begin() + from);
                    m_Rows.insert(m_Rows.begin() + RowOf(group) + group->IndexOfChild(object) + 1, object);
                }
            }
            NotifyChanged(object);
            return;
        }
        // Another group: the row leaves and comes back, the object stays.
        m_List.Reorganize(true);
        // While reorganizing, ReleaseObject deletes nothing. Both ways out of this part end that
        // mode again.
        try {
            if (old->ShowsChildren()) {
                const std::int32_t row = RowOf(object);
                if (row >= 0)
                    RemoveRowAt(row);
            }
            old->RemoveChild(object, true);
            // The definition may have put the object into its new group already; it is taken out
            // so that AddChild below enters it just once.
            if (placed)
                group->RemoveChild(object, true);
            // Written before the old groups are released, because deleting their records may move
            // this one.
            record->parent = group;
            // Done before the new row is worked out. With rows A, x, B and x going to B, first x
            // and then the empty A leave, B is at row 0 and x comes back at row 1. The walk
            // upwards stops at a group shared with the new place, as that still has a child.
            ReleaseEmptyAncestors(old);
            group->AddChild(object);
            if (group->ShowsChildren())
                InsertRow(RowOf(group) + group->IndexOfChild(object) + 1, object);
        } catch (...) {
            m_List.Reorganize(false);
            throw;
        }
        m_List.Reorganize(false);
        NotifyChanged(object);
    }
    void Clear() override
    {
        ++m_Lock;
        // The records name the objects and the groups below the root, so no walk through the tree
        // is needed. Handlers are not notified.
        for (std::int32_t i = m_Records->Count() - 1; i >= 0; --i) {
            auto* record = static_cast<Record*>(m_Records->Items(i));
            if (auto* group = dynamic_cast<TGroupItem*>(record->object))
                delete group;
            else
                m_List.ReleaseObject(record->object);
        }
        // Records, rows and the old root still hold pointers to what was just deleted, so all
        // three are emptied or replaced before anything reads them.
        m_Records->Clear();
        AdjustIteratorsForClear();
        m_Rows.clear();
        m_Root = NewRoot();
        --m_Lock;
    }
    TObject* Rows(std::int32_t index) const override
    {
        if (index < 0 || index >= RowCount())
            TList::IndexError(index);
        return m_Rows[static_cast<std::size_t>(index)];
    }
    std::int32_t RowCount() const override { return static_cast<std::int32_t>(m_Rows.size()); }
    std::int32_t IndexOfRow(const TObject* object) const override { return RowOf(object); }
    std::int32_t Capacity() const override { return static_cast<std::int32_t>(m_Rows.capacity()); }
    // Reserving can enlarge the vector's storage but does not shrink it.
    void SetCapacity(std::int32_t capacity) override { m_Rows.reserve(static_cast<std::size_t>(capacity)); }
    ISequentialObjectIteratorPtr GetIterator(int kind) const override;
    void Resort(int flags) override
    {
        // Bit 1 puts the objects in leaf groups in order again, bit 2 the subgroups in the groups
        // above. Either one rebuilds the rows from the tree, without notices to handlers.
        ResortGroup(m_Root.get(), flags);
        if ((flags & 3) != 0) {
            m_Rows.clear();
            AppendHierarchyRows(m_Root.get());
        }
    }
    void Regroup() override
    {
        // The rows leave with notices while the old tree is still complete.
        RemoveAllRows();
        // Records and root are set aside and replaced before the loop, since Add files the objects
        // into the new tree while the old records are being read. Old groups are deleted on the
        // way. The callers hold a ReorganizeScope, so the objects themselves are not released.
        std::unique_ptr<TObjectRecordList> oldRecords = std::move(m_Records);
        std::unique_ptr<TGroupItem> oldRoot = std::move(m_Root);
        m_Records = std::make_unique<TObjectRecordList>(sizeof(Record));
        AdjustIteratorsForClear();
        m_Root = NewRoot();
        ++m_Lock;
        try {
            for (std::int32_t i = oldRecords->Count() - 1; i >= 0; --i) {
                auto* record = static_cast<Record*>(oldRecords->Items(i));
                if (auto* group = dynamic_cast<TGroupItem*>(record->object))
                    delete group;
                else
                    Add(record->object);
            }
        } catch (...) {
            --m_Lock;
            throw;
        }
        --m_Lock;
    }
    std::int32_t AddGroup(TGroupItem* group, TGroupItem* parent) override
    {
        if (parent == nullptr)
            parent = m_Root.get();
        // The level is set ahead of Attach so that InitGroup can read it. A group holds the
        // definition that divides its own children: with definitions A and B the root holds A, its
        // groups hold B, and the groups below those hold none and take the objects. No record or
        // row is made here; RegisterGroup or RegisterGroupTree has to follow.
        group->m_Level = parent->Level() + 1;
        group->Attach(parent, &m_List, parent->Definition() != nullptr ? parent->Definition()->Next() : nullptr, 0);
        return parent->AddChild(group);
    }
    void RegisterGroupTree(TGroupItem* group, TGroupItem* parent) override
    {
        // Registered from the top down, because a subgroup's row is worked out from its parent's
        // row or from an earlier sibling's. Objects in the tree get no record here.
        RegisterGroup(group, parent != nullptr ? parent : m_Root.get());
        if (!group->IsLeaf())
            for (std::int32_t i = 0; i < group->ChildCount(); ++i)
                if (auto* sub = dynamic_cast<TGroupItem*>(group->Child(i)))
                    RegisterGroupTree(sub, group);
    }
    void RemoveEmptyGroups() override
    {
        // Collected first, because releasing a group deletes records and would shift the indexes
        // of this loop.
        std::vector<TGroupItem*> empty;
        for (std::int32_t i = 0; i < m_Records->Count(); ++i)
            if (auto* group = dynamic_cast<TGroupItem*>(static_cast<Record*>(m_Records->Items(i))->object))
                if (group->ChildCount() == 0)
                    empty.push_back(group);
        for (TGroupItem* group : empty)
            if (FindRecord(group) != nullptr) {
                // The lookup above comes before the pointer is used, as a handler called in an
                // earlier round may have had the group released.
                TGroupItem* parent = group->Parent();
                ReleaseGroup(group);
                ReleaseEmptyAncestors(parent);
            }
    }
    void RemoveAllRows() override
    {
        for (std::int32_t row = RowCount() - 1; row >= 0; --row)
            RemoveRowAt(row);
    }
    TGroupItem* Root() const override { return m_Root.get(); }

    void SetExpanded(TGroupItem* group, bool expanded)
    {
        if (group->m_Expanded == expanded)
            return;
        // During creation, without a record or inside a collapsed group, there are no rows to
        // move. The flag is kept and takes effect when the rows are next built.
        const bool shown = group->IsShown() && group->m_CreationLock == 0 && FindRecord(group) != nullptr;
        group->m_Expanded = expanded;
        if (!shown)
            return;
        if (expanded)
            Expand(group);
        else
            Collapse(group);
    }

    // Hierarchy order from a group: each group, then its contents.
    void Hierarchy(TGroupItem* group, std::vector<TObject*>& out) const
    {
        // Follows the tree whatever the expanded flags say, so hidden items are included. The
        // starting group itself is left out.
        for (std::int32_t i = 0; i < group->ChildCount(); ++i) {
            TObject* child = group->Child(i);
            out.push_back(child);
            if (auto* sub = dynamic_cast<TGroupItem*>(child))
                Hierarchy(sub, out);
        }
    }

    // Const because GetIterator is, which is also why the list of iterators is mutable.
    void Register(TItemInfoIterator* iterator) const { m_Iterators.push_back(iterator); }
    void Unregister(TItemInfoIterator* iterator) const
    {
        m_Iterators.erase(std::remove(m_Iterators.begin(), m_Iterators.end(), iterator), m_Iterators.end());
    }
    TObjectRecordList& Records() const { return *m_Records; }

private:
    void ResortGroup(TGroupItem* group, int flags)
    {
        // The compare method is cleared and set anew for the levels the flags name. For the others
        // SetComparison sets it without clearing it first.
        const bool force = group->IsLeaf() ? (flags & 1) != 0 : (flags & 2) != 0;
        if (force)
            group->m_Children.SetCompareMethod({});
        group->SetComparison();
        if (!group->IsLeaf())
            for (std::int32_t i = 0; i < group->ChildCount(); ++i)
                if (auto* sub = dynamic_cast<TGroupItem*>(group->Child(i)))
                    ResortGroup(sub, flags);
    }
    void AppendHierarchyRows(TGroupItem* group)
    {
        // Gives the order InsertChildRows would give, but appends without notifying handlers.
        for (std::int32_t i = 0; i < group->ChildCount(); ++i) {
            TObject* child = group->Child(i);
            m_Rows.push_back(child);
            auto* sub = dynamic_cast<TGroupItem*>(child);
            if (sub != nullptr && sub->Expanded())
                AppendHierarchyRows(sub);
        }
    }
    void AdjustIteratorsForClear();

    std::vector<TObject*> m_Rows;
    std::unique_ptr<TObjectRecordList> m_Records;
    std::unique_ptr<TGroupItem> m_Root;
    std::int32_t m_Lock = 0;
    // Not owned. The iterators sign off in their destructors, so the pointers stay valid.
    mutable std::vector<TItemInfoIterator*> m_Iterators;
};

// Walks the record list: its current item is the record's object; moved
// back by one when a record at a lower index is deleted.
class TItemInfoIterator : public ISequentialObjectIterator {
public:
    // Signs on with the state, which then corrects the position when records are deleted and tells
    // the iterator when the state goes away.
    explicit TItemInfoIterator(const TGroupedObjectListGroupedState* state) : m_State(state)
    {
        m_State->Register(this);
    }
    ~TItemInfoIterator() override
    {
        if (m_State != nullptr)
            m_State->Unregister(this);
    }
    void First() override { m_Index = 0; }
    void Last() override { m_Index = Count() - 1; }
    void Next() override { ++m_Index; }
    void Previous() override { --m_Index; }
    bool AtEnd() override { return m_Index >= Count(); }
    bool AtStart() override { return m_Index < 0; }
    TObject* CurrentItem() override
    {
        if (m_State == nullptr || m_Index < 0 || m_Index >= Count())
            TList::IndexError(m_Index);
        return static_cast<TGroupedObjectListGroupedState::Record*>(m_State->Records().Items(m_Index))->object;
    }
    void RecordDeleted(std::int32_t index)
    {
        // At index 5, deleting record 2 moves the iterator to 4, still the same record. If its own
        // record is deleted the index stays and now means the record that followed.
        if (index < m_Index)
            --m_Index;
    }
    // From now on Count gives 0, so a walk that is under way ends instead of reading a destroyed
    // state.
    void StateGone() { m_State = nullptr; }
    void Reset() { m_Index = 0; }

private:
    std::int32_t Count() const { return m_State != nullptr ? m_State->Records().Count() : 0; }
    const TGroupedObjectListGroupedState* m_State;
    std::int32_t m_Index = 0;
};

TGroupedObjectListGroupedState::~TGroupedObjectListGroupedState()
{
    // Iterators are shared pointers and may outlive the state, so they are cut loose before the
    // records go.
    for (TItemInfoIterator* iterator : m_Iterators)
        iterator->StateGone();
    // The groups go; the objects stay with whoever takes them over.
    ++m_Lock;
    for (std::int32_t i = m_Records->Count() - 1; i >= 0; --i)
        if (auto* group = dynamic_cast<TGroupItem*>(static_cast<Record*>(m_Records->Items(i))->object))
            delete group;
}

void TGroupedObjectListGroupedState::DeleteRecord(const TObject* object)
{
    std::int32_t index = -1;
    if (!m_Records->FindRecord(object, index))
        return;
    // Iterators are told after the record is gone, so the count they see already fits the
    // corrected index.
    m_Records->Delete(index);
    for (TItemInfoIterator* iterator : m_Iterators)
        iterator->RecordDeleted(index);
}

void TGroupedObjectListGroupedState::AdjustIteratorsForClear()
{
    for (TItemInfoIterator* iterator : m_Iterators)
        iterator->Reset();
}

ISequentialObjectIteratorPtr TGroupedObjectListGroupedState::GetIterator(int kind) const
{
    if (kind < 0 || kind > 8)
        return nullptr;
    ISequentialObjectIteratorPtr source;
    // Source 0 walks the shown rows as they are, 1 the records, hidden items included, and 2 a
    // copy of the whole tree taken now. The first points into this state and must not outlive it.
    switch (kind % 3) {
    case 0:
        source = std::make_shared<VectorIterator>(&m_Rows);
        break;
    case 1:
        source = std::make_shared<TItemInfoIterator>(this);
        break;
    default: {
        auto snapshot = std::make_unique<std::vector<TObject*>>();
        Hierarchy(m_Root.get(), *snapshot);
        source = std::make_shared<SnapshotIterator>(std::move(snapshot));
        break;
    }
    }
    // Set to the start before it is wrapped, so a filter placed around it begins at the first
    // item.
    source->First();
    return Wrapped(std::move(source), kind);
}

void TGroupItem::SetExpanded(bool expanded)
{
    auto* state = m_List != nullptr ? dynamic_cast<TGroupedObjectListGroupedState*>(&m_List->State()) : nullptr;
    // The root, a group outside a list and a list without grouping have no rows to move, so the
    // flag is simply stored.
    if (state == nullptr || m_Parent == nullptr) {
        m_Expanded = expanded;
        return;
    }
    m_List->Guarded([&] { state->SetExpanded(this, expanded); });
}

void TGroupItem::Release(bool byIdentity)
{
    // The group deletes itself on either path, so the caller must not use it afterwards. In a
    // grouped list its rows, records and contents go as well; otherwise the item alone is deleted.
    auto* state = m_List != nullptr ? dynamic_cast<TGroupedObjectListGroupedState*>(&m_List->State()) : nullptr;
    if (m_Parent != nullptr)
        m_Parent->RemoveChild(this, byIdentity);
    if (state != nullptr)
        m_List->Guarded([&] { state->DestroyGroup(this); });
    else
        delete this;
}

// ---- The list ----------------------------------------------------------------------------------------------------

class TGroupedObjectList::ReorganizeScope {
public:
    // Counted rather than switched, so an inner scope that ends does not end the outer one.
    explicit ReorganizeScope(TGroupedObjectList& list) : m_List(list) { ++m_List.m_ReorganizeCount; }
    ~ReorganizeScope() { --m_List.m_ReorganizeCount; }
    ReorganizeScope(const ReorganizeScope&) = delete;
    ReorganizeScope& operator=(const ReorganizeScope&) = delete;

private:
    TGroupedObjectList& m_List;
};

// The default state calls IsSorted() on the list from its own constructor, so the members that
// call reads have to be declared ahead of m_State.
TGroupedObjectList::TGroupedObjectList(bool ownsObjects)
    : m_OwnsObjects(ownsObjects), m_State(std::make_unique<TGroupedObjectListDefaultState>(*this))
{
    (void)s_GroupedListRegistered;
}

TGroupedObjectList::~TGroupedObjectList()
{
    // The notifications of a derived list no longer reach it here.
    OnRemoving = {};
    OnRemoved = {};
    OnInserted = {};
    OnChanged = {};
    OnBeginGroupChange = {};
    OnEndGroupChange = {};
    // The grouped state's destructor leaves the objects alive, so owned ones are released here, by
    // the Clear that Reset starts with.
    Reset();
}

void TGroupedObjectList::Inserted(TObject* object, std::int32_t index)
{
    if (OnInserted)
        OnInserted(*this, object, index);
}

void TGroupedObjectList::Removing(TObject* object)
{
    if (OnRemoving)
        OnRemoving(*this, object);
}

void TGroupedObjectList::Removed(TObject* object)
{
    if (OnRemoved)
        OnRemoved(*this, object);
}

void TGroupedObjectList::Changed(TObject* object)
{
    if (OnChanged)
        OnChanged(*this, object);
}

void TGroupedObjectList::BeginGroupChange(TGroupItem* group)
{
    if (OnBeginGroupChange)
        OnBeginGroupChange(*this, group);
}

void TGroupedObjectList::EndGroupChange(TGroupItem* group)
{
    if (OnEndGroupChange)
        OnEndGroupChange(*this, group);
}

std::int32_t TGroupedObjectList::Add(TObject* object)
{
    PAVEX_PRE(object != nullptr, "Assigned(AObj)");
    if (Accepts(object))
        return Guarded([&] { return m_State->Add(object); });
    // A refusal means that a filter is set, and SetFilter has made this store by then. The object
    // is kept out of sight and gets no row, so the result is -1.
    m_FilteredOut->Add(object);
    return -1;
}

void TGroupedObjectList::Clear()
{
    if (m_FilteredOut) {
        // The store is emptied with its ownership switched off, so that ReleaseObject alone
        // decides on deletion, as it does for the shown objects. The setting is then put back.
        std::vector<TObject*> filtered;
        for (std::int32_t i = 0; i < m_FilteredOut->Count(); ++i)
            filtered.push_back(m_FilteredOut->Items(i));
        const bool owns = m_FilteredOut->OwnsObjects();
        m_FilteredOut->SetOwnsObjects(false);
        m_FilteredOut->Clear();
        m_FilteredOut->SetOwnsObjects(owns);
        for (auto it = filtered.rbegin(); it != filtered.rend(); ++it)
            ReleaseObject(*it);
    }
    m_State->Clear();
}

void TGroupedObjectList::Delete(std::int32_t rowIndex)
{
    Guarded([&] { m_State->Delete(rowIndex); });
}

bool TGroupedObjectList::Remove(TObject* object)
{
    if (Guarded([&] { return m_State->Remove(object, true); }))
        return true;
    // Not in the state, so it may be held back by the filter. Extract hands the object out without
    // deleting it.
    if (m_FilteredOut && m_FilteredOut->Extract(object) != nullptr) {
        ReleaseObject(object);
        return true;
    }
    return false;
}

void TGroupedObjectList::ObjectChanged(TObject* object)
{
    Guarded([&] { m_State->ObjectChanged(object); });
}

std::int32_t TGroupedObjectList::Count() const
{
    // Counts rows, so visible groups are included while objects in collapsed groups and
    // filtered-out ones are not.
    return m_State->RowCount();
}

TObject* TGroupedObjectList::Items(std::int32_t rowIndex) const
{
    if (rowIndex < 0 || rowIndex >= Count())
        TList::IndexError(rowIndex);
    return m_State->Rows(rowIndex);
}

std::int32_t TGroupedObjectList::IndexOf(const TObject* object) const
{
    return m_State->IndexOfRow(object);
}

ISequentialObjectIteratorPtr TGroupedObjectList::GetIterator(TGroupedIterationKind kind) const
{
    return m_State->GetIterator(kind);
}

bool TGroupedObjectList::Accepts(const TObject* object) const
{
    return m_Filter == nullptr || m_Filter->Accepts(object);
}

void TGroupedObjectList::SetOwnsObjects(bool owns)
{
    m_OwnsObjects = owns;
    // The store has an ownership setting of its own, which must follow the list's.
    if (m_FilteredOut)
        m_FilteredOut->SetOwnsObjects(owns);
}

TGroupItem* TGroupedObjectList::Root() const
{
    return m_State->Root();
}

std::int32_t TGroupedObjectList::FilteredOutCount() const
{
    return m_FilteredOut ? m_FilteredOut->Count() : 0;
}

void TGroupedObjectList::ReleaseObject(TObject* object)
{
    // The one place where the list and its states delete objects. While something is being
    // reorganized the object is merely on its way elsewhere and must live on.
    if (m_OwnsObjects && !IsReorganizing())
        delete object;
}

void TGroupedObjectList::SetFilter(TFilterItem* filter)
{
    // The list owns its filter. Resetting the pointer to the filter it already holds would delete
    // that filter and keep using it.
    if (filter == m_Filter.get())
        return;
    m_Filter.reset(filter);
    if (m_Filter && !m_FilteredOut) {
        // Made with the first filter and kept after the filter is removed. Ordering by address
        // lets equal keys mean the very same object.
        m_FilteredOut = std::make_unique<TSortedObjectList>(m_OwnsObjects);
        m_FilteredOut->SetCompareMethod({[](void*, const void* a, const void* b) -> std::int32_t {
                                             return a < b ? -1 : (a > b ? 1 : 0);
                                         },
                                         nullptr});
    }
    Guarded([&] { Refilter(); });
}

void TGroupedObjectList::Refilter()
{
    // Objects go back and forth between the state and the store, and the state's Remove must not
    // delete them on the way.
    ReorganizeScope reorganizing(*this);
    if (m_FilteredOut) {
        // Readmitted objects come first, and the second pass then leaves them alone. If the old
        // filter held back 1, 3 and 5 of 1 to 6 and the new one accepts numbers above 3, this pass
        // returns 5 and the next takes out 2, leaving 4, 5 and 6. Going backwards keeps the index
        // valid after an Extract.
        for (std::int32_t i = m_FilteredOut->Count() - 1; i >= 0; --i) {
            TObject* object = m_FilteredOut->Items(i);
            if (!Accepts(object))
                continue;
            m_FilteredOut->Extract(object);
            m_State->Add(object);
        }
    }
    if (m_Filter) {
        // Gathered before the removals start, because those change the records the iterator walks.
        std::vector<TObject*> held;
        for (ISequentialObjectIteratorPtr iterator = m_State->GetIterator(gikObjectsRecord); !iterator->AtEnd();
             iterator->Next())
            held.push_back(iterator->CurrentItem());
        for (auto it = held.rbegin(); it != held.rend(); ++it) {
            if (Accepts(*it))
                continue;
            m_FilteredOut->Add(*it);
            m_State->Remove(*it, false);
        }
    }
}

void TGroupedObjectList::ReplaceState(std::unique_ptr<TGroupedObjectListState> state)
{
    // Taken from the records, not the rows, so objects in collapsed groups move along too.
    std::vector<TObject*> held;
    for (ISequentialObjectIteratorPtr iterator = m_State->GetIterator(gikObjectsRecord); !iterator->AtEnd();
         iterator->Next())
        held.push_back(iterator->CurrentItem());
    m_State->RemoveAllRows();
    // The old state lives on to the end of the function, and its groups go with it. The new one is
    // in place before the first Add, so a group that asks the list for its state during the refill
    // gets the right one.
    std::unique_ptr<TGroupedObjectListState> old = std::move(m_State);
    m_State = std::move(state);
    for (TObject* object : held)
        m_State->Add(object);
}

void TGroupedObjectList::SetGroupDefinitions(TGroupDefinition* first)
{
    // The list owns the chain, and resetting the pointer to the chain it already holds would
    // delete it.
    if (first == m_GroupDefinitions.get())
        return;
    const bool wasGrouped = m_GroupDefinitions != nullptr;
    // Kept alive for now: the existing groups and their comparisons still point at the old
    // definitions until the objects have been moved.
    std::unique_ptr<TGroupDefinition> oldChain = std::move(m_GroupDefinitions);
    m_GroupDefinitions.reset(first);
    for (TGroupDefinition* definition = first; definition != nullptr; definition = definition->Next())
        definition->Owner = this;
    Guarded([&] {
        // One of three changes follows: flat to grouped, grouped to flat, or grouped by a new
        // chain. In all three the objects are refiled and must not be deleted.
        ReorganizeScope reorganizing(*this);
        if (!wasGrouped && first != nullptr)
            ReplaceState(std::make_unique<TGroupedObjectListGroupedState>(*this));
        else if (wasGrouped && first == nullptr)
            ReplaceState(std::make_unique<TGroupedObjectListDefaultState>(*this));
        else if (first != nullptr)
            m_State->Regroup();
    });
    // The old chain goes once no group refers to it.
    oldChain.reset();
}

void TGroupedObjectList::SetSortCompare(TObjectCompareMethod compare)
{
    // Stored first, because the comparison reads it from the list. Flag 1 orders the objects; the
    // order of groups is left as it is.
    m_SortCompare = compare;
    m_State->Resort(1);
}

void TGroupedObjectList::Regroup()
{
    Guarded([&] {
        ReorganizeScope reorganizing(*this);
        m_State->Regroup();
    });
}

void TGroupedObjectList::Reset()
{
    // Clearing first leaves the steps below no objects to readmit, move or sort.
    Clear();
    SetFilter(nullptr);
    SetGroupDefinitions(nullptr);
    SetSortCompare({});
}

TGroupedObjectListMemento::TGroupedObjectListMemento(TComponent* owner) : TPersistentList(owner)
{
    // The list owns or frees the objects itself; the memento merely refers to what it holds.
    SetOwnsObjects(false);
    Flag = false;
}

TGroupedObjectListMemento::~TGroupedObjectListMemento() = default;

} // namespace Pavex
