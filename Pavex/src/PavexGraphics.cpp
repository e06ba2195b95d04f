/*
 * Keeps a table of named bitmaps shared by the whole program, and builds bitmaps and image lists
 * by copying pixels. The built-in glyphs are drawn as text rows, closed up, and turned into pixels
 * through a legend of characters and colours, once in a richer and once in a plainer palette. The
 * table comes to life on its first use; later registering and finding go through one lock.
 */
#include <Pavex/PavexGraphics.h>

#include <map>
#include <mutex>

namespace Pavex {

namespace {

const char* const FONT_STYLE_NAMES[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

// The library's own pictures: two cells side by side, fuchsia transparent.
// Group glyphs: collapsed (plus) and expanded (minus) boxes.
const std::vector<std::string> GROUP_GLYPH_ROWS = {
    ".........  .........",
    ".#######.  .#######.",
    ".#wwwwb#.  .#wwwwb#.",
    ".#wwxwb#.  .#wwwwb#.",
    ".#wwxwb#.  .#wwwwb#.",
    ".#xxxxx#.  .#xxxxx#.",
    ".#bwxwb#.  .#bwwwb#.",
    ".#bbxbb#.  .#bbbbb#.",
    ".#######.  .#######.",
};
// Check marks: an empty box and a checked one.
const std::vector<std::string> CHECK_GLYPH_ROWS = {
    "#############  #############",
    "#wwwwwwwwwwb#  #wwwwwwwwwwb#",
    "#wwwwwwwwwwb#  #wwwwwwwwxwb#",
    "#wwwwwwwwwwb#  #wwwwwwwxxwb#",
    "#wwwwwwwwwwb#  #wwwwwwxxxwb#",
    "#wwwwwwwwwwb#  #wxwwwxxxwwb#",
    "#wwwwwwwwwwb#  #wxxwxxxwwwb#",
    "#wwwwwwwwwwb#  #wxxxxxwwwwb#",
    "#wwwwwwwwwwb#  #wwxxxwwwwwb#",
    "#wwwwwwwwwwb#  #wwwxwwwwwwb#",
    "#wwwwwwwwwwb#  #wwwwwwwwwwb#",
    "#bbbbbbbbbbb#  #bbbbbbbbbbb#",
    "#############  #############",
};

// The rows above with their gap column removed (each cell is half the width).
std::vector<std::string> Joined(const std::vector<std::string>& rows)
{
    std::vector<std::string> joined;
    for (const std::string& row : rows) {
        // A row must hold two adjacent blanks, and the first such pair is cut out: 9 + 2 + 9
        // columns become 18, so a cell is exactly half of the width.
        const std::size_t gap = row.find("  ");
        joined.push_back(row.substr(0, gap) + row.substr(gap + 2));
    }
    return joined;
}

struct Resources {
    std::mutex lock;
    std::map<std::string, TBitmap> images;

    Resources()
    {
        const std::vector<std::pair<char, Color>> high = {
            {'.', clFuchsia}, {'#', 0x9C7A5A}, {'w', clWhite}, {'b', 0xE7DDD6}, {'x', 0x3F3F3F}};
        const std::vector<std::pair<char, Color>> low = {
            {'.', clFuchsia}, {'#', clGray}, {'w', clWhite}, {'b', clWhite}, {'x', clBlack}};
        images["GROUPGLYPH"] = TBitmap::FromRows(Joined(GROUP_GLYPH_ROWS), high);
        images["GROUPGLYPHLO"] = TBitmap::FromRows(Joined(GROUP_GLYPH_ROWS), low);
        images["CHECKGLYPH"] = TBitmap::FromRows(Joined(CHECK_GLYPH_ROWS), high);
        images["CHECKGLYPHLO"] = TBitmap::FromRows(Joined(CHECK_GLYPH_ROWS), low);
    }
};

Resources& TheResources()
{
    // Built on the first call, whichever thread makes it, so code that registers pictures during
    // static initialisation finds the table ready. The constructor fills the map without the lock
    // because no other thread can reach the object yet.
    static Resources resources;
    return resources;
}

} // namespace

const TEnumInfo FONT_STYLE_INFO{"TFontStyle", FONT_STYLE_NAMES, 4};

TBitmap TBitmap::FromRows(const std::vector<std::string>& rows, const std::vector<std::pair<char, Color>>& legend)
{
    // The first row sets the width. Pixels past the end of a shorter row, and characters the
    // legend lacks, keep what the bitmap was created with; if a character is listed twice, the
    // later colour wins.
    const std::int32_t height = static_cast<std::int32_t>(rows.size());
    const std::int32_t width = height > 0 ? static_cast<std::int32_t>(rows[0].size()) : 0;
    TBitmap bitmap(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width && x < static_cast<std::int32_t>(rows[static_cast<std::size_t>(y)].size());
             ++x) {
            const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            for (const auto& [key, color] : legend)
                if (key == c)
                    bitmap.SetPixel(x, y, color);
        }
    return bitmap;
}

void TImageList::Add(const TBitmap& image)
{
    m_Images.push_back(image);
}

void TImageList::AddMasked(const TBitmap& strip, Color transparent)
{
    if (m_Height <= 0)
        m_Height = strip.Height;
    if (m_Width <= 0)
        m_Width = strip.Height;
    // Columns that do not fill a whole cell are dropped: a strip 40 wide with cells of 16 gives
    // images from columns 0 and 16 and leaves the last 8.
    for (std::int32_t left = 0; left + m_Width <= strip.Width; left += m_Width) {
        TBitmap image(m_Width, m_Height, transparent);
        for (std::int32_t y = 0; y < m_Height && y < strip.Height; ++y)
            for (std::int32_t x = 0; x < m_Width; ++x)
                image.SetPixel(x, y, strip.Pixel(left + x, y));
        image.TransparentColor = transparent;
        m_Images.push_back(std::move(image));
    }
}

void RegisterImageResource(const std::string& name, const TBitmap& bitmap)
{
    Resources& resources = TheResources();
    std::lock_guard<std::mutex> guard(resources.lock);
    // An existing name is overwritten, the built-in glyphs included.
    resources.images[name] = bitmap;
}

bool FindImageResource(const std::string& name, TBitmap& bitmap)
{
    Resources& resources = TheResources();
    std::lock_guard<std::mutex> guard(resources.lock);
    const auto found = resources.images.find(name);
    if (found == resources.images.end())
        return false;
    // Copied while the lock is held, as another thread may replace the entry right after; on a
    // miss the caller's bitmap stays as it was.
    bitmap = found->second;
    return true;
}

} // namespace Pavex
