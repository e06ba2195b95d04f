// The HTML highlighting callback: throughput on real pages, in megabytes
// (10^6 bytes) of input per second, best of several runs over all pages
// read into memory first, with a query of a word and a two-word phrase:
// - tokenizer: the streaming tokenizer pushing UTF-16 elements to an empty
//   callback, the floor under any highlighter built on it;
// - highlighter: the callback over the tokenizer, output in UTF-8;
// - libxml2: the page parsed into a tree by libxml2's HTML parser, the
//   query words found in every text node (case-insensitive, no stemming,
//   nothing wrapped) and the tree written back with htmlDocDumpMemory: a
//   lower bound for a highlighter built on libxml2.
//
//     HighlighterBench [folder of pages] [runs, default 5]

#include <KeywordIndexEngine/QueryHighlighterCallback.h>

#include "HighlightBenchSupport.h"

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskParser/VorskHtmlStreamParser.h>

#ifdef VORSK_BENCH_WITH_LIBXML2
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using HighlightBenchSupport::CountingSink;

class EmptyCallback : public VorskParser::HtmlStreamParserCallback {
public:
    bool Element(VorskParser::ElementType, unsigned, unsigned, const std::u16string& text) override
    {
        units += text.size();
        return true;
    }
    std::size_t units = 0;
};

const Tolvan::QueryHighlighterCallback::Phrases PHRASES{{u"python"}, {u"return", u"value"}};

std::size_t Tokenize(const std::string& page)
{
    Vorsk::ByteStreamBuf in(page);
    VorskParser::HtmlStreamParserT<char> parser(Vorsk::CHARSET_UTF8, in);
    EmptyCallback callback;
    parser.Parse(callback);
    return callback.units;
}

std::size_t Highlight(const std::string& page)
{
    static const VorskLanguage::StopWords stopWords(true);
    static const std::vector<Tolvan::QueryHighlighterCallback::TagPair> tags{{u"<em>", u"</em>"}};
    Vorsk::ByteStreamBuf in(page);
    VorskParser::HtmlStreamParserT<char> parser(Vorsk::CHARSET_UTF8, in);
    CountingSink out;
    Tolvan::QueryHighlighterCallback callback(out, Vorsk::CHARSET_UTF8, PHRASES, tags,
                                              VorskLanguage::Language::PORTER_STEMMING, stopWords, true);
    parser.Parse(callback);
    return out.written;
}

#ifdef VORSK_BENCH_WITH_LIBXML2

std::size_t CountWords(xmlNode* node)
{
    std::size_t found = 0;
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE && node->content != nullptr) {
            const char* text = reinterpret_cast<const char*>(node->content);
            for (const char* word : {"python", "return", "value"})
                for (const char* at = strcasestr(text, word); at != nullptr; at = strcasestr(at + 1, word))
                    ++found;
        }
        found += CountWords(node->children);
    }
    return found;
}

std::size_t Libxml2(const std::string& page)
{
    constexpr int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    htmlDocPtr document = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8", options);
    if (document == nullptr)
        return 0;
    std::size_t result = CountWords(xmlDocGetRootElement(document));
    xmlChar* dumped = nullptr;
    int size = 0;
    htmlDocDumpMemory(document, &dumped, &size);
    result += static_cast<std::size_t>(size);
    xmlFree(dumped);
    xmlFreeDoc(document);
    return result;
}

#endif

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "/usr/share/doc/python3.11/html";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::vector<std::string> pages = HighlightBenchSupport::ReadPages(folder);
    std::size_t bytes = 0;
    for (const std::string& page : pages)
        bytes += page.size();
    if (bytes == 0) {
        std::printf("no pages under %s\n", folder.c_str());
        return 0;
    }
    std::printf("%zu pages, %.1f MB, best of %d runs\n", pages.size(), static_cast<double>(bytes) / 1e6, runs);
    const double tokenizer = HighlightBenchSupport::BestMBps(pages.size(), bytes, runs, [&](std::size_t i) { return Tokenize(pages[i]); });
    const double highlighter = HighlightBenchSupport::BestMBps(pages.size(), bytes, runs, [&](std::size_t i) { return Highlight(pages[i]); });
    std::printf("tokenizer     %8.1f MB/s\n", tokenizer);
    std::printf("highlighter   %8.1f MB/s\n", highlighter);
#ifdef VORSK_BENCH_WITH_LIBXML2
    const double libxml2 = HighlightBenchSupport::BestMBps(pages.size(), bytes, runs, [&](std::size_t i) { return Libxml2(pages[i]); });
    std::printf("libxml2       %8.1f MB/s   highlighter / libxml2 = %.2f\n", libxml2, highlighter / libxml2);
#else
    std::printf("libxml2 not found: no peer measured\n");
#endif
    return 0;
}
