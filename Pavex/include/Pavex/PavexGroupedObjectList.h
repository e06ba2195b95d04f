#pragma once
// TGroupedObjectList keeps objects for an item view: optionally filtered,
// optionally sorted by a comparison, optionally arranged into a tree of
// collapsible groups. Whatever the arrangement it presents one flat, indexed
// sequence of rows (objects and, when grouped, group headers) and reports the
// changes of that sequence through six notifications, so that a view can
// mirror it without knowing about filters or groups.
//
// The notifications: Inserted (a row now stands at an index), Removing and
// Removed (a row leaves), Changed (a row must be read again: an object whose
// sort key changed may also have moved, silently, as a re-sort moves rows),
// BeginGroupChange and EndGroupChange (around an expansion or collapse;
// always paired). Every row that leaves or appears is reported, also while
// the list reorganises (filter, grouping or regrouping changes); a new sort
// comparison reorders the rows silently (IsReorganizing tells the handlers
// apart from ordinary changes).
//
// Storage is a replaceable state: a flat sorted list while no group
// definition is set, a grouped state (rows, records of every object and
// group with its parent, the root group) once one is. The system ships no
// group definition: users derive TGroupDefinition.
//
// Ownership: with OwnsObjects an object that leaves the list for good
// (Delete, Remove, Clear, or a group being released) is destroyed; objects
// passing between containers while the list reorganises never are.

#include <Pavex/PavexFilters.h>
#include <Pavex/PavexIterators.h>
#include <Pavex/PavexPersistentList.h>
#include <Pavex/PavexSortedLists.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace Pavex {

class TGroupedObjectList;
class TGroupedObjectListState;
class TGroupItem;

// The kinds of iteration: selection (objects, groups, everything) times
// order (display, record, hierarchy), selection major.
enum TGroupedIterationKind : int {
    gikObjectsDisplay = 0,
    gikObjectsRecord = 1,
    gikObjectsHierarchy = 2,
    gikGroupsDisplay = 3,
    gikGroupsRecord = 4,
    gikGroupsHierarchy = 5,
    gikAllDisplay = 6,
    gikAllRecord = 7,
    gikAllHierarchy = 8,
};

// Classifies the children of every group of one depth.
class PAVEX_EXPORT TGroupDefinition : public TPersistentEx {
    PAVEX_DECLARE_CLASS(TGroupDefinition, TPersistentEx)

public:
    TGroupDefinition() = default;
    ~TGroupDefinition() override;

    // The definition of the next depth (owned); null for the last.
    TGroupDefinition* Next() const noexcept { return m_Next.get(); }
    void SetNext(TGroupDefinition* next) { m_Next.reset(next); }
    TGroupedObjectList* Owner = nullptr;

    // Orders the sub-groups of a group this definition classifies.
    virtual std::int32_t CompareGroups(const TGroupItem* group1, const TGroupItem* group2) = 0;
    // The child group of `parent` the object belongs to, made when needed (a
    // made group is not yet a child of `parent`: the list adds it). With
    // objectPlaced the definition already put the object into its children.
    virtual TGroupItem* GetGroup(TGroupItem* parent, TObject* object, bool& objectPlaced, bool& groupCreated) = 0;

private:
    std::unique_ptr<TGroupDefinition> m_Next;
};

// A group header.
class PAVEX_EXPORT TGroupItem : public TPersistentEx {
    PAVEX_DECLARE_CLASS(TGroupItem, TPersistentEx)

public:
    TGroupItem() = default;
    // A group below `parent` (null: a root), classified by `definition`
    // (null: a leaf group holding objects), at `level`.
    TGroupItem(TGroupItem* parent, TGroupedObjectList* list, TGroupDefinition* definition, std::intptr_t data,
               std::int32_t level);
    ~TGroupItem() override;

    bool Expanded() const noexcept { return m_Expanded; }
    // Expands (inserting the rows of its contents) or collapses a shown group.
    void SetExpanded(bool expanded);
    TGroupItem* Parent() const noexcept { return m_Parent; }
    TGroupedObjectList* List() const noexcept { return m_List; }
    TGroupDefinition* Definition() const noexcept { return m_Definition; }
    std::int32_t Level() const noexcept { return m_Level; }
    void SetLevel(std::int32_t level) noexcept { m_Level = level; }
    std::int32_t SubGroupCount() const noexcept { return m_SubGroupCount; }
    void SetSubGroupCount(std::int32_t count) noexcept { m_SubGroupCount = count; }

