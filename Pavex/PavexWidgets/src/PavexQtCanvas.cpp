/*
 * Converts colours, fonts, bitmaps and rectangles between Pavex and Qt, and implements the Pavex
 * canvas on a QPainter. A TQtCanvas either borrows a caller's painter or owns an image with a
 * painter on it, and m_Painter points at the one in use. Pen, brush and font live in the canvas
 * and are passed to the painter just before drawing, so settings made on the painter directly may
 * be overwritten. Text arrives as UTF-8 and is measured and drawn as QString; window origins are
 * applied on top of the transform the painter had at construction.
 */
#include <PavexWidgets/PavexQtCanvas.h>

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace PavexWidgets {

QColor ToQColor(Pavex::Color color)
{
    // Caught before ColorToRGB, so that filling with clNone leaves the pixels below visible.
    if (color == Pavex::clNone)
        return QColor(Qt::transparent);
    const Pavex::Color rgb = Pavex::ColorToRGB(color);
    return QColor(Pavex::GetRValue(rgb), Pavex::GetGValue(rgb), Pavex::GetBValue(rgb));
}

// Alpha is dropped, so a transparent QColor comes back as plain black and not as clNone.
Pavex::Color FromQColor(const QColor& color)
{
    return Pavex::RGB(static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                      static_cast<std::uint8_t>(color.blue()));
}

QFont ToQFont(const Pavex::TFont& font)
{
    QFont result(QString::fromStdString(font.Name));
    // A negative Height is the pixel size itself, a positive one counts four fifths: -13 gives 13,
    // 20 gives 16, and 0 is raised to 1 because Qt needs a size above zero.
    const int height = font.Height < 0 ? -font.Height : std::max(1, font.Height * 4 / 5);
    result.setPixelSize(std::max(1, height));
    result.setBold((font.Style & Pavex::FontStyleBit(Pavex::fsBold)) != 0);
    result.setItalic((font.Style & Pavex::FontStyleBit(Pavex::fsItalic)) != 0);
    result.setUnderline((font.Style & Pavex::FontStyleBit(Pavex::fsUnderline)) != 0);
    result.setStrikeOut((font.Style & Pavex::FontStyleBit(Pavex::fsStrikeOut)) != 0);
    if (font.Pitch == Pavex::TFontPitch::fpFixed)
        result.setFixedPitch(true);
    return result;
}

Pavex::TFont FromQFont(const QFont& font)
{
    Pavex::TFont result;
    result.Name = font.family().toStdString();
    // pixelSize is -1 for a font set in points, which is then converted at 96 dots per inch: 10
    // points give 13.33 + 0.5, cut to 13. Height is stored negative so that ToQFont returns the
    // same pixel size.
    int pixels = font.pixelSize();
    if (pixels <= 0)
        pixels = static_cast<int>(font.pointSizeF() * 96.0 / 72.0 + 0.5);
    result.Height = -std::max(1, pixels);
    result.Style = 0;
    if (font.bold())
        result.Style |= Pavex::FontStyleBit(Pavex::fsBold);
    if (font.italic())
        result.Style |= Pavex::FontStyleBit(Pavex::fsItalic);
    if (font.underline())
        result.Style |= Pavex::FontStyleBit(Pavex::fsUnderline);
    if (font.strikeOut())
        result.Style |= Pavex::FontStyleBit(Pavex::fsStrikeOut);
    if (font.fixedPitch())
        result.Pitch = Pavex::TFontPitch::fpFixed;
    return result;
}

QImage ToQImage(const Pavex::TBitmap& bitmap)
{
    // An empty bitmap still yields a 1 by 1 transparent image, never a null one.
    QImage image(std::max(1, bitmap.Width), std::max(1, bitmap.Height), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < bitmap.Height; ++y)
        for (int x = 0; x < bitmap.Width; ++x) {
            const Pavex::Color pixel = bitmap.Pixel(x, y);
            // Skipped pixels keep the transparent fill; the others get full alpha from qRgb.
            if (bitmap.IsTransparent(pixel))
                continue;
            image.setPixel(x, y, qRgb(Pavex::GetRValue(pixel), Pavex::GetGValue(pixel), Pavex::GetBValue(pixel)));
        }
    return image;
}

// Alpha is ignored and no transparent colour is set here, so see-through pixels arrive as solid
// ones.
Pavex::TBitmap FromQImage(const QImage& image)
{
    Pavex::TBitmap bitmap(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            bitmap.SetPixel(x, y, Pavex::RGB(static_cast<std::uint8_t>(qRed(pixel)), static_cast<std::uint8_t>(qGreen(pixel)),
                                             static_cast<std::uint8_t>(qBlue(pixel))));
        }
    return bitmap;
}

QRect ToQRect(const Pavex::TRect& rect)
{
    // Built from width and height because QRect::right() is the last column inside, while TRect's
    // Right is one past it.
    return QRect(rect.Left, rect.Top, rect.Width(), rect.Height());
}

Pavex::TRect FromQRect(const QRect& rect)
{
    return Pavex::Bounds(rect.x(), rect.y(), rect.width(), rect.height());
}

namespace {

QString ToQString(std::string_view text)
{
    // The size is passed along because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The byte length of the first `characters` UTF-16 units of the text, in UTF-8.
std::int32_t Utf8Bytes(const QString& text, int units)
{
    // For example, the first 2 units of "aéb" take 3 bytes.
    return static_cast<std::int32_t>(text.left(units).toUtf8().size());
}

// Turns DT_ flags into Qt ones. Where flags compete, centre beats right, vertical centre beats
// bottom and single line beats word break; without DT_WORDBREAK the text is a single line even if
// DT_SINGLELINE is not given.
int Alignment(std::uint32_t flags)
{
    int alignment = 0;
    if ((flags & Pavex::DT_CENTER) != 0)
        alignment |= Qt::AlignHCenter;
    else if ((flags & Pavex::DT_RIGHT) != 0)
        alignment |= Qt::AlignRight;
    else
        alignment |= Qt::AlignLeft;
    if ((flags & Pavex::DT_VCENTER) != 0)
        alignment |= Qt::AlignVCenter;
    else if ((flags & Pavex::DT_BOTTOM) != 0)
        alignment |= Qt::AlignBottom;
    else
        alignment |= Qt::AlignTop;
    if ((flags & Pavex::DT_WORDBREAK) != 0 && (flags & Pavex::DT_SINGLELINE) == 0)
        alignment |= Qt::TextWordWrap;
    else
        alignment |= Qt::TextSingleLine;
    return alignment;
}

// The common fields of a style option (its type and version stay).
void CopyOption(QStyleOption& target, const QStyleOption& source)
{
    // Styles check type and version before they read a derived option's own fields, so these two
    // must stay as constructed.
    target.rect = source.rect;
    target.palette = source.palette;
    target.state = source.state;
    target.direction = source.direction;
    target.fontMetrics = source.fontMetrics;
}

} // namespace

// The painter is borrowed and has to outlive the canvas. Its transform at this moment becomes the
// base that SetWindowOrigin starts from.
TQtCanvas::TQtCanvas(QPainter& painter) : m_Painter(&painter), m_BaseTransform(painter.worldTransform())
{
}

// Owns a white image of at least 1 by 1 pixels, since a painter can't begin on a null image.
TQtCanvas::TQtCanvas(int width, int height)
    : m_Image(std::make_unique<QImage>(std::max(1, width), std::max(1, height), QImage::Format_RGB32))
{
    m_Image->fill(Qt::white);
    m_OwnPainter = std::make_unique<QPainter>(m_Image.get());
    m_Painter = m_OwnPainter.get();
    m_BaseTransform = m_Painter->worldTransform();
}

// Ends the own painter while its image still exists; a borrowed painter is left active for its
// owner.
TQtCanvas::~TQtCanvas()
{
    if (m_OwnPainter)
        m_OwnPainter->end();
}

// Returns null when a borrowed painter draws on something other than a QImage, such as a widget;
// CopyRect depends on this to know whether it can read the source.
const QImage* TQtCanvas::Pixels() const
{
    if (m_Image)
        return m_Image.get();
    return dynamic_cast<const QImage*>(m_Painter->device());
}

void TQtCanvas::ApplyFont()
{
    m_Painter->setFont(ToQFont(Font()));
}

// Runs before each line because the text methods leave the painter's pen in the font colour.
void TQtCanvas::ApplyPen()
{
    const Pavex::TPen& pen = Pen();
    if (pen.Style == Pavex::TPenStyle::psClear) {
        m_Painter->setPen(Qt::NoPen);
        return;
    }
    QPen qpen(ToQColor(pen.PenColor));
    // Width 0 is Qt's cosmetic pen, one pixel wide under any transform. Width 1 maps to it, 3
    // stays 3, and negative widths become 0.
    qpen.setWidth(std::max(0, pen.Width == 1 ? 0 : pen.Width));
    switch (pen.Style) {
    case Pavex::TPenStyle::psDash: qpen.setStyle(Qt::DashLine); break;
    case Pavex::TPenStyle::psDot: qpen.setStyle(Qt::DotLine); break;
    case Pavex::TPenStyle::psDashDot: qpen.setStyle(Qt::DashDotLine); break;
    case Pavex::TPenStyle::psDashDotDot: qpen.setStyle(Qt::DashDotDotLine); break;
    default: qpen.setStyle(Qt::SolidLine); break;
    }
    m_Painter->setPen(qpen);
}

QFontMetrics TQtCanvas::Metrics()
{
    return QFontMetrics(ToQFont(Font()));
}

Pavex::TSize TQtCanvas::TextExtent(std::string_view text)
{
    const QFontMetrics metrics = Metrics();
    return Pavex::TSize{metrics.horizontalAdvance(ToQString(text)), metrics.height()};
}

// Binary search over UTF-16 units: lo is a length known to fit, hi the longest still possible.
// With five characters 10 wide each and maxWidth 34, it tries 3 (30 fits), then 4 (40 doesn't),
// and ends with width 30. The result counts UTF-8 bytes, so the caller can cut its own text with
// it.
std::int32_t TQtCanvas::TextFitCount(std::string_view text, std::int32_t maxWidth, std::int32_t& width)
{
    const QFontMetrics metrics = Metrics();
    const QString string = ToQString(text);
    // The longest prefix of whole characters that fits (advances grow with length).
    int lo = 0;
    int hi = static_cast<int>(string.size());
    width = 0;
    while (lo < hi) {
        // Rounded up so that the search advances: with lo = 2 and hi = 3, rounding down would try
        // 2 forever.
        int mid = (lo + hi + 1) / 2;
        // A length that would split a surrogate pair is extended to take in its second half.
        if (mid < string.size() && string.at(mid).isLowSurrogate())
            ++mid;
        if (mid > hi)
            mid = hi;
        const int advance = metrics.horizontalAdvance(string.left(mid));
        if (advance <= maxWidth) {
            lo = mid;
            width = advance;
        } else {
            hi = mid - 1;
            // Steps back over a split pair too, so hi stays on a whole character.
            if (hi > 0 && hi < string.size() && string.at(hi).isLowSurrogate())
                --hi;
        }
    }
    if (lo == 0)
        width = 0;
    return Utf8Bytes(string, lo);
}

void TQtCanvas::TextOut(std::int32_t x, std::int32_t y, std::string_view text)
{
    const QString string = ToQString(text);
    ApplyFont();
    // Read after ApplyFont, so the box is measured with the font that draws the text.
    const QFontMetrics metrics(m_Painter->font());
    const QRect rect(x, y, metrics.horizontalAdvance(string), metrics.height());
    if (Brush().Style != Pavex::TBrushStyle::bsClear)
        m_Painter->fillRect(rect, ToQColor(Brush().BrushColor));
    m_Painter->setPen(ToQColor(Font().FontColor));
    m_Painter->drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, string);
}

// Draws text into rect, or with DT_CALCRECT only measures it, changing Right and Bottom and
// leaving Left and Top. Both ways return the text height. Shortening comes before measuring, so
// the measured width is that of the text with its ellipsis.
std::int32_t TQtCanvas::DrawText(std::string_view text, Pavex::TRect& rect, std::uint32_t flags)
{
    QString string = ToQString(text);
    ApplyFont();
    const QFontMetrics metrics(m_Painter->font());
    const int alignment = Alignment(flags);
    const bool singleLine = (alignment & Qt::TextSingleLine) != 0;
    if (singleLine && (flags & (Pavex::DT_END_ELLIPSIS | Pavex::DT_WORD_ELLIPSIS)) != 0)
        string = metrics.elidedText(string, Qt::ElideRight, std::max(0, rect.Width()));
    else if (singleLine && (flags & Pavex::DT_PATH_ELLIPSIS) != 0)
        string = metrics.elidedText(string, Qt::ElideMiddle, std::max(0, rect.Width()));
    const QRect area = ToQRect(rect);
    // A single line is measured in a huge box so that rect doesn't limit its width, while wrapped
    // text needs the real width to break. Alignment is taken out because only the size is used.
    const QRect bounds = metrics.boundingRect(singleLine ? QRect(area.x(), area.y(), 1 << 20, 1 << 20) : area,
                                              alignment & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter |
                                                            Qt::AlignBottom),
                                              string);
    if ((flags & Pavex::DT_CALCRECT) != 0) {
        rect.Right = rect.Left + bounds.width();
        rect.Bottom = rect.Top + bounds.height();
        return bounds.height();
    }
    if (Brush().Style != Pavex::TBrushStyle::bsClear) {
        // Fills just the part of the area where the text will stand: a 40 by 12 text centred both
        // ways in 100 by 20 gets a box at offset (30, 4).
        const QRect placed = QStyle::alignedRect(Qt::LeftToRight, Qt::Alignment(alignment & Qt::AlignHorizontal_Mask) |
                                                                       Qt::Alignment(alignment & Qt::AlignVertical_Mask),
                                                 bounds.size().boundedTo(area.size()), area);
        m_Painter->fillRect(placed, ToQColor(Brush().BrushColor));
    }
    m_Painter->setPen(ToQColor(Font().FontColor));
    if ((flags & Pavex::DT_NOCLIP) == 0) {
        m_Painter->save();
        // Intersecting keeps a clip the caller has set in force, and restore brings it back
        // unchanged.
        m_Painter->setClipRect(area, Qt::IntersectClip);
        m_Painter->drawText(area, alignment, string);
        m_Painter->restore();
    } else {
        m_Painter->drawText(area, alignment, string);
    }
    return bounds.height();
}

