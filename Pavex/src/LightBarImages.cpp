#include <Pavex/LightBarImages.h>

#include <algorithm>

namespace Pavex {

PAVEX_DEFINE_EXCEPTION(EAlphaOperationError)

namespace LightBarImagesDetail {

void Refuse(const char* text)
{
    throw EAlphaOperationError(text);
}

void CheckPair(const TPixelBuffer& bitmap, const TPixelBuffer& alpha)
{
    if (bitmap.BitsPerPixel != 24 || bitmap.Data.size() != static_cast<std::size_t>(bitmap.Width) * bitmap.Height * 3)
        Refuse("Bitmap not in 24 bit format");
    if (alpha.BitsPerPixel != 8 || alpha.Data.size() != static_cast<std::size_t>(alpha.Width) * alpha.Height)
        Refuse("Alpha not in 8 bit format");
    if (bitmap.Width != alpha.Width)
        Refuse("Bitmap and Alpha width differs");
    if (bitmap.Height != alpha.Height)
        Refuse("Bitmap and Alpha height differs");
}

std::uint8_t Channel(Color color, int channel)
{
    // Channels in blue, green, red order.
    const Color rgb = color == clNone ? 0 : ColorToRGB(color);
    switch (channel) {
    case 0:
        return GetBValue(rgb);
    case 1:
        return GetGValue(rgb);
    default:
        return GetRValue(rgb);
    }
}

} // namespace LightBarImagesDetail

TPixelBuffer TPixelBuffer::Make24(std::int32_t width, std::int32_t height, Color fill)
{
    TPixelBuffer buffer;
    buffer.Width = std::max(0, width);
    buffer.Height = std::max(0, height);
    buffer.BitsPerPixel = 24;
    buffer.Data.resize(static_cast<std::size_t>(buffer.Width) * buffer.Height * 3);
    for (std::int32_t y = 0; y < buffer.Height; ++y)
        for (std::int32_t x = 0; x < buffer.Width; ++x)
            buffer.SetPixel(x, y, fill);
    return buffer;
}

TPixelBuffer TPixelBuffer::Make8(std::int32_t width, std::int32_t height, std::uint8_t value)
{
    TPixelBuffer buffer;
    buffer.Width = std::max(0, width);
    buffer.Height = std::max(0, height);
    buffer.BitsPerPixel = 8;
    buffer.Data.assign(static_cast<std::size_t>(buffer.Width) * buffer.Height, value);
    return buffer;
}

Color TPixelBuffer::Pixel(std::int32_t x, std::int32_t y) const
{
    const std::size_t at = (static_cast<std::size_t>(y) * Width + x) * 3;
    return RGB(Data[at + 2], Data[at + 1], Data[at]);
}

void TPixelBuffer::SetPixel(std::int32_t x, std::int32_t y, Color color)
{
    const std::size_t at = (static_cast<std::size_t>(y) * Width + x) * 3;
    Data[at] = GetBValue(color);
    Data[at + 1] = GetGValue(color);
    Data[at + 2] = GetRValue(color);
}

TPixelBuffer TPixelBuffer::Cell(std::int32_t x, std::int32_t width) const
{
    TPixelBuffer cell = Make24(width, Height);
    for (std::int32_t y = 0; y < Height; ++y)
        for (std::int32_t i = 0; i < width && x + i < Width; ++i)
            cell.SetPixel(i, y, Pixel(x + i, y));
    return cell;
}

void RemoveBlendColor(TPixelBuffer& bitmap, Color color, const TPixelBuffer& alpha)
{
    LightBarImagesDetail::CheckPair(bitmap, alpha);
    for (std::size_t p = 0; p < alpha.Data.size(); ++p) {
        const int a = alpha.Data[p];
        for (int c = 0; c < 3; ++c) {
            std::uint8_t& channel = bitmap.Data[p * 3 + c];
            if (a == 0)
                channel = 0;
            else if (a != 255)
                channel = static_cast<std::uint8_t>(
                    std::clamp((channel * 256 - LightBarImagesDetail::Channel(color, c) * (255 - a)) / a, 0, 255));
        }
    }
}

void BlendColor(TPixelBuffer& bitmap, Color color, const TPixelBuffer& alpha)
{
    LightBarImagesDetail::CheckPair(bitmap, alpha);
    for (std::size_t p = 0; p < alpha.Data.size(); ++p) {
        const int a = alpha.Data[p];
        for (int c = 0; c < 3; ++c) {
            std::uint8_t& channel = bitmap.Data[p * 3 + c];
            const int k = LightBarImagesDetail::Channel(color, c);
            if (a == 0)
                channel = static_cast<std::uint8_t>(k);
            else if (a != 255)
                channel = static_cast<std::uint8_t>((channel * a + k * (255 - a)) / 256);
        }
    }
}

void BlendBitmaps(const TPixelBuffer& source, TPixelBuffer& destination, const TPixelBuffer& alpha)
{
    using LightBarImagesDetail::Refuse;
    LightBarImagesDetail::CheckPair(source, alpha);
    if (destination.BitsPerPixel != 24 ||
        destination.Data.size() != static_cast<std::size_t>(destination.Width) * destination.Height * 3)
        Refuse("Bitmap not in 24 bit format");
    if (source.Width != alpha.Width || source.Height != alpha.Height)
        Refuse("Bitmap and Alpha size differs");
    if (destination.Width != alpha.Width || destination.Height != alpha.Height)
        Refuse("Bitmap2 and Alpha size differs");
    if (source.Width != destination.Width || source.Height != destination.Height)
        Refuse("Bitmap and Bitmap2 size differs");
    for (std::size_t p = 0; p < alpha.Data.size(); ++p) {
        const int a = alpha.Data[p];
        for (int c = 0; c < 3; ++c) {
            const int s = source.Data[p * 3 + c];
            std::uint8_t& d = destination.Data[p * 3 + c];
            if (a == 255)
                d = static_cast<std::uint8_t>(s);
            else if (a != 0)
                d = static_cast<std::uint8_t>((s * a + d * (255 - a)) / 256);
        }
    }
}

// ---- the image list ------------------------------------------------------------------

TLightBarImageList::TLightBarImageList(std::int32_t width, std::int32_t height) : m_Width(width), m_Height(height) {}

void TLightBarImageList::SetSize(std::int32_t width, std::int32_t height)
{
    if (m_Width == width && m_Height == height)
        return;
    m_Width = width;
    m_Height = height;
    m_CacheValid = false;
    Rebuild();
}

void TLightBarImageList::SetBitmaps(const TPixelBuffer& strip)
{
    if (m_Bitmaps == strip)
        return;
    m_Bitmaps = strip;
    m_CacheValid = false;
    Rebuild();
}

void TLightBarImageList::SetAlphaChannel(const TPixelBuffer& alpha)
{
    if (m_AlphaChannel == alpha)
        return;
    m_AlphaChannel = alpha;
    m_CacheValid = false;
    Rebuild();
}

void TLightBarImageList::SetAlphaBlendColor(Color color)
{
    if (m_AlphaBlendColor == color)
        return;
    m_AlphaBlendColor = color;
    Rebuild();
}

void TLightBarImageList::SetImageEffect(TLightBarImageListEffect effect)
{
    if (m_ImageEffect == effect)
        return;
    m_ImageEffect = effect;
    Rebuild();
}

void TLightBarImageList::SetMaskColor(Color color)
{
    if (m_MaskColor == color)
        return;
    m_MaskColor = color;
    m_CacheValid = false;
    Rebuild();
}

void TLightBarImageList::Loaded()
{
    m_Loading = false;
    Rebuild();
}

void TLightBarImageList::Changed()
{
    if (m_Rebuilding || m_Loading)
        return;
    m_CacheValid = false;
    Rebuild();
}

void TLightBarImageList::AddStrip(const TPixelBuffer& strip, const std::vector<std::uint8_t>& mask)
{
    if (m_Width <= 0)
        return;
    for (std::int32_t x = 0; x + m_Width <= strip.Width; x += m_Width) {
        TLightBarImage image;
        image.Image = strip.Cell(x, m_Width);
        image.Mask.resize(static_cast<std::size_t>(m_Width) * m_Height, 255);
        for (std::int32_t y = 0; y < m_Height; ++y)
            for (std::int32_t i = 0; i < m_Width; ++i)
                image.Mask[static_cast<std::size_t>(y * m_Width + i)] =
                    mask[static_cast<std::size_t>(y * strip.Width + x + i)];
        m_Images.push_back(std::move(image));
    }
}

void TLightBarImageList::Rebuild()
{
    if (m_Loading || (m_Images.empty() && m_Bitmaps.Empty()))
        return;
    m_Rebuilding = true;
    m_Images.clear();
    const TPixelBuffer& strip = m_Bitmaps;
    if (!strip.Empty() && strip.Height == m_Height && strip.BitsPerPixel == 24) {
        const std::size_t pixels = static_cast<std::size_t>(strip.Width) * strip.Height;
        // The strip's own mask: every pixel but those of the mask colour.
        std::vector<std::uint8_t> mask(pixels, 255);
        if (m_MaskColor != clNone) {
            const Color transparent = ColorToRGB(m_MaskColor);
            for (std::int32_t y = 0; y < strip.Height; ++y)
                for (std::int32_t x = 0; x < strip.Width; ++x)
                    if (strip.Pixel(x, y) == transparent)
                        mask[static_cast<std::size_t>(y * strip.Width + x)] = 0;
        }
        switch (m_ImageEffect) {
        case TLightBarImageListEffect::ieNone:
        case TLightBarImageListEffect::ieDither:
            AddStrip(strip, mask);
            break;
        case TLightBarImageListEffect::ieEmboss: {
            TPixelBuffer relief = TPixelBuffer::Make24(strip.Width, strip.Height);
            std::vector<std::uint8_t> reliefMask(pixels, 0);
            const Color highlight = ColorToRGB(clBtnHighlight);
            const Color shadow = ColorToRGB(clBtnShadow);
            for (std::int32_t y = 0; y < strip.Height; ++y)
                for (std::int32_t x = 0; x < strip.Width; ++x) {
                    const std::int32_t cell = m_Width > 0 ? x % m_Width : 0;
                    if (mask[static_cast<std::size_t>(y * strip.Width + x)] != 0 && cell + 1 < m_Width &&
                        y + 1 < m_Height && y + 1 < m_Width) {
                        relief.SetPixel(x + 1, y + 1, highlight);
                        reliefMask[static_cast<std::size_t>((y + 1) * strip.Width + x + 1)] = 255;
                    }
                }
            for (std::size_t p = 0; p < pixels; ++p)
                if (mask[p] != 0) {
                    relief.SetPixel(static_cast<std::int32_t>(p % strip.Width), static_cast<std::int32_t>(p / strip.Width),
                                    shadow);
                    reliefMask[p] = 255;
                }
            AddStrip(relief, reliefMask);
            break;
        }
        case TLightBarImageListEffect::ieAlphaBlend:
            if (m_AlphaChannel.Empty()) {
                AddStrip(strip, std::vector<std::uint8_t>(pixels, 255));
                break;
            }
            if (!m_CacheValid) {
                m_Cache = strip;
                RemoveBlendColor(m_Cache, m_MaskColor, m_AlphaChannel);
                ++m_Removals;
                m_CacheValid = true;
            }
            {
                TPixelBuffer blended = m_Cache;
                if (m_AlphaBlendColor != clNone)
                    BlendColor(blended, m_AlphaBlendColor, m_AlphaChannel);
                std::vector<std::uint8_t> alphaMask(pixels, 0);
                for (std::size_t p = 0; p < pixels; ++p)
                    alphaMask[p] = m_AlphaChannel.Data[p] != 0 ? 255 : 0;
                AddStrip(blended, alphaMask);
            }
            break;
        }
    }
    m_Rebuilding = false;
    ++m_Rebuilds;
    if (OnChange)
        OnChange(*this);
}

} // namespace Pavex
