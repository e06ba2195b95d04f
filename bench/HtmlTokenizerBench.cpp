// The streaming HTML tokenizer: throughput on real pages beside libxml2's
// HTML parser, and time per megabyte on hostile pages of growing size, which
// stays flat when the work is linear.
//
// Real pages are every .html or .htm file under a folder (default
// /usr/share/doc), read into memory first. Each figure is the best of
// several runs over all of them, in megabytes (10^6 bytes) per second:
// - GetNext: the 8-bit tokenizer pulled element by element (Windows-1252,
//   no conversion), as the detection library runs it;
// - Parse: the 8-bit tokenizer pushing UTF-16 elements to a callback (UTF-8
//   converted), as the highlighter and the link extractor run it;
// - GetNext (UTF-16): the 16-bit tokenizer over the pages converted to
//   UTF-16 beforehand (in bytes of UTF-16 per second);
// - libxml2 SAX: libxml2's HTML parser with empty SAX callbacks (it still
//   builds no tree, but decodes, normalises and balances elements);
// - libxml2 tree: htmlReadMemory, the parse into a document tree.
// libxml2 is only measured when the build found it.
//
// Hostile pages repeat an opener whose closing part never comes ("<a ",
// "<!-- ", "<% ", an unclosed quote...), so that a tokenizer that searched
// again from every opener would be quadratic.
//
//     HtmlTokenizerBench [folder of pages] [runs, default 5]

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskParser/VorskHtmlStreamParser.h>

#ifdef VORSK_BENCH_WITH_LIBXML2
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double MEGABYTE = 1e6;
// Real pages beyond this total are left out, to keep runs short.
constexpr std::size_t MAX_CORPUS_BYTES = 64 * 1024 * 1024;

std::vector<std::string> ReadPages(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        const std::string extension = path.extension().string();
        if ((extension == ".html" || extension == ".htm") && it->is_regular_file(error))
            paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> pages;
    std::size_t total = 0;
    for (const auto& path : paths) {
        std::ifstream input(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        if (bytes.empty() || total + bytes.size() > MAX_CORPUS_BYTES)
            continue;
        total += bytes.size();
        pages.push_back(std::move(bytes));
    }
    return pages;
}

std::size_t TotalBytes(const std::vector<std::string>& pages)
{
    std::size_t total = 0;
    for (const std::string& page : pages)
        total += page.size();
    return total;
}

// Best time of `runs` passes of `work` over every page; `work` returns a
// count that keeps the work from being optimised away.
template <class Work>
double Measure(const std::vector<std::string>& pages, int runs, Work work, std::size_t& checksum)
{
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        std::size_t sum = 0;
        const Clock::time_point start = Clock::now();
        for (const std::string& page : pages)
            sum += work(page);
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        best = std::min(best, elapsed.count());
        checksum = sum;
    }
    return best;
}

std::size_t PullElements(const std::string& page)
{
    Vorsk::ByteStreamBuf buffer(page);
    VorskParser::HtmlStreamParserT<char> parser(Vorsk::CHARSET_CP1252, buffer);
    std::string text;
    std::size_t elements = 0;
    while (!parser.EndOfFile()) {
        unsigned start = 0;
        unsigned end = 0;
        parser.GetNext(start, end, text);
        ++elements;
    }
    return elements;
}

std::size_t PullWideElements(const std::string& page)
{
    Vorsk::ByteStreamBuf buffer(page);
    VorskParser::HtmlStreamParserT<char16_t> parser(Vorsk::CHARSET_UCS2LE, buffer);
    std::u16string text;
    std::size_t elements = 0;
    while (!parser.EndOfFile()) {
        unsigned start = 0;
        unsigned end = 0;
        parser.GetNext(start, end, text);
        ++elements;
    }
    return elements;
}

// The pages in UTF-16 little-endian, as the 16-bit tokenizer reads them.
std::vector<std::string> ToUtf16(const std::vector<std::string>& pages)
{
    std::vector<std::string> wide;
    for (const std::string& page : pages) {
        std::u16string units;
        VorskCharset::Conv::ConvertToWide(Vorsk::CHARSET_UTF8, page, units);
        wide.emplace_back(reinterpret_cast<const char*>(units.data()), units.size() * 2);
    }
    return wide;
}

class Counter : public VorskParser::HtmlStreamParserCallback {
public:
    bool Element(VorskParser::ElementType, unsigned, unsigned, const std::u16string& text) override
    {
        units += text.size();
        return true;
    }
    std::size_t units = 0;
};

std::size_t PushElements(const std::string& page)
{
    Vorsk::ByteStreamBuf buffer(page);
    VorskParser::HtmlStreamParserT<char> parser(Vorsk::CHARSET_UTF8, buffer);
    Counter counter;
    parser.Parse(counter);
    return counter.units;
}

