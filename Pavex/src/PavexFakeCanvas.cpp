/*
 * Stands in for a real drawing surface by logging drawing calls as text in Calls and, when created
 * with a size, plotting shapes and bitmaps into m_Pixels. Callers pass logical coordinates; the
 * methods subtract the window origin, then log and plot in device coordinates. Text is measured
 * with a fixed cell per character and is logged but not plotted. The current font, brush, pen,
 * clip and origin are shared state that each call reads at the moment it runs.
 */
#include <Pavex/PavexFakeCanvas.h>
#include <Pavex/PavexFormat.h>

#include <algorithm>
#include <cstdlib>

namespace Pavex {

TFakeCanvas::TFakeCanvas(std::int32_t charWidth, std::int32_t lineHeight, std::int32_t width, std::int32_t height,
                         Color background)
    : m_CharWidth(charWidth), m_LineHeight(lineHeight)
{
    // Without a positive size there is no bitmap, and the canvas only logs and measures.
    if (width > 0 && height > 0)
        m_Pixels = TBitmap(width, height, ColorToRGB(background));
}

TFakeCanvas::~TFakeCanvas() = default;

std::int32_t TFakeCanvas::CharWidth() const
{
    // A font listed in FontMetrics overrides the default cell; the pair holds the width first,
    // then the line height.
    const auto found = FontMetrics.find(Font().Name);
    return found != FontMetrics.end() ? found->second.first : m_CharWidth;
}

std::int32_t TFakeCanvas::LineHeight() const
{
    const auto found = FontMetrics.find(Font().Name);
    return found != FontMetrics.end() ? found->second.second : m_LineHeight;
}

std::int32_t TFakeCanvas::CharacterCount(std::string_view text)
{
    std::int32_t count = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only the others count: an "é" of
    // two bytes adds 1.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

void TFakeCanvas::Check(std::string_view text) const
{
    // The text methods call this before they log anything, so a text containing FailOnText throws
    // and leaves no entry. An empty FailOnText turns the check off, as it would otherwise match
    // every text.
    if (!FailOnText.empty() && text.find(FailOnText) != std::string_view::npos)
        throw EPavexInvalidOperation("Invalid floating point operation");
}

std::string TFakeCanvas::Hex(Color color) const
{
    return Format("$%.6X", static_cast<unsigned>(ColorToRGB(color) & 0xFFFFFF));
}

std::string TFakeCanvas::RectText(const TRect& rect) const
{
    return Format("%d,%d,%d,%d", rect.Left, rect.Top, rect.Right, rect.Bottom);
}

TRect TFakeCanvas::ToDevice(const TRect& rect) const
{
    // With the origin at X = 10, a logical left edge of 15 becomes 5.
    return rect.Offset(-m_WindowOrigin.X, -m_WindowOrigin.Y);
}

void TFakeCanvas::Plot(std::int32_t x, std::int32_t y, Color color)
{
    // Takes device coordinates and drops points off the bitmap, so callers may loop over
    // rectangles that stick out of it.
    if (!HasPixels() || x < 0 || y < 0 || x >= m_Pixels.Width || y >= m_Pixels.Height)
        return;
    // The clip is kept in logical coordinates and converted here, so it follows a later change of
    // the window origin. It limits pixels, not the log.
    if (m_Clip && !ToDevice(*m_Clip).Contains(x, y))
        return;
    m_Pixels.SetPixel(x, y, ColorToRGB(color) & 0xFFFFFF);
}

TSize TFakeCanvas::TextExtent(std::string_view text)
{
    Check(text);
    return TSize{CharacterCount(text) * CharWidth(), LineHeight()};
}

// Returns how many bytes of the text fit and sets width to the space they take. With 6-pixel cells
// and a maximum of 20, "héllo" fits three characters: width 18, result 4 bytes.
std::int32_t TFakeCanvas::TextFitCount(std::string_view text, std::int32_t maxWidth, std::int32_t& width)
{
    Check(text);
    width = 0;
    const std::int32_t charWidth = CharWidth();
    std::int32_t bytes = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // Advancing over continuation bytes keeps the cut between characters, never inside one.
        std::size_t next = i + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        if (width + charWidth > maxWidth)
            break;
        width += charWidth;
        bytes = static_cast<std::int32_t>(next);
        i = next;
    }
    return bytes;
}

void TFakeCanvas::TextOut(std::int32_t x, std::int32_t y, std::string_view text)
{
    Check(text);
    // The length goes in with %.*s because a string_view need not end in a null.
    Calls.push_back(Format("TextOut %d,%d %s '%.*s'", x - m_WindowOrigin.X, y - m_WindowOrigin.Y,
                           Hex(Font().FontColor).c_str(), static_cast<int>(text.size()), text.data()));
}

// Greedy wrapping: a word joins the line while the result still fits. At 5 cells, "aa bb cc"
// becomes "aa bb" and "cc". Runs of spaces collapse to one, since an empty word is not flushed.
std::vector<std::string> TFakeCanvas::WrapLines(std::string_view text, std::int32_t width) const
{
    const std::int32_t charWidth = CharWidth();
    std::vector<std::string> lines;
    std::string line;
    std::string word;
    auto lineWidth = [&](const std::string& s) { return CharacterCount(s) * charWidth; };
    auto flushWord = [&] {
        if (word.empty())
            return;
        const std::string candidate = line.empty() ? word : line + " " + word;
        // A word wider than the limit is not broken; it gets a line of its own.
        if (!line.empty() && lineWidth(candidate) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        word.clear();
    };
    for (const char c : text) {
        if (c == '\n') {
            flushWord();
            lines.push_back(line);
            line.clear();
        } else if (c == ' ') {
            // Dropping the carriage return makes "\r\n" count as one break.
            flushWord();
        } else if (c != '\r') {
            word.push_back(c);
        }
    }
    flushWord();
    // Empty text still yields one empty line, so its height is one line; a trailing newline adds
    // none.
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

// Lays the text out first, then either measures or logs it. The height returned is the number of
// lines times the line height in both cases.
std::int32_t TFakeCanvas::DrawText(std::string_view text, TRect& rect, std::uint32_t flags)
{
    Check(text);
    std::vector<std::string> lines;
    const std::int32_t width = rect.Width();
    if ((flags & DT_WORDBREAK) != 0 && (flags & DT_SINGLELINE) == 0) {
        lines = WrapLines(text, width);
    } else {
        std::string line(text);
        if ((flags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) != 0 &&
            CharacterCount(line) * CharWidth() > width) {
            std::int32_t fit = 0;
            // Room for three dots is set aside first: with 6-pixel cells and width 40, 22 pixels
            // remain, so "abcdefgh" becomes "abc...". All three ellipsis flags cut at the end. A
            // rectangle narrower than the dots still gets them.
            const std::int32_t bytes = TextFitCount(line, std::max(0, width - 3 * CharWidth()), fit);
            line = line.substr(0, static_cast<std::size_t>(bytes)) + "...";
        }
        lines.push_back(line);
    }
    std::int32_t textWidth = 0;
    for (const std::string& line : lines)
        textWidth = std::max(textWidth, CharacterCount(line) * CharWidth());
    const std::int32_t textHeight = static_cast<std::int32_t>(lines.size()) * LineHeight();
    // Measuring keeps the top left corner, resizes the caller's rectangle and logs nothing.
    if ((flags & DT_CALCRECT) != 0) {
        rect.Right = rect.Left + textWidth;
        rect.Bottom = rect.Top + textHeight;
        return textHeight;
    }
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined += '|';
        // Wrapped lines are joined with '|' so that one call stays one log entry.
        joined += lines[i];
    }
    Calls.push_back(Format("DrawText %s $%X %s '%s'", RectText(ToDevice(rect)).c_str(), static_cast<unsigned>(flags),
                           Hex(Font().FontColor).c_str(), joined.c_str()));
    return textHeight;
}

void TFakeCanvas::FillRect(const TRect& rect)
{
    // A clear brush paints nothing, so the call is not logged either.
    if (Brush().Style == TBrushStyle::bsClear)
        return;
    const TRect device = ToDevice(rect);
    Calls.push_back("FillRect " + RectText(device) + " " + Hex(Brush().BrushColor));
    for (std::int32_t y = device.Top; y < device.Bottom; ++y)
        for (std::int32_t x = device.Left; x < device.Right; ++x)
            Plot(x, y, Brush().BrushColor);
}

void TFakeCanvas::FrameRect(const TRect& rect)
{
    const TRect device = ToDevice(rect);
    Calls.push_back("FrameRect " + RectText(device) + " " + Hex(Brush().BrushColor));
    for (std::int32_t x = device.Left; x < device.Right; ++x) {
        Plot(x, device.Top, Brush().BrushColor);
        // Right and Bottom lie outside the rectangle, hence the - 1 for the last row and column.
        Plot(x, device.Bottom - 1, Brush().BrushColor);
    }
    for (std::int32_t y = device.Top; y < device.Bottom; ++y) {
        Plot(device.Left, y, Brush().BrushColor);
        Plot(device.Right - 1, y, Brush().BrushColor);
    }
}

void TFakeCanvas::LineTo(std::int32_t x, std::int32_t y)
{
    const std::int32_t x0 = m_PenPos.X - m_WindowOrigin.X;
    const std::int32_t y0 = m_PenPos.Y - m_WindowOrigin.Y;
    const std::int32_t x1 = x - m_WindowOrigin.X;
    const std::int32_t y1 = y - m_WindowOrigin.Y;
    // The line is logged even with a clear pen; only the pixels depend on the pen style.
    Calls.push_back(Format("Line %d,%d-%d,%d %s", x0, y0, x1, y1, Hex(Pen().PenColor).c_str()));
    if (Pen().Style != TPenStyle::psClear) {
        // Bresenham, the end point left out as the platform does.
        std::int32_t dx = std::abs(x1 - x0);
        std::int32_t dy = -std::abs(y1 - y0);
        const std::int32_t sx = x0 < x1 ? 1 : -1;
        const std::int32_t sy = y0 < y1 ? 1 : -1;
        // The error term starts at dx + dy with dy negative, and both tests below may pass in one
        // step, giving a diagonal move. From 0,0 to 3,1 this plots 0,0, then 1,0, then 2,1.
        std::int32_t error = dx + dy;
        std::int32_t px = x0;
        std::int32_t py = y0;
        while (px != x1 || py != y1) {
            Plot(px, py, Pen().PenColor);
            const std::int32_t twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                px += sx;
            }
            if (twice <= dx) {
                error += dx;
                py += sy;
            }
        }
    }
    // The pen position is stored in logical coordinates and moves whatever the pen style, so the
    // next line starts here.
    m_PenPos = TPoint{x, y};
}

void TFakeCanvas::DrawFocusRect(const TRect& rect)
{
    Calls.push_back("FocusRect " + RectText(ToDevice(rect)));
}

void TFakeCanvas::InvertRect(const TRect& rect)
{
    const TRect device = ToDevice(rect);
    Calls.push_back("InvertRect " + RectText(device));
    if (!HasPixels())
        return;
    // The loops are cut to the bitmap because existing pixels are read here. Inverting the same
    // area twice restores it.
    for (std::int32_t y = std::max(device.Top, 0); y < std::min(device.Bottom, m_Pixels.Height); ++y)
        for (std::int32_t x = std::max(device.Left, 0); x < std::min(device.Right, m_Pixels.Width); ++x)
            m_Pixels.SetPixel(x, y, m_Pixels.Pixel(x, y) ^ 0xFFFFFF);
}

void TFakeCanvas::Draw(std::int32_t x, std::int32_t y, const TBitmap& bitmap)
{
    const std::int32_t dx = x - m_WindowOrigin.X;
    const std::int32_t dy = y - m_WindowOrigin.Y;
    Calls.push_back(Format("Draw %d,%d %dx%d", dx, dy, bitmap.Width, bitmap.Height));
    for (std::int32_t row = 0; row < bitmap.Height; ++row)
        for (std::int32_t column = 0; column < bitmap.Width; ++column) {
            const Color pixel = bitmap.Pixel(column, row);
            if (!bitmap.IsTransparent(pixel))
                Plot(dx + column, dy + row, pixel);
        }
}

void TFakeCanvas::StretchDraw(const TRect& rect, const TBitmap& bitmap)
{
    const TRect device = ToDevice(rect);
    Calls.push_back(Format("StretchDraw %s %dx%d", RectText(device).c_str(), bitmap.Width, bitmap.Height));
    if (bitmap.Empty() || device.IsEmpty())
        return;
    for (std::int32_t y = 0; y < device.Height(); ++y)
        for (std::int32_t x = 0; x < device.Width(); ++x) {
            // Picks the nearest source pixel by integer division: a bitmap 2 wide stretched to 5
            // uses columns 0, 0, 0, 1, 1.
            const Color pixel = bitmap.Pixel(x * bitmap.Width / device.Width(), y * bitmap.Height / device.Height());
            if (!bitmap.IsTransparent(pixel))
                Plot(device.Left + x, device.Top + y, pixel);
        }
}

std::unique_ptr<Canvas> TFakeCanvas::CreateBitmapCanvas(std::int32_t width, std::int32_t height)
{
    Calls.push_back(Format("CreateBitmap %dx%d", width, height));
    auto bitmap = std::make_unique<TFakeCanvas>(m_CharWidth, m_LineHeight, width, height);
    // The new canvas measures text like this one but keeps its own Calls, so what is drawn on it
    // does not appear in this log.
    bitmap->FontMetrics = FontMetrics;
    return bitmap;
}

void TFakeCanvas::CopyRect(const TRect& destination, Canvas& source, const TRect& sourceRect)
{
    const TRect device = ToDevice(destination);
    auto* fake = dynamic_cast<TFakeCanvas*>(&source);
    const bool fromSelf = fake == this;
    Calls.push_back(Format("CopyRect %s <- %s%s", RectText(device).c_str(), fromSelf ? "" : "bitmap ",
                           RectText(fake != nullptr ? fake->ToDevice(sourceRect) : sourceRect).c_str()));
    // A source of another canvas type is logged, but its pixels cannot be read, so nothing is
    // copied.
    if (fake == nullptr || !fake->HasPixels() || device.IsEmpty() || sourceRect.IsEmpty())
        return;
    // Copying within one canvas may overlap, as in scrolling; the snapshot keeps the loop from
    // reading pixels it has already overwritten.
    const TBitmap snapshot = fake->m_Pixels;
    const TRect from = fake->ToDevice(sourceRect);
    for (std::int32_t y = 0; y < device.Height(); ++y)
        for (std::int32_t x = 0; x < device.Width(); ++x) {
            const std::int32_t sx = from.Left + x * from.Width() / device.Width();
            const std::int32_t sy = from.Top + y * from.Height() / device.Height();
            // Source points outside the bitmap leave the destination pixel as it was.
            if (sx >= 0 && sy >= 0 && sx < snapshot.Width && sy < snapshot.Height)
                Plot(device.Left + x, device.Top + y, snapshot.Pixel(sx, sy));
        }
}

void TFakeCanvas::SetClipRect(const TRect* rect)
{
    // The rectangle is copied, so the caller's may go away; null removes the clip.
    if (rect != nullptr)
        m_Clip = *rect;
    else
        m_Clip.reset();
}

TSize TFakeCanvas::ThemedPartSize(TThemedPart)
{
    return ThemedSize;
}

void TFakeCanvas::DrawThemedPart(TThemedPart part, const TRect& rect)
{
    Calls.push_back(Format("Themed %d %s", static_cast<int>(part), RectText(ToDevice(rect)).c_str()));
}

} // namespace Pavex
