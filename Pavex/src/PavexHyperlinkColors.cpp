#include <Pavex/PavexHyperlinkColors.h>
#include <Pavex/PavexMiscStrings.h>
#include <Pavex/PavexRegistry.h>

#include <atomic>

namespace Pavex {

namespace {

constexpr Color NOT_READ = 0x1FFFFFFF;
constexpr Color LINK_BLUE = 0xFF0000;

std::atomic<Color> s_Colors[3] = {NOT_READ, NOT_READ, NOT_READ};
const char* const VALUE_NAMES[3] = {"Anchor Color", "Anchor Color Visited", "Anchor Color Hover"};

Color ReadSetting(const char* valueName)
{
    try {
        TPavexRegistry registry(HKEY_CURRENT_USER, KEY_QUERY_VALUE);
        if (!registry.TryOpenKey("Software\\Microsoft\\Internet Explorer\\Settings"))
            return LINK_BLUE;
        std::string text;
        if (!registry.ReadString(valueName, text, false))
            return LINK_BLUE;
        return ParseLinkColorSetting(text);
    } catch (const EPavexRegistryException&) {
        return LINK_BLUE;
    }
}

Color Cached(int which)
{
    Color color = s_Colors[which].load();
    if (color == NOT_READ) {
        color = ReadSetting(VALUE_NAMES[which]);
        s_Colors[which].store(color);
    }
    return color;
}

} // namespace

Color ParseLinkColorSetting(const std::string& text)
{
    const std::size_t first = text.find(',');
    if (first == std::string::npos)
        return LINK_BLUE;
    const std::size_t second = text.find(',', first + 1);
    if (second == std::string::npos)
        return LINK_BLUE;
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
    if (!TryStrToInt(text.substr(0, first), red) || !TryStrToInt(text.substr(first + 1, second - first - 1), green) ||
        !TryStrToInt(text.substr(second + 1), blue))
        return LINK_BLUE;
    return static_cast<Color>(static_cast<std::uint32_t>(blue) * 65536u + static_cast<std::uint32_t>(green) * 256u +
                              static_cast<std::uint32_t>(red));
}

Color GetIEHyperlinkColor()
{
    return Cached(0);
}

Color GetIEHyperlinkVisitedColor()
{
    return Cached(1);
}

Color GetIEHyperlinkHoverColor()
{
    return Cached(2);
}

void ResetHyperlinkColors()
{
    for (auto& color : s_Colors)
        color.store(NOT_READ);
}

Color ResolveLinkColor(std::uint32_t index)
{
    return Cached(static_cast<int>(index - 0x82)) & 0xFFFFFF;
}

} // namespace Pavex
