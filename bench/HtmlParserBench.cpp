// Parsing throughput of the HTML document parser. Every kind of page runs at
// 256 KiB, 1 MiB and 4 MiB: the bytes per second stay level as the page
// grows (and the fitted complexity is O(N)) when the parse is linear. Each
// row also gives the nodes of the tree per KiB of page and the memory the
// tree holds (TreeMiB), which must grow linearly too. Before the runs, the
// program prints the nodes and the peak memory of one parse of each hostile
// page at 1 MiB, measured with the memory pool's counters while nothing
// else has taken much memory yet.

#include <VorskFile/VorskStaticMemoryBuffer.h>
#include <VorskMem/VorskMemoryPool.h>
#include <VorskParser/VorskHtmlDocParser.h>
#include <VorskParser/VorskHtmlDocTree.h>
#include <VorskParser/VorskHtmlKeywordTable.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using VorskParser::HtmlKeywordTable;

// Repeats `unit` until the page holds `size` bytes, between a head and a tail.
std::string Page(const std::string& head, const std::string& unit, const std::string& tail, std::size_t size)
{
    std::string page = head;
    page.reserve(size + unit.size() + tail.size());
    while (page.size() < size)
        page += unit;
    page += tail;
    return page;
}

std::uint64_t CountNodes(const VorskParser::HtmlDocTree::NodeList& nodes)
{
    std::uint64_t count = nodes.size();
    for (const auto& node : nodes)
        count += CountNodes(node->Children);
    return count;
}

// What one parse of a page builds: the nodes of its tree, the bytes the
// tree holds once the parse is done, and the peak of the bytes allocated
// during the parse above what was allocated before it. The peak is exact
// when the parse sets a new peak for the process; otherwise it is the
// process's earlier peak and says only that the parse stayed below it.
struct Footprint {
    std::uint64_t nodes = 0;
    std::uint64_t treeBytes = 0;
    std::uint64_t peakBytes = 0;
    bool peakExact = false;
};

Footprint Measure(const std::string& page)
{
    const HtmlKeywordTable table(HtmlKeywordTable::DEFAULT_PRT);
    std::uint32_t before = 0;
    std::uint32_t peakBefore = 0;
    VorskMem::VorskGetMemoryAllocated(before, peakBefore);
    Footprint footprint;
    {
        VorskParser::HtmlDocTree tree(Vorsk::CHARSET_CP1252);
        {
            VorskFile::StaticMemoryBuffer input(page.data(), static_cast<std::uint32_t>(page.size()));
            VorskParser::HtmlDocParser parser(input, table, tree);
            parser.Parse();
        }
        std::uint32_t after = 0;
        std::uint32_t peakAfter = 0;
        VorskMem::VorskGetMemoryAllocated(after, peakAfter);
        footprint.nodes = CountNodes(VorskParser::HtmlDocTree::NodeList(tree.Begin(), tree.End()));
        footprint.treeBytes = after > before ? after - before : 0;
        footprint.peakBytes = peakAfter - before;
        footprint.peakExact = peakAfter > peakBefore;
    }
    return footprint;
}

void Parse(benchmark::State& state, const std::string& page)
{
    const HtmlKeywordTable table(HtmlKeywordTable::DEFAULT_PRT);
    for (auto _ : state) {
        VorskParser::HtmlDocTree tree(Vorsk::CHARSET_CP1252);
        VorskFile::StaticMemoryBuffer input(page.data(), static_cast<std::uint32_t>(page.size()));
        VorskParser::HtmlDocParser parser(input, table, tree);
        benchmark::DoNotOptimize(parser.Parse());
        benchmark::DoNotOptimize(tree.GetNodeNumber());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.size()));
    state.SetComplexityN(static_cast<std::int64_t>(page.size()));
    const Footprint footprint = Measure(page);
    state.counters["NodesPerKiB"] = static_cast<double>(footprint.nodes) * 1024.0 / static_cast<double>(page.size());
    state.counters["TreeMiB"] = static_cast<double>(footprint.treeBytes) / (1024.0 * 1024.0);
}

// An ordinary page: headings, paragraphs with links and images, tables.
std::string OrdinaryPageOf(std::size_t size)
{
    return Page("<html><head><title>Report</title><meta name=\"keywords\" content=\"a, b\"></head><body>",
                "<h2>Section</h2><p>Some <b>bold</b> text with a <a href=\"page.htm?x=1&amp;y=2\">link"
                "</a> and an <img src=\"i.gif\" alt=\"image\">.\n<table><tr><td>1</td><td>two</td></tr>"
                "</table><ul><li>one<li>two</ul>\n",
                "</body></html>", size);
}

