// What kie shows of each result: over the pages of the Python documentation
// (python3.11-doc), at least nine of ten of the top ten summaries of twenty
// common queries hold a word of the query, highlighted, with the default
// stemming and without stemming; a word matched through its accents (the
// index folds them) is highlighted as written; every word a reader sees of
// a page is found.

#include "KieToolTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace KieSummariesTests {

using KieToolTesting::KieOutcome;
using KieToolTesting::Quoted;
using KieToolTesting::RunKie;

const char PAGES[] = "/usr/share/doc/python3.11/html";

// The summary line of every result: the line after its address.
std::vector<std::string> Summaries(const std::string& output)
{
    std::vector<std::string> summaries;
    std::istringstream lines(output);
    std::string line;
    bool address = false;
    while (std::getline(lines, line)) {
        if (address) {
            summaries.push_back(line.starts_with("   ") && !line.starts_with("   file://") ? line.substr(3) : "");
            address = false;
        }
        address = line.starts_with("   file://");
    }
    return summaries;
}

// Indexes the pages with `options`, runs each query for its first ten
// results and expects at most one in `oneIn` summaries to hold no query
// word.
void ExpectSummariesHoldAQueryWord(const std::string& options, const std::vector<const char*>& queries,
                                   std::size_t oneIn)
{
    Vorsk::Testing::ScratchDirectory scratch;
    const std::string index = Quoted(scratch.File("index"));
    const KieOutcome indexed = RunKie("index " + index + " " + PAGES + options);
    ASSERT_EQ(indexed.status, 0) << indexed.output;

    std::size_t shown = 0;
    std::size_t holding = 0;
    std::string without;
    for (const char* query : queries) {
        const KieOutcome answer = RunKie("query " + index + " '" + query + "' --count 10");
        ASSERT_EQ(answer.status, 0) << answer.output;
        const std::vector<std::string> summaries = Summaries(answer.output);
        EXPECT_EQ(summaries.size(), 10u) << query << "\n" << answer.output;
        for (const std::string& summary : summaries) {
            ++shown;
            // The summary holds a query word when kie marked one.
            if (summary.find('*') != std::string::npos)
                ++holding;
            else
                without += std::string(query) + ": " + summary + "\n";
        }
    }
    std::printf("%zu of %zu summaries hold a query word\n", holding, shown);
    EXPECT_LE((shown - holding) * oneIn, shown) << holding << " of " << shown << "; without one:\n" << without;
}

TEST(KieSummaries, NineInTenOfTheTopSummariesOfCommonQueriesHoldAQueryWord)
{
    if (!std::filesystem::is_directory(PAGES))
        GTEST_SKIP() << "no pages in " << PAGES << " (python3.11-doc)";
    ExpectSummariesHoldAQueryWord(" --html", {
        "thread pool",       "list comprehension", "asyncio event loop", "regular expression", "decorator",
        "exception handling", "open file",         "dictionary",         "unicode string",     "socket",
        "json",              "subprocess",         "datetime timezone",  "logging",            "class inheritance",
        "generator",         "lambda",             "import module",      "virtual environment", "unit test",
    }, 10);
}

// Without stemming, over every file of the pages (their sources too): a
// page whose summary lacks the query's words shows the sentence of its
// text that holds them, so that hardly any summary lacks them (13 of 200
// did where only the summary was read).
TEST(KieSummaries, WithoutStemmingTheTextsSentencesShowTheQuery)
{
    if (!std::filesystem::is_directory(PAGES))
        GTEST_SKIP() << "no pages in " << PAGES << " (python3.11-doc)";
    ExpectSummariesHoldAQueryWord(" --stemming 4", {
        "csv",       "json",       "regular expression", "thread",         "socket",
        "datetime",  "sort list",  "dictionary",         "exception",      "file open",
        "subprocess", "decorator", "class inheritance",  "unicode string", "logging",
        "unittest",  "async",      "path",               "random number",  "format string",
    }, 40);
}

TEST(KieSummaries, AWordMatchedThroughItsAccentsIsHighlighted)
{
    Vorsk::Testing::ScratchDirectory scratch;
    std::filesystem::create_directories(scratch.File("docs"));
    std::ofstream(scratch.File("docs/baker.txt")) << "Bakery\nHerr M\xc3\xbcller backt Brot am Markt.\n";
    std::ofstream(scratch.File("docs/street.html"))
        << "<html><head><title>Stra\xc3\x9f" "e</title></head><body><p>Die gro\xc3\x9f" "e Stra\xc3\x9f" "e "
           "f\xc3\xbchrt zum Caf\xc3\xa9.</p></body></html>";
    const std::string index = Quoted(scratch.File("index"));
    ASSERT_EQ(RunKie("index " + index + " " + Quoted(scratch.File("docs"))).status, 0);
    struct Case {
        const char* query;
        const char* highlighted;
    };
    for (const Case& c : {Case{"muller", "*M\xc3\xbcller*"}, Case{"M\xc3\xbcller", "*M\xc3\xbcller*"},
                          Case{"cafe", "*Caf\xc3\xa9*"}, Case{"strasse", "*Stra\xc3\x9f" "e*"}}) {
        const KieOutcome answer = RunKie("query " + index + " '" + c.query + "'");
        EXPECT_NE(answer.output.find("1 document matches"), std::string::npos) << c.query << "\n" << answer.output;
        EXPECT_NE(answer.output.find(c.highlighted), std::string::npos) << c.query << "\n" << answer.output;
    }
}

TEST(KieSummaries, EveryWordAReaderSeesIsFound)
{
    // A word written with soft hyphens and word joiners, which read as
    // nothing; words inside and after 40,000 nested elements (b, i, table,
    // tr, td), past the parser's depth bound.
    Vorsk::Testing::ScratchDirectory scratch;
    std::filesystem::create_directories(scratch.File("docs"));
    std::ofstream(scratch.File("docs/hidden.html"))
        << "<html><head><meta charset=\"utf-8\"><title>Hidden</title></head><body><p>seenword "
           "rvc&shy;victim\xc2\xadhtml\xe2\x81\xa0word</p></body></html>";
    {
        std::ofstream deep(scratch.File("docs/deep.html"));
        deep << "<html><body><p>beforedeepword</p>";
        for (int i = 0; i < 8000; ++i)
            deep << "<b><i><table><tr><td>";
        deep << "insidedeepword ";
        for (int i = 0; i < 8000; ++i)
            deep << "</td></tr></table></i></b>";
        deep << "<p>afterdeepword</p></body></html>";
    }
    const std::string index = Quoted(scratch.File("index"));
    const KieOutcome indexed = RunKie("index " + index + " " + Quoted(scratch.File("docs")));
    ASSERT_EQ(indexed.status, 0) << indexed.output;
    for (const char* word : {"seenword", "rvcvictimhtmlword", "beforedeepword", "insidedeepword", "afterdeepword"}) {
        const KieOutcome answer = RunKie("query " + index + " " + word);
        EXPECT_NE(answer.output.find("1 document matches"), std::string::npos) << word << "\n" << answer.output;
    }
}

} // namespace KieSummariesTests
