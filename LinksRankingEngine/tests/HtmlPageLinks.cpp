/*
 * Turns a folder of HTML pages into link lists for tests. ReadPageLinks walks the folder
 * recursively, loads each page into memory and runs the tokenizer over it; the href of each
 * opening <a> tag goes through Resolve, and links that come back empty are dropped.
 */
#include "HtmlPageLinks.h"

#include <VorskCharset/VorskCharsetID.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskParser/VorskHtmlStreamParser.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace LinksRankingEngineNS::Testing {

namespace {

std::string Resolve(const std::filesystem::path& page, std::string href)
{
    const auto hash = href.find('#');
    if (hash != std::string::npos)
        href.resize(hash);
    // A link within the page, such as "#top", has nothing left and is reported as empty.
    if (href.empty())
        return {};
    if (href.find("://") != std::string::npos || href.rfind("mailto:", 0) == 0)
        return href;
    const std::filesystem::path target = (page.parent_path() / href).lexically_normal();
    return "file://" + target.string();
}

} // namespace

std::vector<PageLinks> ReadPageLinks(const std::string& root, std::size_t limit)
{
    std::vector<PageLinks> pages;
    // A missing folder gives an empty result instead of the exception the directory iterator would
    // throw.
    if (!std::filesystem::is_directory(root))
        return pages;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // The limit counts pages taken, not files seen; a limit of 0 gives none.
        if (pages.size() == limit)
            break;
        if (!entry.is_regular_file() || entry.path().extension() != ".html")
            continue;
        std::ifstream input(entry.path(), std::ios::binary);
        std::stringstream content;
        content << input.rdbuf();
        const std::string bytes = content.str();
        VorskFile::MemoryBuffer buffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        VorskParser::HtmlStreamParserT<char> parser(Vorsk::CHARSET_UTF8, buffer);
        PageLinks page{"file://" + entry.path().string(), {}};
        std::string text;
        std::u16string name;
        std::string attributes;
        std::string href;
        for (;;) {
            unsigned int start = 0;
            unsigned int end = 0;
            const VorskParser::ElementType type = parser.GetNext(start, end, text);
            // An empty range is the tokenizer's sign that the input is used up.
            if (start == end)
                break;
            if (type != VorskParser::ElementTag)
                continue;
            bool endTag = false;
            bool emptyTag = false;
            parser.ParseTag(text, name, attributes, endTag, emptyTag);
            if (endTag || name != u"a" || !parser.FindSingleAttributeKey("href", attributes, href))
                continue;
            std::string link = Resolve(entry.path(), href);
            if (!link.empty())
                page.links.push_back(std::move(link));
        }
        // Pages without links are kept too, and repeated links stay repeated.
        pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace LinksRankingEngineNS::Testing
