#pragma once
// The console's row builder: the published properties of the row's view
// item (Progress, DateTime, Comment) and the console's own tags: "icon"
// (the row's image), "comment" (one line ending in an ellipsis) and
// "progress" (a bar while the entry reports progress). The form gives it
// the rows and the images when the renderer makes it.

#include "ViewItem.h"

#include <Pavex/PavexGroupedObjectListSelectionManagers.h>
#include <Pavex/PavexPublishedTableBuilders.h>

#include <memory>

namespace KytoConsole {

class TTableBuilder : public Pavex::TPavexPublishedTableBuilder {
public:
    using TPavexPublishedTableBuilder::TPavexPublishedTableBuilder;
    ~TTableBuilder() override;

    Pavex::TCustomViewGroupedObjectList* Items = nullptr;
    const Pavex::TImageList* Images = nullptr;

    // The renderer's builder class.
    static std::unique_ptr<Pavex::TPavexCustomViewTableBuilder> Make(Pavex::TPavexCustomViewTableItem* item, bool isTip,
                                                                     Pavex::TPavexTable* table);

protected:
    void GetTagObject(Pavex::TBuilderCallbackObject& callback) override;
    // The view item of the row (none for a negative index or a row past the list).
    Pavex::TObject* GetPublishedObject() override;
    const Pavex::TClass* GetPublishedClass() override;

private:
    TViewItem* ViewItem();
};

} // namespace KytoConsole
