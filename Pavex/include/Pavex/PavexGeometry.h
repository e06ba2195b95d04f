#pragma once
// Points, sizes and rectangles in pixels (right and bottom edges excluded).

#include <cstdint>

namespace Pavex {

struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    std::int32_t Width() const noexcept { return Right - Left; }
    std::int32_t Height() const noexcept { return Bottom - Top; }
    bool IsEmpty() const noexcept { return Right <= Left || Bottom <= Top; }
    bool Contains(std::int32_t x, std::int32_t y) const noexcept { return x >= Left && x < Right && y >= Top && y < Bottom; }
    TRect Offset(std::int32_t dx, std::int32_t dy) const noexcept { return TRect{Left + dx, Top + dy, Right + dx, Bottom + dy}; }
    TRect Inflate(std::int32_t dx, std::int32_t dy) const noexcept { return TRect{Left - dx, Top - dy, Right + dx, Bottom + dy}; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Bounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
{
    return TRect{left, top, left + width, top + height};
}

inline std::int32_t RectWidth(const TRect& rect)
{
    return rect.Right - rect.Left;
}

inline std::int32_t RectHeight(const TRect& rect)
{
    return rect.Bottom - rect.Top;
}

// The overlap of two rectangles; false (and an empty rectangle) when none.
inline bool IntersectRect(TRect& result, const TRect& a, const TRect& b)
{
    result.Left = a.Left > b.Left ? a.Left : b.Left;
    result.Top = a.Top > b.Top ? a.Top : b.Top;
    result.Right = a.Right < b.Right ? a.Right : b.Right;
    result.Bottom = a.Bottom < b.Bottom ? a.Bottom : b.Bottom;
    if (result.IsEmpty()) {
        result = TRect();
        return false;
    }
    return true;
}

} // namespace Pavex
