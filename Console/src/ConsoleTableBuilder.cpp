/*
 * Fills the console's table rows: the base class asks for the published object and class, and
 * GetTagObject adds graphical objects for the console's own tags. Both draw on ViewItem, which
 * finds the row's entry in Items. A prototype row stands for no entry and gets placeholder
 * content.
 */
#include "ConsoleTableBuilder.h"

#include "SystemEllipsisTextGraphicalObject.h"

#include <Pavex/PavexGraphicalObjects.h>

namespace KytoConsole {

TTableBuilder::~TTableBuilder() = default;

std::unique_ptr<Pavex::TPavexCustomViewTableBuilder> TTableBuilder::Make(Pavex::TPavexCustomViewTableItem* item,
                                                                         bool isTip, Pavex::TPavexTable* table)
{
    return std::make_unique<TTableBuilder>(item, isTip, table);
}

TViewItem* TTableBuilder::ViewItem()
{
    if (Items == nullptr || Item == nullptr || Item->Index < 0 || Item->Index >= Items->Count())
        return nullptr;
    // The cast is unchecked, so Items must hold nothing but TViewItem objects.
    return static_cast<TViewItem*>(Items->Items(Item->Index));
}

Pavex::TObject* TTableBuilder::GetPublishedObject()
{
    return ViewItem();
}

const Pavex::TClass* TTableBuilder::GetPublishedClass()
{
    // Known without an item, so it also holds where GetPublishedObject returns null.
    return TViewItem::StaticClass();
}

void TTableBuilder::GetTagObject(Pavex::TBuilderCallbackObject& callback)
{
    TPavexPublishedTableBuilder::GetTagObject(callback);
    if (callback.Content == nullptr)
        return;
    const std::string tag = callback.Content->Tag();
    const TViewItem* item = Prototype ? nullptr : ViewItem();
    if (tag == "icon") {
        auto* icon = AddTagObject<Pavex::TImageListGraphicalObject>(callback);
        icon->Images = Images;
        if (item != nullptr)
            icon->ImageIndex = item->ImageIndex();
    } else if (tag == "comment") {
        auto* comment = AddTagObject<TSystemEllipsisTextGraphicalObject>(callback);
        // Three cases: placeholder text for the prototype, the entry's comment, or empty text for
        // a row without an entry.
        comment->SetText(Prototype ? std::string("a") : item != nullptr ? item->Comment() : std::string());
    } else if (tag == "progress") {
        if (Prototype) {
            // The prototype has a bar at all times; a real row gets one only above 0.
            AddTagObject<Pavex::TProgressGraphicalObject>(callback);
        } else if (item != nullptr && item->Progress() > 0) {
            auto* progress = AddTagObject<Pavex::TProgressGraphicalObject>(callback);
            progress->Position = item->Progress();
        }
    }
}

} // namespace KytoConsole