void TQtCanvas::FillRect(const Pavex::TRect& rect)
{
    if (Brush().Style == Pavex::TBrushStyle::bsClear)
        return;
    m_Painter->fillRect(ToQRect(rect), ToQColor(Brush().BrushColor));
}

// Uses the brush colour for the outline, even when the brush style is clear.
void TQtCanvas::FrameRect(const Pavex::TRect& rect)
{
    if (rect.IsEmpty())
        return;
    m_Painter->save();
    m_Painter->setPen(QPen(ToQColor(Brush().BrushColor), 0));
    m_Painter->setBrush(Qt::NoBrush);
    // drawRect covers one pixel more than the given width and height, so a 10 wide rectangle is
    // passed as 9 to fill columns 0 to 9.
    m_Painter->drawRect(QRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1));
    m_Painter->restore();
}

void TQtCanvas::LineTo(std::int32_t x, std::int32_t y)
{
    ApplyPen();
    // The end point is left out, as the platform's lines do.
    const QPoint from(m_PenPos.X, m_PenPos.Y);
    QPoint to(x, y);
    if (to != from) {
        // dx and dy are the signs of the direction, so the line stops one pixel short: from (0, 0)
        // to (10, 0) it paints columns 0 to 9.
        const int dx = (x > from.x()) - (x < from.x());
        const int dy = (y > from.y()) - (y < from.y());
        to -= QPoint(dx, dy);
        m_Painter->drawLine(from, to);
    }
    // The pen still moves to the full end point, so the next line starts on the pixel left out
    // here.
    m_PenPos = Pavex::TPoint{x, y};
}

