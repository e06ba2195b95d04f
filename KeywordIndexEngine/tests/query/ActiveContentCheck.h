#pragma once
// Whether a rendering of a crawled page (the highlighted page, the cached
// copy) holds active content, judged as a browser reads it.

#include <VorskParser/VorskHtmlEntities.h>

#include <Platform/Utf8.h>

#include <cctype>
#include <regex>
#include <set>
#include <string>

namespace ActiveContentCheck {

// What a browser can read in a rendering: every "<" starts a tag of the
// plain form, `<name key="value" ...>` (or key='value') with no "<", ">" or
// quotation mark of its own in a value (so that every browser ends each tag and attribute where it
// was checked), and no such tag is one of the dropped elements, has an
// event handler, a script address or a data: address outside an image.
// Empty when the rendering passes; else what failed.
inline std::string ActiveContentIn(const std::string& rendering)
{
    static const std::regex TAG("^<(/?)([a-zA-Z][a-zA-Z0-9:._-]*)((?: [a-zA-Z][a-zA-Z0-9:._-]*=(?:\"[^\"<>]*\"|'[^'<>]*'))*)/?>");
    static const std::regex DOCTYPE("^<!doctype[^<>]*>", std::regex::icase);
    static const std::regex ATTRIBUTE(" ([a-zA-Z][a-zA-Z0-9:._-]*)=(?:\"([^\"<>]*)\"|'([^'<>]*)')");
    static const std::set<std::string> DROPPED = {"script", "iframe", "frame", "object", "embed", "applet", "base"};
    for (std::size_t at = rendering.find('<'); at != std::string::npos; at = rendering.find('<', at + 1)) {
        const std::string rest = rendering.substr(at, 4096);
        std::smatch tag;
        if (std::regex_search(rest, tag, DOCTYPE))
            continue;
        if (!std::regex_search(rest, tag, TAG))
            return "not a plain tag at " + std::to_string(at) + ": " + rest.substr(0, 80);
        std::string name = tag[2];
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (DROPPED.count(name))
            return "a " + name + " element";
        const std::string attributes = tag[3];
        for (std::sregex_iterator it(attributes.begin(), attributes.end(), ATTRIBUTE), end; it != end; ++it) {
            std::string key = (*it)[1];
            for (char& c : key)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::u16string decoded;
            VorskParser::HtmlEntities::GetInstance()->Unescape(
                Platform::WidenUtf8((*it)[2].matched ? (*it)[2].str() : (*it)[3].str()), decoded);
            std::string squeezed;
            for (char16_t c : decoded)
                if (c > u' ' && c < 0x7F)
                    squeezed += static_cast<char>(std::tolower(static_cast<int>(c)));
            if (key.starts_with("on"))
                return "the event handler " + key;
            if (squeezed.find("javascript") != std::string::npos || squeezed.find("vbscript") != std::string::npos)
                return "a script address in " + key + ": " + squeezed;
            if (squeezed.starts_with("data:") && !(key == "src" && squeezed.starts_with("data:image/")))
                return "a data address in " + key;
            if (name == "meta" && key == "http-equiv" && squeezed == "refresh")
                return "a META refresh";
        }
    }
    return "";
}

} // namespace ActiveContentCheck
