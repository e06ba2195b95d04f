#pragma once
// The table renderer's tip over the tool tip component: the tip belongs to
// the view widget's viewport, and the tip window's show, measuring and
// drawing notifications go to the renderer (plain tips show the text under
// the mouse, custom tips the row's tip table).

#include <PavexWidgets/PavexCustomViewWidget.h>
#include <PavexWidgets/PavexToolTips.h>
#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/PavexCustomViewTableRenderer.h>

#include <QPointer>

namespace PavexWidgets {

class PAVEXWIDGETS_EXPORT TToolTipViewTip : public Pavex::ICustomViewTip {
public:
    TToolTipViewTip(TCustomViewWidget& widget, Pavex::TPavexCustomViewTableRenderer& renderer);
    ~TToolTipViewTip() override;

    void SetParentView(Pavex::TCustomView* view) override;
    std::string Text() const override { return m_Tip.Text(); }
    void SetText(const std::string& text) override { m_Tip.SetText(text); }
    void UpdateTip() override { m_Tip.UpdateTip(); }
    std::int32_t MaxTipWidth() override { return m_Tip.MaxTipWidth(); }
    void SetMaxTipWidth(std::int32_t width) override { m_Tip.SetMaxTipWidth(width); }
    void SetAutomaticDelay(std::int32_t milliseconds) override { m_Tip.SetAutomaticDelay(milliseconds); }

    TToolTip& ToolTip() noexcept { return m_Tip; }

private:
    QPointer<TCustomViewWidget> m_Widget;
    TToolTip m_Tip;
};

// Gives the renderer a tip over the tool tip component, for the widget.
PAVEXWIDGETS_EXPORT TToolTipViewTip& InstallTableRendererTip(TCustomViewWidget& widget,
                                                            Pavex::TPavexCustomViewTableRenderer& renderer);

} // namespace PavexWidgets
