#include <Platform/ControlCharacters.h>

#include <Platform/Utf8.h>

#include <cstdio>

namespace Platform {

namespace {

void AppendEscape(std::string& shown, const char* form, unsigned value)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, form, value);
    shown += escape;
}

// Whether the byte needs a look at the characters: a control character of
// ASCII, or a byte of a longer sequence (which may be C1, or ill-formed).
bool NeedsALook(unsigned char byte, bool keepLayout)
{
    return byte >= 0x7F || (byte < 0x20 && !(keepLayout && IsLayoutCharacter(byte)));
}

} // namespace

std::string VisibleText(std::string_view text, bool keepLayout)
{
    bool plain = true;
    for (const char c : text)
        plain = plain && !NeedsALook(static_cast<unsigned char>(c), keepLayout);
    if (plain)
        return std::string(text);
    // The file-name form keeps every ill-formed byte apart (U+DC80 to
    // U+DCFF), which no well-formed sequence decodes to.
    const std::u16string wide = WidenFileName(text);
    std::string shown;
    shown.reserve(text.size() + 16);
    std::u16string run;
    const auto flush = [&] {
        shown += NarrowToUtf8(run);
        run.clear();
    };
    for (std::size_t at = 0; at < wide.size(); ++at) {
        const char16_t unit = wide[at];
        if (IsFileNameByteAt(wide, at)) {
            flush();
            AppendEscape(shown, "\\x%02x", static_cast<unsigned>(unit - FILE_NAME_BYTE));
        } else if ((IsControlCharacter(unit) && !(keepLayout && IsLayoutCharacter(unit))) || IsBidiControl(unit)) {
            flush();
            AppendEscape(shown, unit < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(unit));
        } else {
            run += unit;
        }
    }
    flush();
    return shown;
}

} // namespace Platform