// Ignores the canvas pen and brush. The dots are painted, not inverted, so a second call doesn't
// remove them.
void TQtCanvas::DrawFocusRect(const Pavex::TRect& rect)
{
    m_Painter->save();
    QPen pen(QColor(Qt::black), 0, Qt::DotLine);
    m_Painter->setPen(pen);
    m_Painter->setBrush(Qt::NoBrush);
    m_Painter->drawRect(QRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1));
    m_Painter->restore();
}

void TQtCanvas::InvertRect(const Pavex::TRect& rect)
{
    m_Painter->save();
    // Flips the pixels already there, so the same call twice restores them; the black passed to
    // fillRect has no effect.
    m_Painter->setCompositionMode(QPainter::RasterOp_NotDestination);
    m_Painter->fillRect(ToQRect(rect), Qt::black);
    m_Painter->restore();
}

void TQtCanvas::Draw(std::int32_t x, std::int32_t y, const Pavex::TBitmap& bitmap)
{
    // Without this check ToQImage would supply a 1 by 1 image to draw.
    if (bitmap.Empty())
        return;
    m_Painter->drawImage(QPoint(x, y), ToQImage(bitmap));
}

void TQtCanvas::StretchDraw(const Pavex::TRect& rect, const Pavex::TBitmap& bitmap)
{
    if (bitmap.Empty())
        return;
    m_Painter->drawImage(ToQRect(rect), ToQImage(bitmap));
}