#ifdef VORSK_BENCH_WITH_LIBXML2

constexpr int LIBXML2_OPTIONS = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                HTML_PARSE_NONET | HTML_PARSE_COMPACT;

std::size_t g_SaxEvents = 0;

void CountStart(void*, const xmlChar*, const xmlChar**)
{
    ++g_SaxEvents;
}

void CountText(void*, const xmlChar*, int)
{
    ++g_SaxEvents;
}

void CountComment(void*, const xmlChar*)
{
    ++g_SaxEvents;
}

std::size_t LibXml2Sax(const std::string& page)
{
    htmlSAXHandler handler{};
    handler.startElement = CountStart;
    handler.characters = CountText;
    handler.comment = CountComment;
    g_SaxEvents = 0;
    htmlParserCtxtPtr context = htmlCreateMemoryParserCtxt(page.data(), static_cast<int>(page.size()));
    if (context == nullptr)
        return 0;
    *context->sax = handler;
    context->userData = nullptr;
    htmlCtxtUseOptions(context, LIBXML2_OPTIONS);
    htmlParseDocument(context);
    if (context->myDoc != nullptr)
        xmlFreeDoc(context->myDoc);
    htmlFreeParserCtxt(context);
    return g_SaxEvents;
}

std::size_t LibXml2Tree(const std::string& page)
{
    htmlDocPtr document =
        htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8", LIBXML2_OPTIONS);
    if (document == nullptr)
        return 0;
    xmlFreeDoc(document);
    return 1;
}

void Silent(void*, const char*, ...) {}

#endif

struct Hostile {
    const char* name;
    std::string head;
    std::string piece;
};

std::string Build(const Hostile& hostile, std::size_t bytes)
{
    std::string page = hostile.head;
    page.reserve(bytes + hostile.piece.size());
    while (page.size() < bytes)
        page += hostile.piece;
    return page;
}

void Report(const char* what, std::size_t bytes, double seconds)
{
    std::printf("  %-16s %9.1f MB/s\n", what, double(bytes) / MEGABYTE / seconds);
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "/usr/share/doc";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
#ifdef VORSK_BENCH_WITH_LIBXML2
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, Silent);
#endif

    const std::vector<std::string> pages = ReadPages(folder);
    const std::size_t bytes = TotalBytes(pages);
    std::printf("Real pages: %zu files, %.1f MB under %s (best of %d runs)\n", pages.size(), double(bytes) / MEGABYTE,
                folder.string().c_str(), runs);
    if (!pages.empty()) {
        std::size_t checksum = 0;
        Report("GetNext", bytes, Measure(pages, runs, PullElements, checksum));
        Report("Parse (UTF-8)", bytes, Measure(pages, runs, PushElements, checksum));
        const std::vector<std::string> widePages = ToUtf16(pages);
        Report("GetNext (UTF-16)", TotalBytes(widePages), Measure(widePages, runs, PullWideElements, checksum));
#ifdef VORSK_BENCH_WITH_LIBXML2
        Report("libxml2 SAX", bytes, Measure(pages, runs, LibXml2Sax, checksum));
        Report("libxml2 tree", bytes, Measure(pages, runs, LibXml2Tree, checksum));
#else
        std::printf("  (libxml2 was not found at build time: no comparison)\n");
#endif
    }

    const std::vector<Hostile> hostiles = {
        {"<a without >", "", "<a "},
        {"<!-- without -->", "", "<!-- "},
        {"<% without %>", "", "<% "},
        {"open quote", "<a x=\"", "<b y='"},
        {"alternate quotes", "", "<a b=\"c\" d='"},
        {"script probes", "<script>", "<!-- <% "},
    };
    std::printf("\nHostile pages: milliseconds per MB at 1, 2 and 4 MB (flat = linear)\n");
    for (const Hostile& hostile : hostiles) {
        std::printf("  %-18s", hostile.name);
        for (const std::size_t megabytes : {1, 2, 4}) {
            const std::vector<std::string> page = {Build(hostile, megabytes * 1000000)};
            std::size_t checksum = 0;
            const double seconds = Measure(page, runs, PullElements, checksum);
            std::printf(" %8.2f", seconds * 1000 / double(megabytes));
        }
#ifdef VORSK_BENCH_WITH_LIBXML2
        const std::vector<std::string> page = {Build(hostile, 1000000)};
        std::size_t checksum = 0;
        std::printf("   (libxml2 SAX at 1 MB: %.2f ms)", Measure(page, 1, LibXml2Sax, checksum) * 1000);
#endif
        std::printf("\n");
    }
#ifdef VORSK_BENCH_WITH_LIBXML2
    xmlCleanupParser();
#endif
    return 0;
}
