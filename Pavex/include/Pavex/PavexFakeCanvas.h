#pragma once
// A canvas with fixed metrics that records what is drawn on it: for tests of
// the library's logic and of the programs built on it.
//
// Every character is CharWidth pixels wide and every line LineHeight high
// (a font name may have metrics of its own); a text's extent is its number
// of characters times the width, by the height. Each drawing call appends a
// line to Calls ("FillRect 0,0,50,10 $FF0000", "DrawText 0,0,100,13 $20
// 'text'"...): colours resolved to RGB as "$BBGGRR", coordinates as drawn
// on the surface (after the window origin). A canvas made with a size also
// keeps pixels: fills, frames, lines, images and copies change them (text
// does not), so tests can look at the picture.

#include <Pavex/PavexCanvas.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Pavex {

class PAVEX_EXPORT TFakeCanvas : public Canvas {
public:
    explicit TFakeCanvas(std::int32_t charWidth = 6, std::int32_t lineHeight = 13, std::int32_t width = 0,
                         std::int32_t height = 0, Color background = clWhite);
    ~TFakeCanvas() override;

    TSize TextExtent(std::string_view text) override;
    std::int32_t TextFitCount(std::string_view text, std::int32_t maxWidth, std::int32_t& width) override;
    void TextOut(std::int32_t x, std::int32_t y, std::string_view text) override;
    std::int32_t DrawText(std::string_view text, TRect& rect, std::uint32_t flags) override;
    void FillRect(const TRect& rect) override;
    void FrameRect(const TRect& rect) override;
    void LineTo(std::int32_t x, std::int32_t y) override;
    void DrawFocusRect(const TRect& rect) override;
    void InvertRect(const TRect& rect) override;
    void Draw(std::int32_t x, std::int32_t y, const TBitmap& bitmap) override;
    void StretchDraw(const TRect& rect, const TBitmap& bitmap) override;
    std::unique_ptr<Canvas> CreateBitmapCanvas(std::int32_t width, std::int32_t height) override;
    void CopyRect(const TRect& destination, Canvas& source, const TRect& sourceRect) override;
    void SetClipRect(const TRect* rect) override;
    bool ThemesActive() const override { return Themes; }
    TSize ThemedPartSize(TThemedPart part) override;
    void DrawThemedPart(TThemedPart part, const TRect& rect) override;

    // Metrics of the current font.
    std::int32_t CharWidth() const;
    std::int32_t LineHeight() const;
    // Whole characters of a UTF-8 text.
    static std::int32_t CharacterCount(std::string_view text);

    // The lines of a text broken into words at a width with these metrics.
    std::vector<std::string> WrapLines(std::string_view text, std::int32_t width) const;

    std::vector<std::string> Calls;
    // Metrics by font name (width, height).
    std::map<std::string, std::pair<std::int32_t, std::int32_t>> FontMetrics;
    // A visual style, with this size for every part.
    bool Themes = false;
    TSize ThemedSize{13, 13};
    // A text that holds this raises EPavexInvalidOperation when measured or drawn.
    std::string FailOnText;

    // Pixels (a canvas made with a size).
    bool HasPixels() const noexcept { return !m_Pixels.Empty(); }
    const TBitmap& Pixels() const noexcept { return m_Pixels; }
    Color Pixel(std::int32_t x, std::int32_t y) const { return m_Pixels.Pixel(x, y); }

private:
    void Check(std::string_view text) const;
    void Plot(std::int32_t x, std::int32_t y, Color color);
    TRect ToDevice(const TRect& rect) const;
    std::string Hex(Color color) const;
    std::string RectText(const TRect& rect) const;

    std::int32_t m_CharWidth;
    std::int32_t m_LineHeight;
    TBitmap m_Pixels;
    std::optional<TRect> m_Clip;
};

} // namespace Pavex