// The new canvas takes over the font, so text measures alike on both; pen, brush and origin are
// not passed on.
std::unique_ptr<Pavex::Canvas> TQtCanvas::CreateBitmapCanvas(std::int32_t width, std::int32_t height)
{
    auto canvas = std::make_unique<TQtCanvas>(width, height);
    canvas->Font() = Font();
    return canvas;
}

// Copies nothing when the source is another kind of canvas or has no readable image. Differing
// sizes are scaled to the destination.
void TQtCanvas::CopyRect(const Pavex::TRect& destination, Pavex::Canvas& source, const Pavex::TRect& sourceRect)
{
    auto* qt = dynamic_cast<TQtCanvas*>(&source);
    if (qt == nullptr)
        return;
    const QImage* pixels = qt->Pixels();
    if (pixels == nullptr)
        return;
    // The source rectangle in the source's device coordinates.
    const QRect from = qt->m_Painter->worldTransform().mapRect(ToQRect(sourceRect));
    // A deep copy, so source and destination may be the same image.
    const QImage copy = pixels->copy(from);
    m_Painter->drawImage(ToQRect(destination), copy);
}

void TQtCanvas::SetWindowOrigin(Pavex::TPoint origin)
{
    Pavex::Canvas::SetWindowOrigin(origin);
    // Starting from the base and not the current transform keeps calls from adding up: origin 20
    // followed by 50 shifts by 50, not 70.
    QTransform transform = m_BaseTransform;
    transform.translate(-origin.X, -origin.Y);
    m_Painter->setWorldTransform(transform);
}

