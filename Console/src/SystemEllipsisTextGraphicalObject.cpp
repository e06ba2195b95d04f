/*
 * Draws a single line of text cut with an ellipsis. Measuring settles the height alone and reports
 * a width of 0; painting then relies on the Width and Height held by the object at that time.
 */
#include "SystemEllipsisTextGraphicalObject.h"

#include <Pavex/PavexCanvas.h>

namespace KytoConsole {

PAVEX_DEFINE_CLASS(TSystemEllipsisTextGraphicalObject)

TSystemEllipsisTextGraphicalObject::TSystemEllipsisTextGraphicalObject()
{
    Kind = Pavex::gokObject;
    HSizing = Pavex::hsRestOfLine;
}

TSystemEllipsisTextGraphicalObject::~TSystemEllipsisTextGraphicalObject() = default;

void TSystemEllipsisTextGraphicalObject::Assign(const Pavex::TRangeObject& source)
{
    Pavex::TGraphicalObject::Assign(source);
    // A source of another class still passes its base state on, but this object keeps its own
    // text.
    if (const auto* other = dynamic_cast<const TSystemEllipsisTextGraphicalObject*>(&source))
        m_Text = other->m_Text;
}

void TSystemEllipsisTextGraphicalObject::Measure(Pavex::Canvas& canvas, const Pavex::TCanvasState*)
{
    std::int32_t height = 0;
    // An empty text is measured as "a", so it keeps a line's height instead of collapsing to 0.
    if (Kind != Pavex::gokLineBreak && Kind != Pavex::gokEndOfText)
        height = canvas.TextExtent(m_Text.empty() ? std::string_view("a") : std::string_view(m_Text)).cy;
    SetSize(0, height);
}

void TSystemEllipsisTextGraphicalObject::Paint(Pavex::Canvas& canvas, const Pavex::TCanvasState*, std::int32_t left,
                                               std::int32_t top)
{
    Pavex::TRect rect{left, top, left + Width, top + Height};
    canvas.DrawText(m_Text, rect, Pavex::DT_END_ELLIPSIS | Pavex::DT_NOPREFIX | Pavex::DT_SINGLELINE | Pavex::DT_BOTTOM);
}

} // namespace KytoConsole
