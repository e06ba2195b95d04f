// The query front on real queries, beside the peer Debian has.
//
//   corpus    every query of the python3.11-doc title set (titles as typed,
//             with OR, AND and groups, NOT, NEAR, weighted NEAR, phrase and
//             field variants) preprocessed, lexed and parsed into the plain
//             tree other libraries read; Xapian's QueryParser::parse_query
//             on the same requests in its own syntax (title: prefix, date
//             and number ranges), default flags
//   printed   the same queries parsed and printed in the stemmed normal
//             form pinned results key by (Porter); Xapian's parse_query
//             with its English stemmer and Query::get_description
//   parsed    the parsed query's lists (KIEParsedQuery), no peer
//   hostile   1 MiB of "(", " #", "@", "-" or plain words, parsed or
//             refused once each
//
// Prints queries per second for both (best of three runs) and the ratio
// ours / Xapian's (above 1: ours is faster), then the time of each hostile
// query and its outcome.
//
// Run: build/bin/QueryParseBench [folder of HTML pages]

#include <KeywordIndexEngine/KIEParsedQuery.h>
#include <KeywordIndexEngine/KIEQuerySyntax.h>

#include <VorskLanguage/VorskLanguage.h>

#include <Platform/Utf8.h>

#include "tests/query/QueryCorpus.h"

#if KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of three runs, each of rounds over the whole set until at least
// 0.4 s have passed: the machine is shared, and the best run is the one
// least disturbed.
template <typename Parse>
double QueriesPerSecond(std::size_t count, Parse&& parse)
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        std::size_t done = 0;
        const Clock::time_point start = Clock::now();
        double elapsed = 0;
        do {
            for (std::size_t i = 0; i < count; ++i)
                parse(i);
            done += count;
            elapsed = Seconds(start);
        } while (elapsed < 0.4);
        best = std::max(best, static_cast<double>(done) / elapsed);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : QueryCorpus::PYTHON_DOC_HTML;
    const std::vector<QueryCorpus::Query> queries = QueryCorpus::Queries(folder);
    if (queries.empty()) {
        std::fprintf(stderr, "no HTML pages with titles under %s (install python3.11-doc)\n", folder.c_str());
        return 1;
    }
    const VorskLanguage::Language language(VorskLanguage::Language::NO_STEMMING);

    std::size_t refused = 0;
    std::size_t nodes = 0;
    for (const QueryCorpus::Query& query : queries) {
        const Tolvan::KIEQueryParse parse = Tolvan::KIEQuerySyntax::Parse(query.text, language, false);
        refused += parse.error ? 1 : 0;
        nodes += parse.trees.size();
    }
    std::printf("%zu queries from %s, %zu refused\n", queries.size(), folder.c_str(), refused);

    const double ours = QueriesPerSecond(queries.size(), [&](std::size_t i) {
        const Tolvan::KIEQueryParse parse = Tolvan::KIEQuerySyntax::Parse(queries[i].text, language, false);
        nodes += parse.trees.size();
    });
    std::printf("%-34s %12.0f queries/s\n", "ours: preprocess, lex, parse", ours);

#if KYTO_BENCH_XAPIAN
    Xapian::QueryParser parser;
    parser.add_prefix("title", "XT");
    parser.add_rangeprocessor(new Xapian::DateRangeProcessor(0, "date:"));
    parser.add_rangeprocessor(new Xapian::NumberRangeProcessor(1, "size:"));
    std::size_t xapianRefused = 0;
    for (const QueryCorpus::Query& query : queries) {
        try {
            parser.parse_query(query.xapian);
        } catch (const Xapian::QueryParserError&) {
            ++xapianRefused;
        }
    }
    std::size_t terms = 0;
    const double xapian = QueriesPerSecond(queries.size(), [&](std::size_t i) {
        try {
            terms += parser.parse_query(queries[i].xapian).get_length();
        } catch (const Xapian::QueryParserError&) {
        }
    });
    std::printf("%-34s %12.0f queries/s (%zu refused)\n", "Xapian: QueryParser::parse_query", xapian,
                xapianRefused);
    std::printf("%-34s %12.2f\n", "ratio ours / Xapian", ours / xapian);
    if (terms == 0)
        std::printf("(no terms)\n");
#else
    std::printf("Xapian (libxapian-dev) not found: no peer\n");
#endif

    const VorskLanguage::Language porter(VorskLanguage::Language::PORTER_STEMMING);
    std::size_t printedUnits = 0;
    const double printed = QueriesPerSecond(queries.size(), [&](std::size_t i) {
        printedUnits += Tolvan::KIEQuerySyntax::Print(queries[i].text, porter, true, true).size();
    });
    std::printf("%-34s %12.0f queries/s\n", "ours: parse, print stemmed form", printed);
#if KYTO_BENCH_XAPIAN
    Xapian::QueryParser stemming;
    stemming.add_prefix("title", "XT");
    stemming.add_rangeprocessor(new Xapian::DateRangeProcessor(0, "date:"));
    stemming.add_rangeprocessor(new Xapian::NumberRangeProcessor(1, "size:"));
    stemming.set_stemmer(Xapian::Stem("english"));
    stemming.set_stemming_strategy(Xapian::QueryParser::STEM_ALL);
    const double described = QueriesPerSecond(queries.size(), [&](std::size_t i) {
        try {
            printedUnits += stemming.parse_query(queries[i].xapian).get_description().size();
        } catch (const Xapian::QueryParserError&) {
        }
    });
    std::printf("%-34s %12.0f queries/s\n", "Xapian: parse stemmed, describe", described);
    std::printf("%-34s %12.2f\n", "ratio ours / Xapian", printed / described);
#endif
    std::size_t lists = 0;
    const double parsedQueries = QueriesPerSecond(queries.size(), [&](std::size_t i) {
        const Tolvan::KIEParsedQuery parsed(queries[i].text, language, nullptr);
        lists += parsed.MandatoryTerms().size() + parsed.OptionalTerms().size();
    });
    std::printf("%-34s %12.0f queries/s\n", "ours: parsed query lists", parsedQueries);
    if (printedUnits == 0 || lists == 0)
        std::printf("(nothing printed)\n");

    const struct {
        const char* name;
        std::u16string piece;
    } hostile[] = {
        {"\"(\"", u"("}, {"\" #\"", u" #"}, {"\"@\"", u"@"}, {"\"-\"", u"-"}, {"plain words", u"word "},
    };
    for (const auto& h : hostile) {
        std::u16string query;
        while (query.size() < (1u << 20))
            query += h.piece;
        const Clock::time_point start = Clock::now();
        const Tolvan::KIEQueryParse parse = Tolvan::KIEQuerySyntax::Parse(query, language, false);
        const double seconds = Seconds(start);
        std::printf("1 MiB of %-12s %8.1f ms  %s\n", h.name, seconds * 1000,
                    parse.error ? ("refused: " + Platform::NarrowToUtf8(parse.error->GetLabel())).c_str()
                                : "parsed");
    }
    return nodes == 0 ? 1 : 0;
}
