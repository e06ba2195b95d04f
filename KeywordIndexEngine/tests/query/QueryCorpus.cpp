/*
 * Builds query texts from the titles of installed HTML pages. PageTitles walks a folder, sorts the
 * pages by path, cuts the title out of each page's head, decodes its character references and
 * drops the site suffix. Queries then takes each title as it stands and, when it has two or more
 * plain words, derives operator, phrase, proximity and field variants, each paired with its Xapian
 * wording. Nothing is cached, so each call reads the pages again, and a missing folder gives empty
 * results rather than an exception.
 */
#include "QueryCorpus.h"

#include <Platform/Utf8.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace QueryCorpus {

namespace {

// The title's character references decoded: numeric ones and the four XML
// names, which is all the documentation's titles use.
std::string DecodeReferences(const std::string& html)
{
    std::string out;
    // The header has no increment: every branch moves i on itself, by one for a copied character
    // or past the semicolon for a decoded reference.
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] != '&') {
            out += html[i++];
            continue;
        }
        const std::size_t end = html.find(';', i);
        // A bare ampersand in running text may have a semicolon far behind it or none. Beyond ten
        // characters it is taken as plain text; "&#x1F600;" needs only eight.
        if (end == std::string::npos || end - i > 10) {
            out += html[i++];
            continue;
        }
        const std::string name = html.substr(i + 1, end - i - 1);
        char32_t code = 0;
        if (name == "amp")
            code = '&';
        else if (name == "lt")
            code = '<';
        else if (name == "gt")
            code = '>';
        else if (name == "quot")
            code = '"';
        else if (name.size() > 1 && name[0] == '#')
            code = static_cast<char32_t>(name[1] == 'x' ? std::stoul(name.substr(2), nullptr, 16)
                                                        : std::stoul(name.substr(1)));
        // Zero means that no reference was recognised, so the ampersand is copied and the rest
        // follows as ordinary text.
        if (code == 0) {
            out += html[i++];
            continue;
        }
        std::u16string wide;
        if (code >= 0x10000) {
            // Codes above the 16-bit range need a surrogate pair: 0x1F600 leaves 0xF600, which
            // gives 0xD83D and 0xDE00.
            wide += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<char16_t>(code);
        }
        out += Platform::NarrowToUtf8(wide);
        // Decoded output is not scanned again, so "&amp;lt;" becomes the text "&lt;" and not "<".
        i = end + 1;
    }
    return out;
}

bool IsKeyword(std::string word)
{
    std::transform(word.begin(), word.end(), word.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; });
    return word == "and" || word == "or" || word == "not" || word == "near";
}

// The title's words of ASCII letters and digits that are no operator keyword.
std::vector<std::string> PlainWords(const std::string& title)
{
    std::vector<std::string> words;
    std::istringstream in(title);
    std::string word;
    while (in >> word) {
        // A word with any other character is dropped whole, not split: "os.path" yields nothing.
        const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        });
        if (plain && !IsKeyword(word))
            words.push_back(word);
    }
    return words;
}

std::string Joined(const std::vector<std::string>& words, const std::string& separator)
{
    std::string out;
    for (const std::string& word : words)
        out += (out.empty() ? "" : separator) + word;
    return out;
}

} // namespace

std::vector<std::u16string> PageTitles(const std::string& folder)
{
    std::vector<std::filesystem::path> pages;
    std::error_code error;
    // The error_code forms do not throw. A failure ends the walk with the pages found so far.
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".html")
            pages.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the query list repeatable.
    std::sort(pages.begin(), pages.end());

    static const std::string suffix = " \u2014 Python";
    std::vector<std::u16string> titles;
    for (const std::filesystem::path& page : pages) {
        // The title is in the page's head: the first 16 KiB hold it.
        std::ifstream in(page, std::ios::binary);
        std::string html(16384, '\0');
        in.read(html.data(), static_cast<std::streamsize>(html.size()));
        // Cuts the buffer to what was read. A file that could not be opened leaves it empty and is
        // skipped for want of a title.
        html.resize(static_cast<std::size_t>(in.gcount()));
        const std::size_t open = html.find("<title>");
        const std::size_t close = open == std::string::npos ? open : html.find("</title>", open);
        if (close == std::string::npos)
            continue;
        // Decoding comes before the suffix search, because a dash written as a character reference
        // would not match it. The 7 is the length of "<title>".
        std::string title = DecodeReferences(html.substr(open + 7, close - open - 7));
        const std::size_t cut = title.rfind(suffix);
        if (cut != std::string::npos)
            title.resize(cut);
        if (!title.empty())
            titles.push_back(Platform::WidenUtf8(title));
    }
    return titles;
}

std::vector<Query> Queries(const std::string& folder)
{
    std::vector<Query> queries;
    const auto add = [&queries](const std::string& text, const std::string& xapian) {
        queries.push_back({Platform::WidenUtf8(text), xapian});
    };
    for (const std::u16string& wide : PageTitles(folder)) {
        const std::string title = Platform::NarrowToUtf8(wide);
        add(title, title);
        const std::vector<std::string> words = PlainWords(title);
        // Such a title contributes only itself; the others give eleven queries each.
        if (words.size() < 2)
            continue;
        const std::string& a = words[0];
        const std::string& b = words[1];
        const std::string rest = Joined(std::vector<std::string>(words.begin() + 1, words.end()), " ");
        add("\"" + Joined(words, " ") + "\"", "\"" + Joined(words, " ") + "\"");
        add(Joined(words, " or "), Joined(words, " OR "));
        // The group comes first: printed without parentheses, the query
        // still reads back as the same tree.
        add("(" + Joined(std::vector<std::string>(words.begin() + 1, words.end()), " or ") + ") and " + a,
            "(" + Joined(std::vector<std::string>(words.begin() + 1, words.end()), " OR ") + ") AND " + a);
        add(rest + " not " + a, rest + " AND NOT " + a);
        add(a + " near " + b, a + " NEAR " + b);
        add(a + " near:5 " + b, a + " NEAR/5 " + b);
        add("@title=\"" + Joined(words, " ") + "\"", "title:\"" + Joined(words, " ") + "\"");
        // The field takes only the first word; the rest are ordinary terms.
        add("@title=" + a + " " + rest, "title:" + a + " " + rest);
        add("@date>today -3d " + a, "date:20240101.. " + a);
        add("@size>=3.5 " + b, "size:3.5.. " + b);
    }
    return queries;
}

} // namespace QueryCorpus
