#pragma once
// Real query texts for the engine's tests and benchmarks: the page titles of
// the Python 3.11 documentation (Debian package python3.11-doc), each as typed
// and in operator, phrase, proximity and field variants. Every query comes
// with the same request in Xapian's query syntax, for benchmarks beside it.

#include <string>
#include <vector>

namespace QueryCorpus {

struct Query {
    std::u16string text;  // the query as a user types it
    std::string xapian;   // the same request for Xapian's QueryParser (UTF-8)
};

// The folder the titles are read from.
inline constexpr const char* PYTHON_DOC_HTML = "/usr/share/doc/python3.11/html";

// The page titles of every HTML file under `folder`, in path order, without
// the documentation's own suffix (" — Python 3.11.2 documentation").
// Empty when the folder is missing.
std::vector<std::u16string> PageTitles(const std::string& folder = PYTHON_DOC_HTML);

// The queries made from the titles: for a title with at least two plain words
// (letters and digits, not an operator keyword) w1, w2, ..., its operator,
// phrase, proximity and field variants as well.
std::vector<Query> Queries(const std::string& folder = PYTHON_DOC_HTML);

} // namespace QueryCorpus
