#pragma once
// Highlighted pages read back: a page as a reader sees it (its tags and
// other markup as they stand, its text decoded, adjacent texts joined), so
// that a highlighted page less its highlight tags can be compared with the
// page written without highlights; its outline without active content, so
// that a rendering can be compared with the page it came from; and the
// pages of the Python 3.11 documentation.

#include "QueryCorpus.h"

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskParser/VorskHtmlEntities.h>
#include <VorskParser/VorskHtmlStreamParser.h>
#include <VorskParser/VorskHtmlStreamParserBase.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace HighlightedPageSupport {

inline void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The page as a reader sees it: its tags and other markup as they stand,
// its text decoded, adjacent texts joined.
inline const std::pair<std::u16string_view, char16_t> DIGIT_NAMES[] = {
    {u"&sup1;", u'\u00B9'},   {u"&sup2;", u'\u00B2'},   {u"&sup3;", u'\u00B3'},
    {u"&frac14;", u'\u00BC'}, {u"&frac12;", u'\u00BD'}, {u"&frac34;", u'\u00BE'},
};

// Appends `text` decoded. The entity table reads a name up to its first
// digit, so the names with digits that Escape writes are read here.
inline void AppendDecoded(const std::u16string& text, std::u16string& target)
{
    std::u16string named = text;
    for (const auto& [name, character] : DIGIT_NAMES)
        if (named.find(u'&') != std::u16string::npos)
            for (std::size_t at = named.find(name); at != std::u16string::npos; at = named.find(name, at + 1))
                named.replace(at, name.size(), 1, character);
    VorskParser::HtmlEntities::GetInstance()->Unescape(named, target);
}

class ReadingCollector : public VorskParser::HtmlStreamParserCallback {
public:
    std::vector<std::u16string> reading;

    bool Element(VorskParser::ElementType type, unsigned int, unsigned int, const std::u16string& text) override
    {
        if (type == VorskParser::ElementText) {
            if (!m_LastWasText)
                reading.emplace_back();
            AppendDecoded(text, reading.back());
            m_LastWasText = true;
        } else {
            reading.push_back(text);
            m_LastWasText = false;
        }
        return true;
    }

private:
    bool m_LastWasText = false;
};

inline std::vector<std::u16string> Reading(const std::string& page)
{
    Vorsk::ByteStreamBuf in(page);
    VorskParser::HtmlStreamParserT<char> parser(Vorsk::CHARSET_UTF8, in);
    ReadingCollector collector;
    parser.Parse(collector);
    return std::move(collector.reading);
}

// The page as a reader sees it once its active content is gone: each tag
// as its name and its attributes (values decoded, event handlers left out),
// its texts decoded and joined; without comments, declarations, the raw
// text of scripts and the elements the rendering drops (script, iframe,
// frame, object, embed, applet, base, META refresh). Two pages of the same
// outline read the same, whatever their spelling of tags and references.
class OutlineCollector : public VorskParser::HtmlStreamParserCallback {
public:
    std::vector<std::u16string> outline;

    bool Element(VorskParser::ElementType type, unsigned int, unsigned int, const std::u16string& text) override
    {
        if (type == VorskParser::ElementComment || type == VorskParser::ElementMarkedSection ||
            type == VorskParser::ElementServerSection)
            return true;
        if (type == VorskParser::ElementTag) {
            std::u16string name;
            std::u16string attributes;
            bool endTag = false;
            bool emptyTag = false;
            m_Parser.ParseTag(text, name, attributes, endTag, emptyTag);
            if (m_InScript) {
                m_InScript = !(endTag && name == u"script");
                return true;
            }
            if (name.empty() || name[0] == u'!' || name[0] == u'?')
                return true;
            static const std::u16string DROPPED[] = {u"script", u"iframe", u"frame", u"object",
                                                     u"embed",  u"applet", u"base"};
            if (std::find(std::begin(DROPPED), std::end(DROPPED), name) != std::end(DROPPED)) {
                m_InScript = name == u"script" && !endTag && !emptyTag;
                return true;
            }
            VorskParser::HtmlStreamParserBaseT<char16_t>::AttributeMap values;
            m_Parser.ParseAttributes(attributes, values);
            std::u16string entry = (endTag ? u"</" : u"<") + name;
            for (const auto& [key, value] : values) {
                if (key.starts_with(u"on"))
                    continue;
                std::u16string decoded;
                VorskParser::HtmlEntities::GetInstance()->Unescape(value, decoded);
                if (name == u"meta" && key == u"http-equiv" && decoded == u"refresh")
                    return true;
                entry += u" " + key + u"=" + decoded;
            }
            outline.push_back(entry);
            m_LastWasText = false;
            return true;
        }
        if (m_InScript)
            return true;
        if (!m_LastWasText)
            outline.emplace_back();
        AppendDecoded(text, outline.back());
        m_LastWasText = true;
        return true;
    }

private:
    VorskParser::HtmlStreamParserBaseT<char16_t> m_Parser{Vorsk::CHARSET_UCS2LE};
    bool m_InScript = false;
    bool m_LastWasText = false;
};

inline std::vector<std::u16string> Outline(const std::string& page)
{
    Vorsk::ByteStreamBuf in(page);
    VorskParser::HtmlStreamParserT<char> parser(Vorsk::CHARSET_UTF8, in);
    OutlineCollector collector;
    parser.Parse(collector);
    return std::move(collector.outline);
}

inline std::string Utf8(const std::u16string& text)
{
    std::string narrow;
    for (char16_t c : text)
        narrow += c < 128 ? static_cast<char>(c) : '?';
    return narrow;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline std::vector<std::filesystem::path> PythonPages()
{
    std::vector<std::filesystem::path> pages;
    std::error_code error;
    if (!std::filesystem::is_directory(QueryCorpus::PYTHON_DOC_HTML, error))
        return pages;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(QueryCorpus::PYTHON_DOC_HTML))
        if (entry.is_regular_file() && entry.path().extension() == ".html")
            pages.push_back(entry.path());
    std::sort(pages.begin(), pages.end());
    return pages;
}

} // namespace HighlightedPageSupport
