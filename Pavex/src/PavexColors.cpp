#include <Pavex/PavexClasses.h>
#include <Pavex/PavexColors.h>
#include <Pavex/PavexFormat.h>
#include <Pavex/PavexMiscStrings.h>

#include <atomic>
#include <iterator>

namespace Pavex {

// The link colours are read by the hyperlink unit; declared here to keep the
// resolution in one place.
Color ResolveLinkColor(std::uint32_t index);

namespace {

struct ColorName {
    Color color;
    const char* name;
};

const ColorName COLOR_NAMES[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
    {clHyperlink, "clHyperlink"},
    {clHyperlinkVisited, "clHyperlinkVisited"},
    {clHyperlinkHover, "clHyperlinkHover"},
};

const char* const ALIAS_NAMES[][2] = {{"clLtGray", "clSilver"}, {"clDkGray", "clGray"}};

std::atomic<TSystemColorPalette> s_Palette{nullptr};

} // namespace

Color DefaultSystemColor(std::uint32_t index)
{
    switch (index) {
    case 0: return 0xC8C8C8;
    case 1: return 0x000000;
    case 2: return 0x6A240A;
    case 3: return 0x808080;
    case 4: return 0xFFFFFF;
    case 5: return 0xFFFFFF;
    case 6: return 0x000000;
    case 7: return 0x000000;
    case 8: return 0x000000;
    case 9: return 0xFFFFFF;
    case 10: return 0xD4D0C8;
    case 11: return 0xD4D0C8;
    case 12: return 0x808080;
    case 13: return 0x6A240A;
    case 14: return 0xFFFFFF;
    case 15: return 0xC8D0D4;
    case 16: return 0x808080;
    case 17: return 0x808080;
    case 18: return 0x000000;
    case 19: return 0xC8D0D4;
    case 20: return 0xFFFFFF;
    case 21: return 0x404040;
    case 22: return 0xC8D0D4;
    case 23: return 0x000000;
    case 24: return 0xE1FFFF;
    case 26: return 0x800000;
    case 27: return 0xF0CAA6;
    case 28: return 0xC0C0C0;
    case 29: return 0x6A240A;
    case 30: return 0xC8D0D4;
    default: return 0x000000;
    }
}

TSystemColorPalette SetSystemColorPalette(TSystemColorPalette palette) noexcept
{
    return s_Palette.exchange(palette);
}

Color ColorToRGB(Color color)
{
    if (!IsSystemColor(color))
        return color;
    const std::uint32_t index = color & 0xFF;
    if (index >= 0x82 && index <= 0x84)
        return ResolveLinkColor(index);
    const TSystemColorPalette palette = s_Palette.load();
    return (palette != nullptr ? palette : &DefaultSystemColor)(index) & 0xFFFFFF;
}

bool ColorToIdent(Color color, std::string& name)
{
    for (const ColorName& entry : COLOR_NAMES)
        if (entry.color == color) {
            name = entry.name;
            return true;
        }
    return false;
}

bool IdentToColor(const std::string& name, Color& color)
{
    for (const ColorName& entry : COLOR_NAMES)
        if (SameText(entry.name, name)) {
            color = entry.color;
            return true;
        }
    for (const auto& alias : ALIAS_NAMES)
        if (SameText(alias[0], name))
            return IdentToColor(alias[1], color);
    return false;
}

std::string ColorToString(Color color)
{
    std::string name;
    if (ColorToIdent(color, name))
        return name;
    return Format("$%.8X", static_cast<unsigned>(color));
}

Color StringToColor(const std::string& text)
{
    Color color = 0;
    if (IdentToColor(text, color))
        return color;
    return static_cast<Color>(StrToInt(text));
}

} // namespace Pavex
