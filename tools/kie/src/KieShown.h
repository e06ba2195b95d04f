#pragma once
// What kie prints of documents and files (titles, addresses, sentences,
// words, file names and the reasons that name them) is shown as visible
// text: each control character, and each byte of a name that is no UTF-8,
// an escape such as "\x1b" (Platform/ControlCharacters.h), so that neither
// a document's author nor a file's name makes the terminal obey anything.
// kie's own words and layout are printed as they are.

#include <Platform/ControlCharacters.h>
#include <Platform/Utf8.h>

#include <filesystem>
#include <string>

namespace Kie {

inline std::string Shown(const std::string& text)
{
    return Platform::VisibleText(text);
}

inline std::string Shown(const char* text)
{
    return Platform::VisibleText(text);
}

// Wide text as the engine keeps it; a name's bytes that are no UTF-8 (kept
// as U+DC80 to U+DCFF) come back as those bytes, shown as escapes.
inline std::string Shown(const std::u16string& text)
{
    return Platform::VisibleText(Platform::NarrowFileName(text));
}

inline std::string Shown(const std::filesystem::path& path)
{
    return Platform::VisibleText(path.native());
}

} // namespace Kie
