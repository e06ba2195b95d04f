#pragma once
// The drawing surface of the library: a font, a brush and a pen as current
// state, text measuring and drawing, rectangles, lines, images, bitmaps for
// the stretch steps, a window origin, a clip rectangle, and themed parts.
//
// Two implementations: TFakeCanvas (PavexFakeCanvas.h), with fixed metrics
// and a record of the calls, for the tests of the library's logic, and the
// QPainter adapter of the widgets target.
//
// Texts are UTF-8; measurements and fit counts keep whole characters.
// Computed sizes and colours that are not finite or out of range raise
// EPavexInvalidOperation, which the renderers collect per cell.

#include <Pavex/PavexExceptions.h>
#include <Pavex/PavexGraphics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Pavex {

PAVEX_DECLARE_EXCEPTION(EPavexInvalidOperation, EPavexException);

// Text-drawing flags, with the platform's values.
inline constexpr std::uint32_t DT_TOP = 0x0;
inline constexpr std::uint32_t DT_LEFT = 0x0;
inline constexpr std::uint32_t DT_CENTER = 0x1;
inline constexpr std::uint32_t DT_RIGHT = 0x2;
inline constexpr std::uint32_t DT_VCENTER = 0x4;
inline constexpr std::uint32_t DT_BOTTOM = 0x8;
inline constexpr std::uint32_t DT_WORDBREAK = 0x10;
inline constexpr std::uint32_t DT_SINGLELINE = 0x20;
inline constexpr std::uint32_t DT_EXPANDTABS = 0x40;
inline constexpr std::uint32_t DT_NOCLIP = 0x100;
inline constexpr std::uint32_t DT_CALCRECT = 0x400;
inline constexpr std::uint32_t DT_NOPREFIX = 0x800;
inline constexpr std::uint32_t DT_PATH_ELLIPSIS = 0x4000;
inline constexpr std::uint32_t DT_END_ELLIPSIS = 0x8000;
inline constexpr std::uint32_t DT_WORD_ELLIPSIS = 0x40000;

// Parts of the user's visual style that the canvas draws itself.
enum class TThemedPart : std::uint8_t {
    GlyphClosed,
    GlyphOpened,
    CheckBoxUncheckedNormal,
    CheckBoxCheckedNormal,
    HeaderItemNormal,
    HeaderItemHot,
    HeaderItemPressed,
    HeaderSortArrowUp,
    HeaderSortArrowDown,
    HeaderDropDown,
    HeaderBackground,
};

class PAVEX_EXPORT Canvas {
public:
    Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    virtual ~Canvas();

    TFont& Font() noexcept { return m_Font; }
    TBrush& Brush() noexcept { return m_Brush; }
    TPen& Pen() noexcept { return m_Pen; }
    const TFont& Font() const noexcept { return m_Font; }
    const TBrush& Brush() const noexcept { return m_Brush; }
    const TPen& Pen() const noexcept { return m_Pen; }

    // Measuring with the current font.
    virtual TSize TextExtent(std::string_view text) = 0;
    std::int32_t TextWidth(std::string_view text) { return TextExtent(text).cx; }
    std::int32_t TextHeight(std::string_view text) { return TextExtent(text).cy; }
    // How many bytes of the text's leading whole characters fit in maxWidth
    // (0 when none does), and their width.
    virtual std::int32_t TextFitCount(std::string_view text, std::int32_t maxWidth, std::int32_t& width) = 0;

    // Drawing text in the font's colour, over the brush unless it is clear.
    virtual void TextOut(std::int32_t x, std::int32_t y, std::string_view text) = 0;
    // The platform's formatted text drawing; DT_CALCRECT measures into `rect`
    // without drawing. Returns the height of the text.
    virtual std::int32_t DrawText(std::string_view text, TRect& rect, std::uint32_t flags) = 0;

    // With the brush (nothing for a clear brush).
    virtual void FillRect(const TRect& rect) = 0;
    // A one-pixel frame in the brush colour.
    virtual void FrameRect(const TRect& rect) = 0;
    // With the pen.
    virtual void MoveTo(std::int32_t x, std::int32_t y);
    virtual void LineTo(std::int32_t x, std::int32_t y) = 0;
    TPoint PenPos() const noexcept { return m_PenPos; }
    // Outline with the pen, inside filled with the brush.
    virtual void Rectangle(const TRect& rect);
    virtual void DrawFocusRect(const TRect& rect) = 0;
    // Inverts the pixels of the rectangle.
    virtual void InvertRect(const TRect& rect) = 0;

    // Images, their transparent colour left out.
    virtual void Draw(std::int32_t x, std::int32_t y, const TBitmap& bitmap) = 0;
    virtual void StretchDraw(const TRect& rect, const TBitmap& bitmap) = 0;
    // An image of a list; a disabled image is drawn blended.
    virtual void DrawImage(const TImageList& images, std::int32_t index, std::int32_t x, std::int32_t y, bool enabled);

    // An off-screen surface of the same kind, and copying (stretching) pixels
    // between surfaces.
    virtual std::unique_ptr<Canvas> CreateBitmapCanvas(std::int32_t width, std::int32_t height) = 0;
    virtual void CopyRect(const TRect& destination, Canvas& source, const TRect& sourceRect) = 0;

    // The logical point that maps to the surface's origin.
    virtual TPoint WindowOrigin() const { return m_WindowOrigin; }
    virtual void SetWindowOrigin(TPoint origin) { m_WindowOrigin = origin; }
    // Drawing is limited to the rectangle (logical coordinates); null: none.
    virtual void SetClipRect(const TRect* rect) = 0;

    // The user's visual style, when one is active.
    virtual bool ThemesActive() const { return false; }
    virtual TSize ThemedPartSize(TThemedPart part);
    virtual void DrawThemedPart(TThemedPart part, const TRect& rect);

    // Raises EPavexInvalidOperation for a value that is not finite or does
    // not fit a pixel coordinate.
    static std::int32_t CheckedCoordinate(double value);

protected:
    TPoint m_PenPos;
    TPoint m_WindowOrigin;

private:
    TFont m_Font;
    TBrush m_Brush;
    TPen m_Pen;
};

} // namespace Pavex
