#include <Pavex/PavexColorTools.h>
#include <Pavex/PavexEntry.h>
#include <Pavex/PavexMiscStrings.h>
#include <Pavex/PavexStrings.h>
#include <Pavex/PavexTextFitting.h>

#include <VorskBase/VorskString.h>

#include <algorithm>

namespace Pavex {

void SetFromText(const std::string& text, const TEnumInfo& elements, std::uint32_t& set)
{
    if (text.size() <= 1)
        return;
    const std::string inner = text.substr(1, text.size() - 2);
    for (std::int32_t index = 1;; ++index) {
        const std::string piece = GetToken(index, inner, ",");
        if (piece.empty())
            return;
        const std::int32_t ordinal = elements.ValueOf(piece);
        if (ordinal >= 0 && ordinal <= 31)
            set |= 1u << ordinal;
    }
}

void SplitText(const std::string& text, char separator, TStrings* strings)
{
    PAVEX_PRE(strings != nullptr, "Assigned(AStrings)");
    const std::int32_t separators = static_cast<std::int32_t>(std::count(text.begin(), text.end(), separator));
    strings->SetCapacity(strings->Count() + separators + 1);
    TPavexEntry entry;
    InitEntry(entry, text.c_str(), separator);
    for (std::int32_t i = 0; i <= separators; ++i) {
        std::string piece;
        NextFieldText(entry, piece);
        strings->Add(piece);
    }
}

Color ParseColor(const std::string& text)
{
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        TStringList pieces;
        SplitText(text.substr(1, text.size() - 2), ',', &pieces);
        std::int64_t red = 0;
        std::int64_t green = 0;
        std::int64_t blue = 0;
        for (std::int32_t i = 0; i < pieces.Count(); ++i) {
            std::string piece = pieces[i];
            Vorsk::StripBlanks(piece);
            const Color color = ColorToRGB(StringToColor(piece));
            red += GetRValue(color);
            green += GetGValue(color);
            blue += GetBValue(color);
        }
        const std::int64_t count = pieces.Count();
        return RGB(static_cast<std::uint8_t>(red / count), static_cast<std::uint8_t>(green / count),
                   static_cast<std::uint8_t>(blue / count));
    }
    return StringToColor(text);
}

void ColorToRGBBytes(Color color, std::uint8_t bytes[3])
{
    bytes[0] = GetBValue(color);
    bytes[1] = GetGValue(color);
    bytes[2] = GetRValue(color);
}

Color Blend(Color color1, Color color2, std::int32_t color1Percent)
{
    PAVEX_CHECK(color1Percent >= 0 && color1Percent <= 100, "(AColor1Pct >= 0) and (AColor1Pct <= 100)");
    const std::int32_t percent = std::clamp(color1Percent, 0, 100);
    const Color a = ColorToRGB(color1);
    const Color b = ColorToRGB(color2);
    auto mix = [percent](int x, int y) {
        return static_cast<std::uint8_t>(x * percent / 100 + y * (100 - percent) / 100);
    };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

} // namespace Pavex
