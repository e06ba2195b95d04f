#pragma once
// Fonts, brushes, pens, bitmaps and image lists as the canvas (PavexCanvas.h)
// draws with them.
//
// A TBitmap is a plain array of pixels in the colour encoding of
// PavexColors.h (RGB only), with an optional transparent colour; a TImageList
// holds images of one size, cut from a strip whose transparent colour is
// given (fuchsia for the library's own pictures).

#include <Pavex/PavexColors.h>
#include <Pavex/PavexGeometry.h>
#include <Pavex/PavexProperties.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pavex {

enum TFontStyle : std::uint8_t { fsBold = 0, fsItalic = 1, fsUnderline = 2, fsStrikeOut = 3 };
// A set of TFontStyle bits (1 << style).
using TFontStyles = std::uint32_t;
inline constexpr TFontStyles FontStyleBit(TFontStyle style) { return 1u << style; }
extern PAVEX_EXPORT const TEnumInfo FONT_STYLE_INFO;

enum class TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };

struct TFont {
    std::string Name = "Tahoma";
    // Pixels, negative for the character height (the platform's convention).
    std::int32_t Height = -11;
    Color FontColor = clWindowText;
    TFontStyles Style = 0;
    std::uint8_t Charset = 1;
    TFontPitch Pitch = TFontPitch::fpDefault;
    std::int32_t PixelsPerInch = 96;

    // Points, from and to Height.
    std::int32_t Size() const noexcept
    {
        const std::int32_t height = Height < 0 ? -Height : Height;
        return (height * 72 + PixelsPerInch / 2) / PixelsPerInch;
    }
    void SetSize(std::int32_t points) noexcept { Height = -((points * PixelsPerInch + 36) / 72); }
    friend bool operator==(const TFont&, const TFont&) = default;
};

enum class TBrushStyle : std::uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

struct TBitmap;

struct TBrush {
    Color BrushColor = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
    const TBitmap* Bitmap = nullptr;
    friend bool operator==(const TBrush&, const TBrush&) = default;
};

enum class TPenStyle : std::uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum class TPenMode : std::uint8_t { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
                                     pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor,
                                     pmNotXor };

struct TPen {
    Color PenColor = clBlack;
    TPenMode Mode = TPenMode::pmCopy;
    TPenStyle Style = TPenStyle::psSolid;
    std::int32_t Width = 1;
    friend bool operator==(const TPen&, const TPen&) = default;
};

struct TBitmap {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<Color> Pixels;  // row by row, Width x Height
    std::optional<Color> TransparentColor;

    TBitmap() = default;
    TBitmap(std::int32_t width, std::int32_t height, Color fill = clWhite)
        : Width(width), Height(height), Pixels(static_cast<std::size_t>(width * height), fill)
    {
    }
    bool Empty() const noexcept { return Width <= 0 || Height <= 0; }
    Color Pixel(std::int32_t x, std::int32_t y) const { return Pixels[static_cast<std::size_t>(y * Width + x)]; }
    void SetPixel(std::int32_t x, std::int32_t y, Color color) { Pixels[static_cast<std::size_t>(y * Width + x)] = color; }
    bool IsTransparent(Color color) const noexcept { return TransparentColor && *TransparentColor == color; }
    // A bitmap from rows of characters, each standing for the colour the
    // legend gives it (a compact form for the library's own pictures).
    PAVEX_EXPORT static TBitmap FromRows(const std::vector<std::string>& rows,
                                         const std::vector<std::pair<char, Color>>& legend);
    friend bool operator==(const TBitmap&, const TBitmap&) = default;
};

class PAVEX_EXPORT TImageList {
public:
    TImageList() = default;
    TImageList(std::int32_t width, std::int32_t height) : m_Width(width), m_Height(height) {}

    std::int32_t Width() const noexcept { return m_Width; }
    std::int32_t Height() const noexcept { return m_Height; }
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(m_Images.size()); }
    const TBitmap& Image(std::int32_t index) const { return m_Images.at(static_cast<std::size_t>(index)); }
    void Add(const TBitmap& image);
    // Cuts a strip into images of the list's size, `transparent` their
    // transparent colour; the list takes the strip's height when it has none.
    void AddMasked(const TBitmap& strip, Color transparent);
    void Clear() { m_Images.clear(); }
    void SetSize(std::int32_t width, std::int32_t height)
    {
        m_Width = width;
        m_Height = height;
        m_Images.clear();
    }

private:
    std::int32_t m_Width = 0;
    std::int32_t m_Height = 0;
    std::vector<TBitmap> m_Images;
};

// The library's pictures by name ("GROUPGLYPH", "GROUPGLYPHLO",
// "CHECKGLYPH", "CHECKGLYPHLO"...), and those a program registers.
PAVEX_EXPORT void RegisterImageResource(const std::string& name, const TBitmap& bitmap);
// False when there is none of that name.
PAVEX_EXPORT bool FindImageResource(const std::string& name, TBitmap& bitmap);

} // namespace Pavex
