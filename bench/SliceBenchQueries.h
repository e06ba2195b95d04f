#pragma once
// The queries of the slice query benchmarks: each one's text for the slice
// and its tree for Xapian (words in order; AND, OR or a phrase of them, or
// the words a prefix begins, ORed).

#include <string>
#include <vector>

#if KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

namespace SliceBenchQueries {

struct BenchQuery {
    const char16_t* Text;
    std::vector<std::string> Words;
    enum Kind { WORD, AND, OR, PHRASE, PREFIX } Operator;
};

// Words, AND, OR and phrases over the python pages' vocabulary.
inline const std::vector<BenchQuery>& PlainQueries()
{
    static const std::vector<BenchQuery> queries = {
        {u"thread", {"thread"}, BenchQuery::WORD},
        {u"socket", {"socket"}, BenchQuery::WORD},
        {u"dictionary", {"dictionary"}, BenchQuery::WORD},
        {u"list and sort", {"list", "sort"}, BenchQuery::AND},
        {u"file and encoding", {"file", "encoding"}, BenchQuery::AND},
        {u"tuple or dictionary", {"tuple", "dictionary"}, BenchQuery::OR},
        {u"\"standard library\"", {"standard", "library"}, BenchQuery::PHRASE},
        {u"\"regular expression\"", {"regular", "expression"}, BenchQuery::PHRASE},
    };
    return queries;
}

// The query texts are ASCII.
inline std::string Narrow(const char16_t* text)
{
    return std::string(text, text + std::char_traits<char16_t>::length(text));
}

#if KYTO_BENCH_XAPIAN
inline Xapian::Query XapianQuery(const BenchQuery& query, const Xapian::Database& database)
{
    std::vector<Xapian::Query> words;
    if (query.Operator == BenchQuery::PREFIX) {
        const std::string& prefix = query.Words.front();
        for (Xapian::TermIterator term = database.allterms_begin(prefix); term != database.allterms_end(prefix); ++term)
            words.emplace_back(*term);
        return Xapian::Query(Xapian::Query::OP_OR, words.begin(), words.end());
    }
    for (const std::string& word : query.Words)
        words.emplace_back(word);
    switch (query.Operator) {
    case BenchQuery::AND:
        return Xapian::Query(Xapian::Query::OP_AND, words.begin(), words.end());
    case BenchQuery::OR:
        return Xapian::Query(Xapian::Query::OP_OR, words.begin(), words.end());
    case BenchQuery::PHRASE:
        return Xapian::Query(Xapian::Query::OP_PHRASE, words.begin(), words.end());
    default:
        return words.front();
    }
}
#endif

} // namespace SliceBenchQueries
