#pragma once
// Hostile pages for the tests of the HTML parsers and of what reads their
// trees, kept apart from VorskTestSupport.h so that only those tests see it.

#include <cstddef>
#include <string>

namespace Vorsk::Testing {

// Thirty-one elements opened, then `units` times, for each of them, its end
// tag (which cuts through the thirty others), its open tag again and `text`.
inline std::string MisnestedEndTagsPage(std::size_t units, const std::string& text)
{
    static const char* const NAMES[] = {"b",   "i",   "u",   "em", "strong", "big", "cite",    "dfn",
                                        "var", "sup", "sub", "h1", "h2",     "h3",  "h4",      "h5",
                                        "h6",  "a",   "dd",  "dt", "dl",     "ol",  "ul",      "pre",
                                        "blockquote", "center", "div", "dir", "select", "iframe", "address"};
    std::string page;
    for (const char* name : NAMES)
        page += std::string("<") + name + ">";
    for (std::size_t k = 0; k < units; ++k) {
        for (const char* name : NAMES)
            page += std::string("</") + name + "><" + name + ">" + text;
    }
    return page;
}

} // namespace Vorsk::Testing
