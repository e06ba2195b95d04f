/*
 * Gives test rows texts made from their item's index, so that the tests can work out beforehand
 * what is measured and drawn. The renderer gets its builders from MakeTestRowBuilder, for rows and
 * tips alike. Finished cells are counted in a static counter, which shows whether a cached row was
 * built again.
 */
#include "TableRendererTestSupport.h"

namespace PavexTableRendererTest {

int TTestRowBuilder::built = 0;

void TTestRowBuilder::GetTagText(Pavex::TBuilderCallbackObject& callback, std::string& text)
{
    TPavexCustomViewTableBuilder::GetTagText(callback, text);
    // Without content or an item the base class's text stands.
    if (callback.Content == nullptr || Item == nullptr)
        return;
    const std::string tag = callback.Content->Tag();
    const std::string index = std::to_string(Item->Index);
    if (tag == "text")
        text = "Item " + index;
    else if (tag == "comment")
        text = "Comment " + index;
    else if (tag == "property")
        text = "12:0" + index;
    else if (tag == "progress")
        text = "50%";
    else if (tag == "tip")
        text = "Tip of item " + index;
}

void TTestRowBuilder::CellReady(Pavex::TBuilderCallbackObject& callback)
{
    TPavexCustomViewTableBuilder::CellReady(callback);
    ++built;
    // The prototype row has index -1 and keeps its background, as do items whose tip is being
    // built.
    if (Item != nullptr && !IsTip && Item->Index >= 0)
        Item->AlternateBackground = Item->Index % 2 == 1;
}

std::unique_ptr<Pavex::TPavexCustomViewTableBuilder> MakeTestRowBuilder(Pavex::TPavexCustomViewTableItem* item,
                                                                        bool isTip, Pavex::TPavexTable* table)
{
    return std::make_unique<TTestRowBuilder>(item, isTip, table);
}

} // namespace PavexTableRendererTest
