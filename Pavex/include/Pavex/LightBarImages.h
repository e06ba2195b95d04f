#pragma once
// The light bars' pixels: 24-bit (blue, green, red) and 8-bit buffers, the
// three alpha operations over them, and the image list that derives every
// glyph from one strip by an effect (unchanged, dithered, embossed,
// alpha-blended onto a colour).
//
// Alpha operations, per channel c with alpha a and colour channel k
// (divisions truncate):
//   RemoveBlendColor  a = 0: black; a = 255: kept; else (c*256 - k*(255-a))/a, clamped
//   BlendColor        a = 0: the colour; a = 255: kept; else (c*a + k*(255-a))/256
//   BlendBitmaps      a = 0: destination; a = 255: source; else (s*a + d*(255-a))/256
// Buffers of the wrong depth or of different sizes are refused in every
// build with EAlphaOperationError ("Bitmap not in 24 bit format", ...): the
// operations never read past a buffer.
//
// The image list: the strip holds the images side by side, each as wide as
// the list; a strip of another height than the list's gives an empty list.
// The mask and relief looks are our own raster operations: the mask is the
// pixels other than the mask colour; the emboss is a one-pixel relief, the
// pixels in the highlight colour shifted by one pixel down and right, then
// in the shadow colour in place. Dithering maps palette colours, which 24-bit
// strips do not have: it changes nothing.

#include <Pavex/PavexColors.h>
#include <Pavex/PavexExceptions.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace Pavex {

PAVEX_DECLARE_EXCEPTION(EAlphaOperationError, EPavexException);

struct PAVEX_EXPORT TPixelBuffer {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::uint8_t BitsPerPixel = 24; // 24: blue, green, red bytes; 8: one byte
    std::vector<std::uint8_t> Data;

    static TPixelBuffer Make24(std::int32_t width, std::int32_t height, Color fill = clBlack);
    static TPixelBuffer Make8(std::int32_t width, std::int32_t height, std::uint8_t value = 0);
    bool Empty() const noexcept { return Width <= 0 || Height <= 0; }
    // 24-bit buffers: the pixel as a plain colour (0x00BBGGRR).
    Color Pixel(std::int32_t x, std::int32_t y) const;
    void SetPixel(std::int32_t x, std::int32_t y, Color color);
    // 8-bit buffers.
    std::uint8_t Value(std::int32_t x, std::int32_t y) const { return Data[static_cast<std::size_t>(y * Width + x)]; }
    // The part of a 24-bit buffer at (x, 0), `width` wide.
    TPixelBuffer Cell(std::int32_t x, std::int32_t width) const;
    friend bool operator==(const TPixelBuffer&, const TPixelBuffer&) = default;
};

PAVEX_EXPORT void RemoveBlendColor(TPixelBuffer& bitmap, Color color, const TPixelBuffer& alpha);
PAVEX_EXPORT void BlendColor(TPixelBuffer& bitmap, Color color, const TPixelBuffer& alpha);
PAVEX_EXPORT void BlendBitmaps(const TPixelBuffer& source, TPixelBuffer& destination, const TPixelBuffer& alpha);

enum class TLightBarImageListEffect : std::uint8_t { ieNone, ieDither, ieEmboss, ieAlphaBlend };

// One image of the list: its pixels and its mask (255 shown, 0 transparent).
struct PAVEX_EXPORT TLightBarImage {
    TPixelBuffer Image;
    std::vector<std::uint8_t> Mask;
};

class PAVEX_EXPORT TLightBarImageList {
public:
    TLightBarImageList(std::int32_t width = 16, std::int32_t height = 16);

    std::int32_t Width() const noexcept { return m_Width; }
    std::int32_t Height() const noexcept { return m_Height; }
    void SetSize(std::int32_t width, std::int32_t height);

    const TPixelBuffer& Bitmaps() const noexcept { return m_Bitmaps; }
    void SetBitmaps(const TPixelBuffer& strip);
    const TPixelBuffer& AlphaChannel() const noexcept { return m_AlphaChannel; }
    void SetAlphaChannel(const TPixelBuffer& alpha);
    Color AlphaBlendColor() const noexcept { return m_AlphaBlendColor; }
    void SetAlphaBlendColor(Color color);
    TLightBarImageListEffect ImageEffect() const noexcept { return m_ImageEffect; }
    void SetImageEffect(TLightBarImageListEffect effect);
    Color MaskColor() const noexcept { return m_MaskColor; }
    void SetMaskColor(Color color);

    // While loading nothing is rebuilt; Loaded rebuilds.
    void BeginLoading() noexcept { m_Loading = true; }
    void Loaded();
    // A change of the list from outside: the cache goes and the images are
    // made again (not during a rebuild or while loading).
    void Changed();
    // Makes the images again (after a system colour change).
    void Rebuild();

    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(m_Images.size()); }
    const TLightBarImage& Image(std::int32_t index) const { return m_Images.at(static_cast<std::size_t>(index)); }
    // The strip with the mask colour's blend removed (valid after an
    // alpha-blend rebuild), and how often it was computed.
    const TPixelBuffer& CachedStrip() const noexcept { return m_Cache; }
    int RemovalCount() const noexcept { return m_Removals; }
    int RebuildCount() const noexcept { return m_Rebuilds; }

    // After every rebuild, once.
    std::function<void(TLightBarImageList&)> OnChange;

private:
    void AddStrip(const TPixelBuffer& strip, const std::vector<std::uint8_t>& mask);

    std::int32_t m_Width;
    std::int32_t m_Height;
    TPixelBuffer m_Bitmaps;
    TPixelBuffer m_AlphaChannel = TPixelBuffer::Make8(0, 0);
    Color m_AlphaBlendColor = clBtnFace;
    TLightBarImageListEffect m_ImageEffect = TLightBarImageListEffect::ieNone;
    Color m_MaskColor = clNone;
    TPixelBuffer m_Cache;
    bool m_CacheValid = false;
    bool m_Loading = false;
    bool m_Rebuilding = false;
    int m_Removals = 0;
    int m_Rebuilds = 0;
    std::vector<TLightBarImage> m_Images;
};

} // namespace Pavex
