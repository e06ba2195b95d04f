#pragma once
// Word counts of real text for the word-corrector tests and benchmark: the
// HTML pages of Debian's python3.11-doc with their tags, scripts, styles and
// character references removed, split into runs of ASCII letters and
// lower-cased; and the misspellings of Debian's codespell dictionary whose
// one correction is a word of letters.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace LexiconTesting {

inline const char* const CORPUS_FOLDER = "/usr/share/doc/python3.11/html";
inline const char* const CODESPELL_DICTIONARY = "/usr/lib/python3/dist-packages/codespell_lib/data/dictionary.txt";

using WordCounts = std::map<std::u16string, std::uint32_t>;

// Adds the words of one page's HTML to `counts`.
inline void CountHtmlWords(const std::string& html, WordCounts& counts)
{
    std::string word;
    const auto flush = [&] {
        if (!word.empty())
            ++counts[std::u16string(word.begin(), word.end())];
        word.clear();
    };
    for (std::size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '<') {
            flush();
            // Script and style bodies are not text.
            for (const char* element : {"<script", "<style"})
                if (html.compare(i, std::char_traits<char>::length(element), element) == 0) {
                    const std::string close = std::string("</") + (element + 1);
                    const std::size_t end = html.find(close, i);
                    i = end == std::string::npos ? html.size() : end;
                    break;
                }
            const std::size_t end = html.find('>', i);
            i = end == std::string::npos ? html.size() : end + 1;
        } else if (c == '&') {
            flush();
            const std::size_t end = html.find(';', i);
            i = end == std::string::npos || end - i > 10 ? i + 1 : end + 1;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            word.push_back(static_cast<char>(c | 0x20));
            ++i;
        } else {
            flush();
            ++i;
        }
    }
    flush();
}

// The pages in path order, at most `maxPages` of them (0: all); empty
// when the package is missing.
inline std::vector<std::string> CorpusPages(std::size_t maxPages)
{
    std::vector<std::string> pages;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator at(CORPUS_FOLDER, error), end; !error && at != end;
         at.increment(error))
        if (at->is_regular_file() && at->path().extension() == ".html")
            pages.push_back(at->path().string());
    std::sort(pages.begin(), pages.end());
    if (maxPages != 0 && pages.size() > maxPages)
        pages.resize(maxPages);
    return pages;
}

inline WordCounts CountCorpusWords(std::size_t maxPages)
{
    WordCounts counts;
    for (const std::string& page : CorpusPages(maxPages)) {
        std::ifstream in(page, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        CountHtmlWords(text.str(), counts);
    }
    return counts;
}

// (misspelling, correction) pairs with one correction made of lower-case
// ASCII letters.
inline std::vector<std::pair<std::u16string, std::u16string>> CodespellPairs()
{
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    std::ifstream in(CODESPELL_DICTIONARY);
    const auto letters = [](const std::string& word) {
        return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    };
    for (std::string line; std::getline(in, line);) {
        const std::size_t arrow = line.find("->");
        if (arrow == std::string::npos)
            continue;
        const std::string wrong = line.substr(0, arrow);
        const std::string right = line.substr(arrow + 2);
        if (letters(wrong) && letters(right))
            pairs.emplace_back(std::u16string(wrong.begin(), wrong.end()), std::u16string(right.begin(), right.end()));
    }
    return pairs;
}

} // namespace LexiconTesting
