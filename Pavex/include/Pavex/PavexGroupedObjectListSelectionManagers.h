#pragma once
// A grouped object list bound to custom views, and the selection manager of
// such a view.
//
// TCustomViewGroupedObjectList tells every bound view the new row count when
// its rows change (once, at the end, while a group change is under way), and
// repairs each view's focus, anchor and selection before an object leaves
// it. TCustomViewGroupedObjectListSelectionManager keeps the selection, the
// focused object and the anchor as objects, so they survive rows being
// inserted, removed, sorted or regrouped; row indexes are asked of the list
// on every question. Views are weak references: a destroyed view leaves the
// list by itself.

#include <Pavex/PavexCustomView.h>
#include <Pavex/PavexGroupedObjectList.h>

#include <vector>

namespace Pavex {

class TCustomViewGroupedObjectListSelectionManager;

class PAVEX_EXPORT TCustomViewGroupedObjectList : public TGroupedObjectList {
public:
    explicit TCustomViewGroupedObjectList(bool ownsObjects = false) : TGroupedObjectList(ownsObjects) {}
    ~TCustomViewGroupedObjectList() override;

    // The view's selection manager must be a TCustomViewGroupedObjectListSelectionManager
    // (EInvalidCast otherwise).
    void BindView(TCustomView* view);
    void UnbindView(TCustomView* view);
    std::int32_t ViewCount() const noexcept { return static_cast<std::int32_t>(m_Views.size()); }
    void BeginUpdate() { ++m_UpdateCount; }
    void EndUpdate();
    std::int32_t UpdateCount() const noexcept { return m_UpdateCount; }
    void UpdateViews();
    void Clear() override;

    void Inserted(TObject* object, std::int32_t index) override;
    void Removing(TObject* object) override;
    void Removed(TObject* object) override;
    void BeginGroupChange(TGroupItem* group) override;
    void EndGroupChange(TGroupItem* group) override;

private:
    static void ViewDestroyed(void* context, TCustomView* view);
    TCustomViewGroupedObjectListSelectionManager* Manager(TCustomView* view) const;

    std::vector<TCustomView*> m_Views;
    std::int32_t m_UpdateCount = 0;
};

class PAVEX_EXPORT TCustomViewGroupedObjectListSelectionManager : public TCustomViewSelectionManager {
    PAVEX_DECLARE_CLASS(TCustomViewGroupedObjectListSelectionManager, TCustomViewSelectionManager)

public:
    explicit TCustomViewGroupedObjectListSelectionManager(TComponent* owner = nullptr)
        : TCustomViewSelectionManager(owner)
    {
    }
    ~TCustomViewGroupedObjectListSelectionManager() override;

    std::int32_t FocusedIndex() override;
    std::int32_t SelectedCount() override { return static_cast<std::int32_t>(m_Selection.size()); }
    std::int32_t Selected(std::int32_t i) override;
    bool IsSelected(std::int32_t index) override;
    // 0 without an anchor.
    std::int32_t AnchorIndex() override;
    void SetFocusedIndex(std::int32_t index) override;
    void SetSelected(std::int32_t index, bool value) override;
    void SetAnchorIndex(std::int32_t index) override;
    void ToggleSelected(std::int32_t index) override;
    void ClearAll() override;

    // Binds (or, null, unbinds) the list; empties the manager and reports a selection change.
    void SetList(TCustomViewGroupedObjectList* list);
    TCustomViewGroupedObjectList* List() const noexcept { return m_List; }
    TObject* Focused() const noexcept { return m_Focused; }
    TObject* Anchor() const noexcept { return m_Anchor; }
    const std::vector<TObject*>& Selection() const noexcept { return m_Selection; }

    // Before the object leaves the list: focus, anchor and selection move off it.
    void ObjectLeaving(TObject* object);

private:
    TObject* RowObject(std::int32_t index) const;
    bool Holds(const TObject* object) const;

    std::vector<TObject*> m_Selection;
    TObject* m_Focused = nullptr;
    TObject* m_Anchor = nullptr;
    TCustomViewGroupedObjectList* m_List = nullptr;
};

} // namespace Pavex
