/*
 * Shows a caption as a clickable link and, with auto size on, fits the widget to it. Measuring and
 * painting both take their text flags from `DrawFlags`, so the measured size matches what is
 * drawn. Setters that affect the extent run `AdjustSize`, and a left click or Enter ends in
 * `Click` under `Pavex::Guarded`.
 */
#include <PavexWidgets/PavexHyperLinks.h>
#include <PavexWidgets/PavexQtCanvas.h>

#include <Pavex/PavexErrorReport.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace PavexWidgets {

THyperLink::THyperLink(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // This size stands as long as the caption is empty, because `AdjustSize` then returns early.
    resize(65, 17);
    AdjustSize();
}

THyperLink::~THyperLink() = default;

std::uint32_t THyperLink::DrawFlags() const
{
    // Word break and single line exclude each other, so one of the two is chosen.
    std::uint32_t flags = (m_WordWrap ? Pavex::DT_WORDBREAK : Pavex::DT_SINGLELINE) | Pavex::DT_NOCLIP | Pavex::DT_NOPREFIX;
    if (m_Ellipsis == elEnd)
        flags |= Pavex::DT_END_ELLIPSIS;
    else if (m_Ellipsis == elPath)
        flags |= Pavex::DT_PATH_ELLIPSIS;
    return flags;
}

void THyperLink::AdjustSize()
{
    if (!m_AutoSize || m_Caption.empty())
        return;
    // The one-pixel canvas is there just to measure; nothing is shown from it.
    TQtCanvas canvas(1, 1);
    canvas.Font() = FromQFont(font());
    // The bounds are fixed, so the widget's present width has no influence: a wrapped caption
    // breaks at its own line breaks or past 4096 pixels.
    Pavex::TRect rect{0, 0, 4096, 4096};
    canvas.DrawText(m_Caption, rect, DrawFlags() | Pavex::DT_CALCRECT);
    // One spare pixel on each side, matching the offset of (1, 1) in `paintEvent`: text of 60 x 15
    // gives 62 x 17.
    resize(rect.Width() + 2, rect.Height() + 2);
}

void THyperLink::SetCaption(const std::string& caption)
{
    if (caption == m_Caption)
        return;
    m_Caption = caption;
    AdjustSize();
    update();
}

void THyperLink::SetAutoSize(bool autoSize)
{
    if (autoSize == m_AutoSize)
        return;
    m_AutoSize = autoSize;
    AdjustSize();
}

void THyperLink::SetWordWrap(bool wordWrap)
{
    if (wordWrap == m_WordWrap)
        return;
    m_WordWrap = wordWrap;
    AdjustSize();
    update();
}

void THyperLink::SetEllipsis(TEllipsis ellipsis)
{
    if (ellipsis == m_Ellipsis)
        return;
    m_Ellipsis = ellipsis;
    update();
}

void THyperLink::SetLinkColor(Pavex::Color color)
{
    if (color == m_LinkColor)
        return;
    m_LinkColor = color;
    update();
}

void THyperLink::SetForceUnderline(bool underline)
{
    m_ForceUnderline = underline;
    update();
}

void THyperLink::SetVerticalAlignment(TVerticalAlignment alignment)
{
    if (alignment == m_VerticalAlignment)
        return;
    m_VerticalAlignment = alignment;
    update();
}

void THyperLink::Click()
{
    // The callback runs before the signal; if it throws, the signal is not emitted.
    if (OnClick)
        OnClick(*this);
    emit clicked();
}

void THyperLink::paintEvent(QPaintEvent*)
{
    Pavex::Guarded("HyperLink.paint", [&] {
        QPainter painter(this);
        TQtCanvas canvas(painter);
        canvas.Font() = FromQFont(font());
        if (m_ForceUnderline)
            canvas.Font().Style |= Pavex::FontStyleBit(Pavex::fsUnderline);
        // `Offset` moves the rectangle without shrinking it, so a height of 17 covers 1 to 18.
        Pavex::TRect rect = Pavex::TRect{0, 0, width(), height()}.Offset(1, 1);
        if (m_VerticalAlignment != vaTop) {
            Pavex::TRect measured = rect;
            canvas.DrawText(m_Caption, measured, DrawFlags() | Pavex::DT_CALCRECT);
            // With a height of 30 and text of 14 the difference is 16: centred text moves down 8,
            // bottom text 16. Text taller than the widget gives a negative difference and starts
            // above the top edge.
            const std::int32_t difference = rect.Height() - measured.Height();
            rect = rect.Offset(0, m_VerticalAlignment == vaCenter ? difference / 2 : difference);
        }
        canvas.Brush().Style = Pavex::TBrushStyle::bsClear;
        if (isEnabled()) {
            canvas.Font().FontColor = m_LinkColor;
            Pavex::TRect text = rect;
            canvas.DrawText(m_Caption, text, DrawFlags());
        } else {
            // Embossed: the highlight one pixel lower right, the shadow on top.
            canvas.Font().FontColor = Pavex::clBtnHighlight;
            Pavex::TRect raised = rect.Offset(1, 1);
            canvas.DrawText(m_Caption, raised, DrawFlags());
            canvas.Font().FontColor = Pavex::clBtnShadow;
            Pavex::TRect text = rect;
            canvas.DrawText(m_Caption, text, DrawFlags());
        }
        if (hasFocus()) {
            canvas.Font().FontColor = Pavex::clBlack;
            canvas.Brush().BrushColor = Pavex::clWhite;
            canvas.DrawFocusRect(Pavex::TRect{0, 0, width(), height()});
        }
    });
}

void THyperLink::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        Pavex::Guarded("HyperLink.click", [&] { Click(); });
        return;
    }
    // Other keys go to the base class, which ignores them so that the parent gets its turn.
    QWidget::keyPressEvent(event);
}

void THyperLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_Pressed = true;
        // A widget whose policy lacks tab focus, such as Qt::NoFocus, is not given the focus by a
        // click.
        if (focusPolicy() & Qt::TabFocus)
            setFocus(Qt::MouseFocusReason);
        update();
    }
    QWidget::mousePressEvent(event);
}

void THyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    // Worked out before `m_Pressed` is cleared. The press must have begun here and the release
    // must fall inside, so dragging off the link cancels the click.
    const bool click = m_Pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_Pressed = false;
    QWidget::mouseReleaseEvent(event);
    if (click)
        Pavex::Guarded("HyperLink.click", [&] { Click(); });
}

void THyperLink::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The font decides the text's extent, so the size has to follow it.
    if (event->type() == QEvent::FontChange)
        AdjustSize();
    if (event->type() == QEvent::EnabledChange)
        update();
}

} // namespace PavexWidgets
