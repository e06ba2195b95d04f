// The essence of web pages beside libxml2's HTML parser.
//
//   essence     Beautify of each page (bytes in UTF-8 to the essence text):
//               parse, layout tree, ranking and extraction
//   parse only  the document parser alone, the tree freed afterwards: the
//               share of the essence's time that parsing takes
//   libxml2     htmlReadMemory (recovering, no network) and a walk that
//               appends the text of every text node to a string, the
//               document freed afterwards
//
// The pages: every HTML page under the folder (default python3-doc's
// /usr/share/doc/python3-doc/html), read into memory first. Each is run a
// number of rounds over all pages; the best round counts. Prints MB/s (10^6
// bytes per second) and the ratio of the times, ours / libxml2 (below 1:
// ours is faster).
//
// Usage: EssenceBench [rounds] [folder] (default 5).

#include <Kestrova/KestrovaBeautify.h>

#include <VorskFile/VorskStaticMemoryBuffer.h>
#include <VorskParser/VorskHtmlDocParser.h>
#include <VorskParser/VorskHtmlDocTree.h>
#include <VorskParser/VorskHtmlKeywordTable.h>

#if VORSK_BENCH_LIBXML2
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ReadPages(const std::string& folder)
{
    std::vector<std::string> pages;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string extension = it->path().extension().string();
        if (!it->is_regular_file(error) || (extension != ".html" && extension != ".htm"))
            continue;
        std::ifstream file(it->path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        pages.push_back(bytes.str());
    }
    return pages;
}

// The fastest of `rounds` runs, in seconds.
double Best(int rounds, const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

double MegabytesPerSecond(std::size_t bytes, double seconds)
{
    return static_cast<double>(bytes) / 1e6 / seconds;
}

#if VORSK_BENCH_LIBXML2
void CollectText(xmlNode* node, std::string& text)
{
    // Iterative: libxml2 trees of real pages are shallow, but the walk need
    // not rely on it.
    std::vector<xmlNode*> pending{node};
    while (!pending.empty()) {
        xmlNode* current = pending.back();
        pending.pop_back();
        for (; current != nullptr; current = current->next) {
            if (current->type == XML_TEXT_NODE && current->content != nullptr)
                text += reinterpret_cast<const char*>(current->content);
            if (current->children != nullptr)
                pending.push_back(current->children);
        }
    }
}
#endif

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string folder = argc > 2 ? argv[2] : "/usr/share/doc/python3-doc/html";
    const std::vector<std::string> pages = ReadPages(folder);
    std::size_t bytes = 0;
    for (const std::string& page : pages)
        bytes += page.size();
    if (pages.empty()) {
        std::printf("no HTML pages under %s\n", folder.c_str());
        return 1;
    }
    std::printf("%zu pages, %.1f MB, best of %d rounds\n", pages.size(), static_cast<double>(bytes) / 1e6, rounds);

    std::size_t essenceUnits = 0;
    const double essence = Best(rounds, [&] {
        essenceUnits = 0;
        for (const std::string& page : pages) {
            VorskFile::StaticMemoryBuffer input(page.data(), static_cast<std::uint32_t>(page.size()));
            std::u16string text;
            KestrovaNS::Beautify(input, Vorsk::CHARSET_UTF8, text);
            essenceUnits += text.size();
        }
    });
    const VorskParser::HtmlKeywordTable table(VorskParser::HtmlKeywordTable::DEFAULT_PRT);
    const double parse = Best(rounds, [&] {
        for (const std::string& page : pages) {
            VorskFile::StaticMemoryBuffer input(page.data(), static_cast<std::uint32_t>(page.size()));
            VorskParser::HtmlDocTree tree(Vorsk::CHARSET_UTF8);
            VorskParser::HtmlDocParser(input, table, tree).Parse();
        }
    });
    std::printf("%-12s %8.1f MB/s  (%zu essence characters)\n", "essence", MegabytesPerSecond(bytes, essence),
                essenceUnits);
    std::printf("%-12s %8.1f MB/s  (%.0f%% of the essence's time)\n", "parse only", MegabytesPerSecond(bytes, parse),
                100.0 * parse / essence);
#if VORSK_BENCH_LIBXML2
    std::size_t peerCharacters = 0;
    const double peer = Best(rounds, [&] {
        peerCharacters = 0;
        for (const std::string& page : pages) {
            htmlDocPtr document = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                                 HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                                     HTML_PARSE_NONET);
            if (document == nullptr)
                continue;
            std::string text;
            CollectText(xmlDocGetRootElement(document), text);
            peerCharacters += text.size();
            xmlFreeDoc(document);
        }
    });
    std::printf("%-12s %8.1f MB/s  (%zu text bytes)\n", "libxml2", MegabytesPerSecond(bytes, peer), peerCharacters);
    std::printf("ratio essence / libxml2: %.2f (below 1: the essence is faster)\n", essence / peer);
#else
    std::printf("libxml2 not found: the essence timed alone\n");
#endif
    return 0;
}
