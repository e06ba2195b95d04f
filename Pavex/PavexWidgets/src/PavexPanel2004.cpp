/*
 * Paints a panel with a gradient title band, an icon, a caption and thin frame lines, and keeps
 * the space below the band for children. The setters store a value and ask for a repaint; those
 * for the font, the icon and its size also call Realign, which turns the icon width into contents
 * margins. paintEvent draws from the stored fields through a TQtCanvas, back to front. The offsets
 * m_IconWidth + 10, 33, 5 and 6 stand in both ChildArea and Realign and have to change together.
 */
#include <PavexWidgets/PavexPanel2004.h>
#include <PavexWidgets/PavexQtCanvas.h>

#include <Pavex/PavexColorTools.h>
#include <Pavex/PavexDrawTools.h>
#include <Pavex/PavexErrorReport.h>

#include <QPainter>

namespace PavexWidgets {

namespace {

// An icon's picture with its see-through pixels as the transparent colour.
Pavex::TBitmap IconBitmap(const QImage& image)
{
    constexpr Pavex::Color SEE_THROUGH = 0x030201;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    Pavex::TBitmap bitmap(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            // Alpha becomes on or off: 127 turns into SEE_THROUGH, 128 keeps its colour at full
            // strength.
            bitmap.SetPixel(x, y,
                            qAlpha(pixel) < 128 ? SEE_THROUGH
                                                : Pavex::RGB(static_cast<std::uint8_t>(qRed(pixel)),
                                                             static_cast<std::uint8_t>(qGreen(pixel)),
                                                             static_cast<std::uint8_t>(qBlue(pixel))));
        }
    bitmap.TransparentColor = SEE_THROUGH;
    return bitmap;
}

} // namespace

TPavexPanel2004::TPavexPanel2004(QWidget* parent) : QWidget(parent), m_TitleFont(QStringLiteral("Arial"))
{
    m_TitleFont.setPointSize(10);
    m_TitleFont.setBold(true);
    m_BandLeft = Pavex::Blend(Pavex::Blend(Pavex::clBtnFace, Pavex::clBtnShadow, 67), Pavex::clWindow, 80);
    m_BandRight = Pavex::Blend(Pavex::clWindow, m_BandLeft, 67);
    // Qt no longer clears the background for this widget, so paintEvent has to cover every pixel,
    // which its first FillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    Realign();
}

TPavexPanel2004::~TPavexPanel2004() = default;

void TPavexPanel2004::SetCaption(const std::string& caption)
{
    if (caption == m_Caption)
        return;
    m_Caption = caption;
    update();
}

void TPavexPanel2004::SetTitleFont(const QFont& font)
{
    m_TitleFont = font;
    update();
    Realign();
}

void TPavexPanel2004::SetIcon(const QIcon& icon)
{
    m_Icon = icon;
    update();
    Realign();
}

void TPavexPanel2004::SetIconWidth(int width)
{
    if (width == m_IconWidth)
        return;
    m_IconWidth = width;
    update();
    Realign();
}

// The height moves the icon sideways too, because IconRect derives its left edge from it.
void TPavexPanel2004::SetIconHeight(int height)
{
    if (height == m_IconHeight)
        return;
    m_IconHeight = height;
    update();
    Realign();
}

void TPavexPanel2004::SetDrawBottomFrame(bool draw)
{
    if (draw == m_DrawBottomFrame)
        return;
    m_DrawBottomFrame = draw;
    update();
}

QRect TPavexPanel2004::IconRect() const
{
    // Left: the larger of 5 and half the band's room beside the icon, rounded up.
    const int left = std::max(5, (BAND_HEIGHT - m_IconHeight + 1) / 2);
    // With 13 pixels of room, left is 14 / 2 = 7; with 6 it is 7 / 2 = 3 and 5 wins, as it does
    // for an icon taller than the band.
    return QRect(left, 5, m_IconWidth, m_IconHeight);
}

QRect TPavexPanel2004::ChildArea() const
{
    // A QRect built from two points includes both corners, hence the - 1. At 200 by 100 with a 32
    // wide icon it runs from (42, 33) to (194, 93), leaving 5 columns and 6 rows free.
    return QRect(QPoint(m_IconWidth + 10, 33), QPoint(width() - 5 - 1, height() - 6 - 1));
}

void TPavexPanel2004::Realign()
{
    setContentsMargins(m_IconWidth + 10, 33, 5, 6);
}

void TPavexPanel2004::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void TPavexPanel2004::paintEvent(QPaintEvent*)
{
    Pavex::Guarded("Panel2004.paint", [&] {
        QPainter painter(this);
        TQtCanvas canvas(painter);
        const int w = width();
        const int h = height();
        canvas.Brush().Style = Pavex::TBrushStyle::bsSolid;
        canvas.Brush().BrushColor = Pavex::clWindow;
        canvas.FillRect(Pavex::TRect{0, 0, w, h});
        // The title band: the left fifth, the right fifth, a gradient between.
        const int first = w * 20 / 100;
        // At w = 203 the splits are 40 and 162; neighbouring rectangles share these edges, so
        // rounding leaves no gap.
        const int last = w * 80 / 100;
        canvas.Brush().BrushColor = m_BandLeft;
        canvas.FillRect(Pavex::TRect{0, 0, first, BAND_HEIGHT});
        canvas.Brush().BrushColor = m_BandRight;
        canvas.FillRect(Pavex::TRect{last, 0, w, BAND_HEIGHT});
        Pavex::GradientFill(canvas, Pavex::TRect{first, 0, last, BAND_HEIGHT}, m_BandLeft, 0, m_BandRight);
        // The frame lines.
        const Pavex::Color line = Pavex::Blend(m_BandLeft, Pavex::clBtnShadow, 30);
        Pavex::GradientFill(canvas, Pavex::TRect{0, 0, w, 1}, line, 0, m_BandLeft);
        Pavex::GradientFill(canvas, Pavex::TRect{0, BAND_HEIGHT, w, BAND_HEIGHT + 1}, line, 0, m_BandLeft);
        if (m_DrawBottomFrame)
            Pavex::GradientFill(canvas, Pavex::TRect{0, h - 1, w, h}, line, 0, m_BandLeft);
        // The icon, scaled to its rectangle.
        if (!m_Icon.isNull()) {
            const QRect iconRect = IconRect();
            const QSize available = m_Icon.actualSize(iconRect.size());
            const QImage image = m_Icon.pixmap(available.isEmpty() ? iconRect.size() : available).toImage();
            Pavex::DrawIconInRect(canvas, FromQRect(iconRect), IconBitmap(image));
        }
        // The title.
        canvas.Font() = FromQFont(m_TitleFont);
        // Assigning the font replaces the whole TFont, so the colour has to follow it.
        canvas.Font().FontColor = Pavex::clWindowText;
        // A clear brush keeps TextOut from filling a box over the gradient; FillRect would draw
        // nothing from here on.
        canvas.Brush().Style = Pavex::TBrushStyle::bsClear;
        const int textHeight = canvas.TextHeight(m_Caption.empty() ? std::string("X") : m_Caption);
        canvas.TextOut(m_IconWidth + 10, (BAND_HEIGHT - textHeight + 1) / 2, m_Caption);
    });
}

} // namespace PavexWidgets
