#pragma once
// Control characters in text that comes from documents and file names, and
// the visible form of such text for a terminal.
//
// A control character is a code point of C0 (U+0000 to U+001F), DEL
// (U+007F) or C1 (U+0080 to U+009F). A terminal obeys them: ESC (U+001B)
// and CSI (U+009B) start sequences that move the cursor, clear the screen,
// set the window's title, plant hidden links (OSC 8) or write the
// clipboard (OSC 52); BEL rings, or ends such a sequence; CR goes back over
// the line. Text a document's author chose reaches a terminal only in its
// visible form.

#include <Platform/PlatformExport.h>

#include <string>
#include <string_view>

namespace Platform {

constexpr bool IsControlCharacter(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// A control of bidirectional text: the marks (U+061C, U+200E, U+200F),
// embeddings and overrides (U+202A to U+202E) and isolates (U+2066 to
// U+2069). A terminal lays the rest of the line out by them: an override
// shows "txt.exe" as "exe.txt".
constexpr bool IsBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The layout characters a text may keep where it is shown as lines.
constexpr bool IsLayoutCharacter(char32_t c)
{
    return c == u'\t' || c == u'\n';
}

// UTF-8 text as a terminal may show it: each control character as an
// escape of its code, "\x1b" (C0 and DEL) or "\u009b" (C1), each control
// of bidirectional text as one such as "\u202e", and each byte
// of an ill-formed sequence as "\xe9"; with `keepLayout`, TAB and LF stay
// as they are. The rest is unchanged, so that text without any of these
// comes back as given. A backslash of the text stays a backslash.
PLATFORM_EXPORT std::string VisibleText(std::string_view text, bool keepLayout = false);

} // namespace Platform
