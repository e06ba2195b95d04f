#pragma once
// The link graph of a folder of HTML pages, as the project's HTML
// tokenizer reads it: for each page (a file URI) the URIs its <a href>
// links point to, fragments dropped, relative links resolved against the
// page. Used by the real-data tests and the benchmark.

#include <string>
#include <utility>
#include <vector>

namespace LinksRankingEngineNS::Testing {

struct PageLinks {
    std::string uri;
    std::vector<std::string> links;
};

// Every "*.html" page below `root` (at most `limit`), in file-system order.
std::vector<PageLinks> ReadPageLinks(const std::string& root, std::size_t limit = ~std::size_t(0));

} // namespace LinksRankingEngineNS::Testing
