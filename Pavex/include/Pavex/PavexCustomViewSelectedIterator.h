#pragma once
// Walks the objects selected in a custom view that shows a view-bound
// grouped list, in display order; a selected group yields the objects it
// contains (depth first through nested groups), not itself, unless its own
// selected descendants follow as rows of their own.

#include <Pavex/PavexGroupedObjectListSelectionManagers.h>
#include <Pavex/PavexIntegerList.h>

#include <vector>

namespace Pavex {

class PAVEX_EXPORT TCustomViewItemSelectionIterator : public IOneWayObjectIterator {
public:
    TCustomViewItemSelectionIterator(TCustomViewGroupedObjectList* list, TCustomView* view);
    ~TCustomViewItemSelectionIterator() override;

    bool AtEnd() override;
    TObject* CurrentItem() override;
    void First() override;
    void Next() override;

private:
    bool NextSelectedIsDescendant(TGroupItem* group);
    void Settle();

    std::int32_t m_Position = -1;
    TPavexIntegerList m_Selected;
    TCustomViewGroupedObjectList* m_List;
    std::vector<ISequentialObjectIteratorPtr> m_Stack;
};

} // namespace Pavex