void TQtCanvas::SetClipRect(const Pavex::TRect* rect)
{
    if (rect == nullptr)
        m_Painter->setClipping(false);
    else
        m_Painter->setClipRect(ToQRect(*rect));
}

// Check boxes take their size from the current style; glyphs and arrows have fixed sizes, and
// parts without a size of their own, such as header backgrounds, give 0 by 0.
Pavex::TSize TQtCanvas::ThemedPartSize(Pavex::TThemedPart part)
{
    QStyle* style = QApplication::style();
    switch (part) {
    case Pavex::TThemedPart::CheckBoxUncheckedNormal:
    case Pavex::TThemedPart::CheckBoxCheckedNormal:
        return Pavex::TSize{style->pixelMetric(QStyle::PM_IndicatorWidth), style->pixelMetric(QStyle::PM_IndicatorHeight)};
    case Pavex::TThemedPart::GlyphClosed:
    case Pavex::TThemedPart::GlyphOpened:
        return Pavex::TSize{9, 9};
    case Pavex::TThemedPart::HeaderSortArrowUp:
    case Pavex::TThemedPart::HeaderSortArrowDown:
    case Pavex::TThemedPart::HeaderDropDown:
        return Pavex::TSize{8, 8};
    default:
        return Pavex::TSize{0, 0};
    }
}

