#pragma once
// Large generated web pages for the tests and benchmarks of what a page
// costs its conversion: the markup that costs an HTML parse tree the most
// (small elements, links) and a page of one long text.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZorvoConverters::Testing {

struct LargePageKind {
    const char* name;
    // The filler's n-th piece.
    std::string (*piece)(std::size_t n);
};

inline const LargePageKind LARGE_PAGE_KINDS[] = {
    {"small elements", [](std::size_t n) { return "<p><b>w" + std::to_string(n % 1000) + "</b></p>"; }},
    {"links",
     [](std::size_t n) {
         return "<a href=\"/p" + std::to_string(n) + ".html\">l" + std::to_string(n % 1000) + "</a>\n";
     }},
    {"plain sentences",
     [](std::size_t n) {
         return "The keeper climbs the stairs of the tower every evening and lights lamp " +
                std::to_string(n % 1000) + ". ";
     }},
};

// `head`, the kind's pieces until the page holds `bytes` bytes with `tail`
// (one piece more at most), then `tail`.
inline std::string LargePage(const LargePageKind& kind, std::uint64_t bytes, const std::string& head,
                             const std::string& tail)
{
    std::string page = head;
    page.reserve(bytes + 128);
    for (std::size_t n = 0; page.size() + tail.size() < bytes; ++n)
        page += kind.piece(n);
    return page + tail;
}

} // namespace ZorvoConverters::Testing
