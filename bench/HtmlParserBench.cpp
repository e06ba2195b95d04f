// Parsing throughput of the HTML document parser. Every kind of page runs at
// 256 KiB, 1 MiB and 4 MiB: the bytes per second stay level as the page
// grows (and the fitted complexity is O(N)) when the parse is linear.

#include <VorskFile/VorskStaticMemoryBuffer.h>
#include <VorskParser/VorskHtmlDocParser.h>
#include <VorskParser/VorskHtmlDocTree.h>
#include <VorskParser/VorskHtmlKeywordTable.h>

#include <benchmark/benchmark.h>

#include <cstdint>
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
}

// An ordinary page: headings, paragraphs with links and images, tables.
void OrdinaryPage(benchmark::State& state)
{
    Parse(state, Page("<html><head><title>Report</title><meta name=\"keywords\" content=\"a, b\"></head><body>",
                      "<h2>Section</h2><p>Some <b>bold</b> text with a <a href=\"page.htm?x=1&amp;y=2\">link"
                      "</a> and an <img src=\"i.gif\" alt=\"image\">.\n<table><tr><td>1</td><td>two</td></tr>"
                      "</table><ul><li>one<li>two</ul>\n",
                      "</body></html>", static_cast<std::size_t>(state.range(0))));
}

// Attribute values whose quotes never close.
void UnclosedQuotes(benchmark::State& state)
{
    Parse(state, Page("", "<a href=\"x.htm title='y>text <img alt=\"z ", "", static_cast<std::size_t>(state.range(0))));
}

// Thousands of nested tags that are never closed: each implicitly closes
// the one before, and tags the parser does not know are dropped.
void NestedTags(benchmark::State& state)
{
    Parse(state, Page("<b><i><u>", "<div><li><span><font size=2><td>x", "", static_cast<std::size_t>(state.range(0))));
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

} // namespace
