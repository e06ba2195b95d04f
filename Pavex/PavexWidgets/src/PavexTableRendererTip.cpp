/*
 * Connects a tooltip to a table renderer: the tip's show, measure and draw events are forwarded to
 * the renderer, which receives the tip through SetTip.
 */
#include <PavexWidgets/PavexTableRendererTip.h>

#include <Pavex/PavexErrorReport.h>

namespace PavexWidgets {

TToolTipViewTip::TToolTipViewTip(TCustomViewWidget& widget, Pavex::TPavexCustomViewTableRenderer& renderer)
    : m_Widget(&widget)
{
    // The handlers capture plain pointers, so widget and renderer must both outlive the last tip
    // event.
    Pavex::TPavexCustomViewTableRenderer* target = &renderer;
    TCustomViewWidget* view = &widget;
    m_Tip.OnShow = [target, view](TToolTip&, bool&) { target->TipShow(view->CursorPos()); };
    m_Tip.OnCustomDrawGetRect = [target](TToolTip&, Pavex::Canvas& canvas, Pavex::TRect& rect) {
        target->TipCustomDrawGetRect(canvas, rect);
    };
    m_Tip.OnCustomDraw = [target](TToolTip&, Pavex::Canvas& canvas, const Pavex::TRect& rect) {
        target->TipCustomDraw(canvas, rect);
    };
}

TToolTipViewTip::~TToolTipViewTip()
{
    m_Tip.SetParent(nullptr);
}

// The tip attaches to the viewport only for this widget's own view; another view or null detaches
// it.
void TToolTipViewTip::SetParentView(Pavex::TCustomView* view)
{
    if (m_Widget != nullptr && view == &m_Widget->View())
        m_Tip.SetParent(m_Widget->viewport());
    else
        m_Tip.SetParent(nullptr);
}

TToolTipViewTip& InstallTableRendererTip(TCustomViewWidget& widget, Pavex::TPavexCustomViewTableRenderer& renderer)
{
    auto tip = std::make_unique<TToolTipViewTip>(widget, renderer);
    // Taken before the move empties the pointer; it is valid as long as the renderer keeps the
    // tip.
    TToolTipViewTip& installed = *tip;
    renderer.SetTip(std::move(tip));
    return installed;
}

} // namespace PavexWidgets
