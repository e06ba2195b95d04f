#pragma once
// Colours in the platform's encoding: 0x00BBGGRR for plain RGB colours,
// 0x80000000 | index for the system colours (the user's palette), clNone
// and clDefault as markers. The system colours resolve through a
// replaceable palette (the widgets target installs one from the Qt palette);
// the three link colours (0x80000082-0x84) resolve through the link-colour
// reader (PavexHyperlinkColors.h).
//
// Colour texts: a constant name ("clRed", "clHighlight", "clHyperlink"...),
// a decimal integer or "$" and hexadecimal digits.

#include <Pavex/PavexExport.h>

#include <cstdint>
#include <string>

namespace Pavex {

using Color = std::uint32_t;
using TColor = Color;

inline constexpr Color SYSTEM_COLOR_FLAG = 0x80000000u;

inline constexpr Color clBlack = 0x000000;
inline constexpr Color clMaroon = 0x000080;
inline constexpr Color clGreen = 0x008000;
inline constexpr Color clOlive = 0x008080;
inline constexpr Color clNavy = 0x800000;
inline constexpr Color clPurple = 0x800080;
inline constexpr Color clTeal = 0x808000;
inline constexpr Color clGray = 0x808080;
inline constexpr Color clSilver = 0xC0C0C0;
inline constexpr Color clRed = 0x0000FF;
inline constexpr Color clLime = 0x00FF00;
inline constexpr Color clYellow = 0x00FFFF;
inline constexpr Color clBlue = 0xFF0000;
inline constexpr Color clFuchsia = 0xFF00FF;
inline constexpr Color clAqua = 0xFFFF00;
inline constexpr Color clLtGray = 0xC0C0C0;
inline constexpr Color clDkGray = 0x808080;
inline constexpr Color clWhite = 0xFFFFFF;
inline constexpr Color clMoneyGreen = 0xC0DCC0;
inline constexpr Color clSkyBlue = 0xF0CAA6;
inline constexpr Color clCream = 0xF0FBFF;
inline constexpr Color clMedGray = 0xA4A0A0;
inline constexpr Color clNone = 0x1FFFFFFF;
inline constexpr Color clDefault = 0x20000000;

inline constexpr Color clScrollBar = SYSTEM_COLOR_FLAG | 0;
inline constexpr Color clBackground = SYSTEM_COLOR_FLAG | 1;
inline constexpr Color clActiveCaption = SYSTEM_COLOR_FLAG | 2;
inline constexpr Color clInactiveCaption = SYSTEM_COLOR_FLAG | 3;
inline constexpr Color clMenu = SYSTEM_COLOR_FLAG | 4;
inline constexpr Color clWindow = SYSTEM_COLOR_FLAG | 5;
inline constexpr Color clWindowFrame = SYSTEM_COLOR_FLAG | 6;
inline constexpr Color clMenuText = SYSTEM_COLOR_FLAG | 7;
inline constexpr Color clWindowText = SYSTEM_COLOR_FLAG | 8;
inline constexpr Color clCaptionText = SYSTEM_COLOR_FLAG | 9;
inline constexpr Color clActiveBorder = SYSTEM_COLOR_FLAG | 10;
inline constexpr Color clInactiveBorder = SYSTEM_COLOR_FLAG | 11;
inline constexpr Color clAppWorkSpace = SYSTEM_COLOR_FLAG | 12;
inline constexpr Color clHighlight = SYSTEM_COLOR_FLAG | 13;
inline constexpr Color clHighlightText = SYSTEM_COLOR_FLAG | 14;
inline constexpr Color clBtnFace = SYSTEM_COLOR_FLAG | 15;
inline constexpr Color clBtnShadow = SYSTEM_COLOR_FLAG | 16;
inline constexpr Color clGrayText = SYSTEM_COLOR_FLAG | 17;
inline constexpr Color clBtnText = SYSTEM_COLOR_FLAG | 18;
inline constexpr Color clInactiveCaptionText = SYSTEM_COLOR_FLAG | 19;
inline constexpr Color clBtnHighlight = SYSTEM_COLOR_FLAG | 20;
inline constexpr Color cl3DDkShadow = SYSTEM_COLOR_FLAG | 21;
inline constexpr Color cl3DLight = SYSTEM_COLOR_FLAG | 22;
inline constexpr Color clInfoText = SYSTEM_COLOR_FLAG | 23;
inline constexpr Color clInfoBk = SYSTEM_COLOR_FLAG | 24;
inline constexpr Color clHotLight = SYSTEM_COLOR_FLAG | 26;
inline constexpr Color clGradientActiveCaption = SYSTEM_COLOR_FLAG | 27;
inline constexpr Color clGradientInactiveCaption = SYSTEM_COLOR_FLAG | 28;
inline constexpr Color clMenuHighlight = SYSTEM_COLOR_FLAG | 29;
inline constexpr Color clMenuBar = SYSTEM_COLOR_FLAG | 30;
// The browser's link colours.
inline constexpr Color clHyperlink = SYSTEM_COLOR_FLAG | 0x82;
inline constexpr Color clHyperlinkVisited = SYSTEM_COLOR_FLAG | 0x83;
inline constexpr Color clHyperlinkHover = SYSTEM_COLOR_FLAG | 0x84;

constexpr Color RGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return static_cast<Color>(red) | (static_cast<Color>(green) << 8) | (static_cast<Color>(blue) << 16);
}
constexpr std::uint8_t GetRValue(Color color) { return static_cast<std::uint8_t>(color & 0xFF); }
constexpr std::uint8_t GetGValue(Color color) { return static_cast<std::uint8_t>((color >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(Color color) { return static_cast<std::uint8_t>((color >> 16) & 0xFF); }
constexpr bool IsSystemColor(Color color) { return (color & SYSTEM_COLOR_FLAG) != 0; }

// The RGB value of a system colour index (the low byte of a system colour).
using TSystemColorPalette = Color (*)(std::uint32_t index);
// Installs a palette (null: the built-in one) and returns the previous one.
PAVEX_EXPORT TSystemColorPalette SetSystemColorPalette(TSystemColorPalette palette) noexcept;
// The built-in palette: the classic light desktop colours.
PAVEX_EXPORT Color DefaultSystemColor(std::uint32_t index);

// A system colour resolved through the palette; any other value unchanged.
PAVEX_EXPORT Color ColorToRGB(Color color);

// Names of the colour constants.
PAVEX_EXPORT bool ColorToIdent(Color color, std::string& name);
PAVEX_EXPORT bool IdentToColor(const std::string& name, Color& color);
// A constant name, or "$" and eight hexadecimal digits.
PAVEX_EXPORT std::string ColorToString(Color color);
// A name, a decimal integer or "$" hexadecimal; raises EConvertError.
PAVEX_EXPORT Color StringToColor(const std::string& text);

} // namespace Pavex
