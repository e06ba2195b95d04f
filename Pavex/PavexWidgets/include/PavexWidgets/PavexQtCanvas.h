#pragma once
// The library's canvas over QPainter, and the conversions between the
// library's colours, fonts and bitmaps and Qt's.
//
// A TQtCanvas draws with a painter it is given (a widget's paint) or owns an
// image it paints on (off-screen bitmaps, and the back buffers through which
// the library's widgets paint, so that pixels can be copied back). Fonts map
// by family name, through fontconfig's substitutes for names the system does
// not have; a negative height is the character height in pixels. Visual
// styles are Qt's: glyphs, check boxes and header parts are drawn by the
// application's QStyle.

#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/PavexCanvas.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <memory>

namespace PavexWidgets {

PAVEXWIDGETS_EXPORT QColor ToQColor(Pavex::Color color);
PAVEXWIDGETS_EXPORT Pavex::Color FromQColor(const QColor& color);
PAVEXWIDGETS_EXPORT QFont ToQFont(const Pavex::TFont& font);
// The library's font for a Qt font (its pixel height, family and style).
PAVEXWIDGETS_EXPORT Pavex::TFont FromQFont(const QFont& font);
PAVEXWIDGETS_EXPORT QImage ToQImage(const Pavex::TBitmap& bitmap);
PAVEXWIDGETS_EXPORT Pavex::TBitmap FromQImage(const QImage& image);
PAVEXWIDGETS_EXPORT QRect ToQRect(const Pavex::TRect& rect);
PAVEXWIDGETS_EXPORT Pavex::TRect FromQRect(const QRect& rect);

class PAVEXWIDGETS_EXPORT TQtCanvas : public Pavex::Canvas {
public:
    // Draws with the caller's painter.
    explicit TQtCanvas(QPainter& painter);
    // Owns an image of that size (white) and draws on it.
    TQtCanvas(int width, int height);
    ~TQtCanvas() override;

    Pavex::TSize TextExtent(std::string_view text) override;
    std::int32_t TextFitCount(std::string_view text, std::int32_t maxWidth, std::int32_t& width) override;
    void TextOut(std::int32_t x, std::int32_t y, std::string_view text) override;
    std::int32_t DrawText(std::string_view text, Pavex::TRect& rect, std::uint32_t flags) override;
    void FillRect(const Pavex::TRect& rect) override;
    void FrameRect(const Pavex::TRect& rect) override;
    void LineTo(std::int32_t x, std::int32_t y) override;
    void DrawFocusRect(const Pavex::TRect& rect) override;
    void InvertRect(const Pavex::TRect& rect) override;
    void Draw(std::int32_t x, std::int32_t y, const Pavex::TBitmap& bitmap) override;
    void StretchDraw(const Pavex::TRect& rect, const Pavex::TBitmap& bitmap) override;
    std::unique_ptr<Pavex::Canvas> CreateBitmapCanvas(std::int32_t width, std::int32_t height) override;
    void CopyRect(const Pavex::TRect& destination, Pavex::Canvas& source, const Pavex::TRect& sourceRect) override;
    void SetWindowOrigin(Pavex::TPoint origin) override;
    void SetClipRect(const Pavex::TRect* rect) override;
    // The widget style draws themed parts unless switched off (the classic look).
    bool ThemesActive() const override { return m_Themes; }
    void SetThemesActive(bool active) noexcept { m_Themes = active; }
    Pavex::TSize ThemedPartSize(Pavex::TThemedPart part) override;
    void DrawThemedPart(Pavex::TThemedPart part, const Pavex::TRect& rect) override;

    QPainter& Painter() noexcept { return *m_Painter; }
    // The image a canvas owns (null for a painter's canvas).
    const QImage* Image() const noexcept { return m_Image.get(); }
    // The pixels drawn so far: the owned image, or the painter's device when
    // it is an image.
    const QImage* Pixels() const;

private:
    void ApplyFont();
    void ApplyPen();
    QFontMetrics Metrics();

    std::unique_ptr<QImage> m_Image;
    std::unique_ptr<QPainter> m_OwnPainter;
    QPainter* m_Painter;
    QTransform m_BaseTransform;
    bool m_Themes = true;
};

} // namespace PavexWidgets