    std::int32_t AddChild(TObject* item);
    void RemoveChild(TObject* item, bool byIdentity);
    // Leaves the parent and is destroyed.
    void Release(bool byIdentity);
    bool IsLeaf() const noexcept { return m_Definition == nullptr; }
    bool IsShown() const noexcept { return m_Parent == nullptr || m_Parent->ShowsChildren(); }
    bool ShowsChildren() const noexcept { return m_Expanded && IsShown(); }
    std::int32_t ChildCount() const noexcept { return m_Children.Count(); }
    TObject* Child(std::int32_t index) const { return static_cast<TObject*>(m_Children.Items(index)); }
    std::int32_t IndexOfChild(const TObject* item);
    std::int32_t VisibleRowCount() const;
    ISequentialObjectIteratorPtr GetChildIterator();
    // Bit 0: a full re-sort even with the same comparison.
    void ResortChildren(int flags);
    void ResortChild(TObject* item);

    // For subclasses: called when the group joins its parent.
    virtual void InitGroup(TGroupItem* parent, TGroupedObjectList* list, TGroupDefinition* definition,
                           std::intptr_t data);

private:
    friend class TGroupedObjectListGroupedState;
    void Attach(TGroupItem* parent, TGroupedObjectList* list, TGroupDefinition* definition, std::intptr_t data);
    void SetComparison();

    bool m_Expanded = false;
    TGroupItem* m_Parent = nullptr;
    TSortedList m_Children;
    TGroupedObjectList* m_List = nullptr;
    std::int32_t m_Level = 0;
    TGroupDefinition* m_Definition = nullptr;
    std::int32_t m_SubGroupCount = 0;
    std::int32_t m_CreationLock = 0;
};

// A comparison of two objects bound to a context.
struct TObjectCompareMethod {
    using Code = std::int32_t (*)(void* context, const TObject* object1, const TObject* object2);
    Code code = nullptr;
    void* context = nullptr;
    explicit operator bool() const noexcept { return code != nullptr; }
};

// A notification handler: code and context.
template <class... A>
struct TGroupedListEvent {
    using Code = void (*)(void* context, TGroupedObjectList& sender, A... arguments);
    Code code = nullptr;
    void* context = nullptr;
    explicit operator bool() const noexcept { return code != nullptr; }
    void operator()(TGroupedObjectList& sender, A... arguments) const { code(context, sender, arguments...); }
};

class PAVEX_EXPORT TGroupedObjectList {
public:
    explicit TGroupedObjectList(bool ownsObjects = false);
    TGroupedObjectList(const TGroupedObjectList&) = delete;
    TGroupedObjectList& operator=(const TGroupedObjectList&) = delete;
    virtual ~TGroupedObjectList();

    // The row index, or -1 (filtered out, or in a collapsed group).
    std::int32_t Add(TObject* object);
    virtual void Clear();
    void Delete(std::int32_t rowIndex);
    // Removes the object (a row or filtered out); false when it is not held.
    bool Remove(TObject* object);
    // The object's sort key changed: it moves to its place.
    void ObjectChanged(TObject* object);
    std::int32_t Count() const;
    // Raises EListError for an index outside the rows.
    TObject* Items(std::int32_t rowIndex) const;
    std::int32_t IndexOf(const TObject* object) const;
    ISequentialObjectIteratorPtr GetIterator(TGroupedIterationKind kind) const;

    bool IsFiltered() const noexcept { return m_Filter != nullptr; }
    bool IsSorted() const noexcept { return static_cast<bool>(m_SortCompare); }
    bool IsGrouped() const noexcept { return m_GroupDefinitions != nullptr; }
    bool IsReorganizing() const noexcept { return m_ReorganizeCount > 0; }
    void Reorganize(bool begin) { m_ReorganizeCount += begin ? 1 : -1; }
    bool Accepts(const TObject* object) const;
    bool OwnsObjects() const noexcept { return m_OwnsObjects; }
    void SetOwnsObjects(bool owns);
    TFilterItem* Filter() const noexcept { return m_Filter.get(); }
    // Takes ownership; null: none.
    void SetFilter(TFilterItem* filter);
    TGroupDefinition* GroupDefinitions() const noexcept { return m_GroupDefinitions.get(); }
    // Takes ownership of the chain; null: ungrouped.
    void SetGroupDefinitions(TGroupDefinition* first);
    TObjectCompareMethod SortCompare() const noexcept { return m_SortCompare; }
    void SetSortCompare(TObjectCompareMethod compare);
    void Regroup();
    // Destroys the object when the list owns its objects and is not reorganising.
    void ReleaseObject(TObject* object);
    void Reset();
    // The root group (grouped state), or null.
    TGroupItem* Root() const;
    // Objects the filter rejected.
    std::int32_t FilteredOutCount() const;