void TQtCanvas::DrawThemedPart(Pavex::TThemedPart part, const Pavex::TRect& rect)
{
    QStyle* style = QApplication::style();
    QStyleOption option;
    option.rect = ToQRect(rect);
    option.palette = QApplication::palette();
    option.state = QStyle::State_Enabled;
    switch (part) {
    case Pavex::TThemedPart::GlyphClosed:
    case Pavex::TThemedPart::GlyphOpened:
        // The branch primitive draws its expand mark for items with children, so both glyphs need
        // this state; State_Open tells them apart.
        option.state |= QStyle::State_Children;
        if (part == Pavex::TThemedPart::GlyphOpened)
            option.state |= QStyle::State_Open;
        style->drawPrimitive(QStyle::PE_IndicatorBranch, &option, m_Painter);
        break;
    case Pavex::TThemedPart::CheckBoxUncheckedNormal:
    case Pavex::TThemedPart::CheckBoxCheckedNormal: {
        // Check boxes and headers need their own option types, as styles look for the fields of
        // the derived type.
        QStyleOptionButton button;
        CopyOption(button, option);
        button.state |= part == Pavex::TThemedPart::CheckBoxCheckedNormal ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &button, m_Painter);
        break;
    }
    case Pavex::TThemedPart::HeaderItemNormal:
    case Pavex::TThemedPart::HeaderItemHot:
    case Pavex::TThemedPart::HeaderItemPressed: {
        QStyleOptionHeader header;
        CopyOption(header, option);
        if (part == Pavex::TThemedPart::HeaderItemHot)
            header.state |= QStyle::State_MouseOver;
        if (part == Pavex::TThemedPart::HeaderItemPressed)
            header.state |= QStyle::State_Sunken;
        style->drawControl(QStyle::CE_HeaderSection, &header, m_Painter);
        break;
    }
    case Pavex::TThemedPart::HeaderSortArrowUp:
    case Pavex::TThemedPart::HeaderSortArrowDown: {
        QStyleOptionHeader header;
        CopyOption(header, option);
        header.sortIndicator =
            part == Pavex::TThemedPart::HeaderSortArrowUp ? QStyleOptionHeader::SortUp : QStyleOptionHeader::SortDown;
        style->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &header, m_Painter);
        break;
    }
    case Pavex::TThemedPart::HeaderDropDown:
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, m_Painter);
        break;
    case Pavex::TThemedPart::HeaderBackground: {
        QStyleOptionHeader header;
        CopyOption(header, option);
        style->drawControl(QStyle::CE_HeaderEmptyArea, &header, m_Painter);
        break;
    }
    }
}

} // namespace PavexWidgets