void OrdinaryPage(benchmark::State& state)
{
    Parse(state, OrdinaryPageOf(static_cast<std::size_t>(state.range(0))));
}

// Attribute values whose quotes never close.
void UnclosedQuotes(benchmark::State& state)
{
    Parse(state, Page("", "<a href=\"x.htm title='y>text <img alt=\"z ", "", static_cast<std::size_t>(state.range(0))));
}

// Thousands of nested tags that are never closed: each implicitly closes
// the one before, and tags the parser does not know are dropped.
std::string NestedPage(std::size_t size)
{
    return Page("<b><i><u>", "<div><li><span><font size=2><td>x", "", size);
}

void NestedTags(benchmark::State& state)
{
    Parse(state, NestedPage(static_cast<std::size_t>(state.range(0))));
}

// End tags of the element at the bottom of the open stack, each followed
// by its open tag again: every end tag re-opens the thirty elements it cut
// through, the most the element kinds allow.
std::string MisnestedPage(std::size_t size)
{
    static const char* const NAMES[] = {"b",   "i",   "u",  "em", "strong", "big", "cite", "dfn",
                                        "var", "sup", "sub", "h1", "h2",     "h3",  "h4",   "h5",
                                        "h6",  "a",   "address", "dd", "dt", "dl", "blockquote", "iframe",
                                        "center", "div", "dir", "ol", "ul", "select", "pre"};
    std::string head;
    std::string unit;
    for (const char* name : NAMES) {
        head += std::string("<") + name + ">";
        unit += std::string("</") + name + "><" + name + ">";
    }
    return Page(head, unit, "", size);
}

void MisnestedEndTags(benchmark::State& state)
{
    Parse(state, MisnestedPage(static_cast<std::size_t>(state.range(0))));
}

// A title that never closes, full of tag fragments to wipe.
void UnclosedTitle(benchmark::State& state)
{
    Parse(state, Page("<title>", "a <b>x</b> font>y <<<< >>>> <i ", "", static_cast<std::size_t>(state.range(0))));
}

// A meta tag whose value holds tag after tag: the repair stops at the
// keyword buffer's size.
void MetaWithEmbeddedTags(benchmark::State& state)
{
    Parse(state, Page("", "<meta name=\"description\" content=\"" + std::string(300, 'w') + "<br>w<p>w<hr>w",
                      "\">", static_cast<std::size_t>(state.range(0))));
}

// A comment that never closes, with many '>' inside.
void UnclosedComment(benchmark::State& state)
{
    Parse(state, Page("<!--", "a > b -> c >", "", static_cast<std::size_t>(state.range(0))));
}

// Tags longer than the keyword buffer.
void LongTags(benchmark::State& state)
{
    Parse(state, Page("", "<p " + std::string(6000, 'a') + " <x=\"<\">t", "", static_cast<std::size_t>(state.range(0))));
}

#define HTML_PAGE_SIZES RangeMultiplier(4)->Range(256 << 10, 4 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond)

BENCHMARK(OrdinaryPage)->HTML_PAGE_SIZES;
BENCHMARK(UnclosedQuotes)->HTML_PAGE_SIZES;
BENCHMARK(NestedTags)->HTML_PAGE_SIZES;
BENCHMARK(MisnestedEndTags)->HTML_PAGE_SIZES;
BENCHMARK(UnclosedTitle)->HTML_PAGE_SIZES;
BENCHMARK(MetaWithEmbeddedTags)->HTML_PAGE_SIZES;
BENCHMARK(UnclosedComment)->HTML_PAGE_SIZES;
BENCHMARK(LongTags)->HTML_PAGE_SIZES;

void PrintFootprint(const char* name, const std::string& page)
{
    const Footprint footprint = Measure(page);
    std::printf("%-22s %8zu bytes: %9llu nodes (%6.1f per KiB), tree %7.1f MiB, peak %s%7.1f MiB\n", name,
                page.size(), static_cast<unsigned long long>(footprint.nodes),
                static_cast<double>(footprint.nodes) * 1024.0 / static_cast<double>(page.size()),
                static_cast<double>(footprint.treeBytes) / (1024.0 * 1024.0), footprint.peakExact ? "" : "<=",
                static_cast<double>(footprint.peakBytes) / (1024.0 * 1024.0));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Smallest first, so that each parse sets a new peak for the process.
    constexpr std::size_t SIZE = 1 << 20;
    PrintFootprint("nested tags", NestedPage(SIZE));
    PrintFootprint("ordinary page", OrdinaryPageOf(SIZE));
    PrintFootprint("mis-nested end tags", MisnestedPage(SIZE));
    std::fflush(stdout);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