    TGroupedListEvent<TObject*> OnRemoving;
    TGroupedListEvent<TObject*> OnRemoved;
    TGroupedListEvent<TObject*, std::int32_t> OnInserted;
    TGroupedListEvent<TObject*> OnChanged;
    TGroupedListEvent<TGroupItem*> OnBeginGroupChange;
    TGroupedListEvent<TGroupItem*> OnEndGroupChange;

    // The notifications; each calls its event.
    virtual void Inserted(TObject* object, std::int32_t index);
    virtual void Removing(TObject* object);
    virtual void Removed(TObject* object);
    virtual void Changed(TObject* object);
    virtual void BeginGroupChange(TGroupItem* group);
    virtual void EndGroupChange(TGroupItem* group);

    TGroupedObjectListState& State() const noexcept { return *m_State; }

private:
    friend class TGroupItem;
    friend class TGroupedObjectListState;
    class ReorganizeScope;
    class DeliveryScope;
    void ReplaceState(std::unique_ptr<TGroupedObjectListState> state);
    void Refilter();
    // Runs a change; a notification that raises inside it does not cut the
    // change short: the first such error is raised once the change is done.
    template <class F>
    auto Guarded(F&& change) -> decltype(change());
    template <class F>
    void Deliver(F&& notify);

    std::unique_ptr<TFilterItem> m_Filter;
    std::unique_ptr<TGroupDefinition> m_GroupDefinitions;
    TObjectCompareMethod m_SortCompare;
    bool m_OwnsObjects;
    std::int32_t m_ReorganizeCount = 0;
    std::int32_t m_DeliveryDepth = 0;
    std::exception_ptr m_PendingError;
    std::unique_ptr<TGroupedObjectListState> m_State;
    std::unique_ptr<TSortedObjectList> m_FilteredOut;
};

// The storage of a grouped object list.
class PAVEX_EXPORT TGroupedObjectListState {
public:
    explicit TGroupedObjectListState(TGroupedObjectList& list) : m_List(list) {}
    TGroupedObjectListState(const TGroupedObjectListState&) = delete;
    TGroupedObjectListState& operator=(const TGroupedObjectListState&) = delete;
    virtual ~TGroupedObjectListState();

    virtual std::int32_t Add(TObject* object) = 0;
    // False when the object is not held.
    virtual bool Remove(TObject* object, bool byIdentity) = 0;
    virtual void Delete(std::int32_t rowIndex) = 0;
    virtual void ObjectChanged(TObject* object) = 0;
    virtual void Clear() = 0;
    virtual TObject* Rows(std::int32_t index) const = 0;
    virtual std::int32_t RowCount() const = 0;
    virtual std::int32_t IndexOfRow(const TObject* object) const = 0;
    virtual std::int32_t Capacity() const = 0;
    virtual void SetCapacity(std::int32_t capacity) = 0;
    // Null for a kind above 8.
    virtual ISequentialObjectIteratorPtr GetIterator(int kind) const = 0;
    virtual void Resort(int flags) = 0;
    virtual void Regroup() {}
    virtual std::int32_t AddGroup(TGroupItem*, TGroupItem*) { return -1; }
    virtual void RegisterGroupTree(TGroupItem*, TGroupItem*) {}
    virtual void RemoveEmptyGroups() {}
    // Reports every row as leaving (the list is being rebuilt).
    virtual void RemoveAllRows() = 0;
    virtual TGroupItem* Root() const { return nullptr; }

protected:
    // The list's notifications, delivered so that a raising handler cannot
    // interrupt the change in progress.
    void NotifyInserted(TObject* object, std::int32_t index);
    void NotifyRemoving(TObject* object);
    void NotifyRemoved(TObject* object);
    void NotifyChanged(TObject* object);
    void NotifyBeginGroupChange(TGroupItem* group);
    void NotifyEndGroupChange(TGroupItem* group);

    TGroupedObjectList& m_List;
};

// The grouped list's memento: a persistent list that does not own its items.
class PAVEX_EXPORT TGroupedObjectListMemento : public TPersistentList {
    PAVEX_DECLARE_CLASS(TGroupedObjectListMemento, TPersistentList)

public:
    explicit TGroupedObjectListMemento(TComponent* owner = nullptr);
    ~TGroupedObjectListMemento() override;
    bool Flag = false;
};

} // namespace Pavex
