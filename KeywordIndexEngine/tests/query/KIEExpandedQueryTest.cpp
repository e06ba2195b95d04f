// The expanded query: the thesaurus forms of words, phrases and field values
// with a small thesaurus, and over the python3.11-doc query set with a
// thesaurus built from mythes-en-us.

#include <KeywordIndexEngine/KIEExpandedQuery.h>

#include "QueryCorpus.h"
#include "QuerySyntaxSupport.h"

#include <VorskLanguage/VorskThesaurus.h>

#include <VorskBase/VorskString.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using QuerySyntaxSupport::Narrow;
using QuerySyntaxSupport::Wide;
using Tolvan::KIEExpandedQuery;
using VorskLanguage::Language;
using VorskLanguage::Thesaurus;
namespace Syntax = Tolvan::KIEQuerySyntax;

// car -> automobile, auto; "motor car" -> automobile; colour => color.
const Thesaurus& CarThesaurus()
{
    // Built once on first use and shared by the tests, which is sound because it is const
    // afterwards. It is not deleted, so no destructor runs at exit.
    static const Thesaurus* const thesaurus = [] {
        auto* t = new Thesaurus(Language::NO_STEMMING);
        t->AddKeyword(u"car", {u"automobile", u"auto"}, Thesaurus::Or, false);
        t->AddKeyword(u"motor car", {u"automobile"}, Thesaurus::Or, false);
        // Replace puts the synonym in the keyword's place, while Or keeps the keyword in front:
        // "colour" becomes "color", but "car" becomes "(car OR automobile OR auto)".
        t->AddKeyword(u"colour", {u"color"}, Thesaurus::Replace, false);
        t->AddKeyword(u"cab", {u"taxi cab", u"hack"}, Thesaurus::Or, false);
        t->AddKeyword(u"shop", {u"retail store"}, Thesaurus::Replace, false);
        // "near" and "Or" are spelled like query operators, so printing them bare would change the
        // meaning of the expanded query.
        t->AddKeyword(u"about", {u"near", u"around", u"Or"}, Thesaurus::Or, false);
        return t;
    }();
    return *thesaurus;
}

// Expands with the small thesaurus unless another is given, and leaves field values alone unless
// asked.
std::string Expanded(const std::string& query, bool expandFields = false,
                     const Thesaurus& thesaurus = CarThesaurus())
{
    return Narrow(KIEExpandedQuery(Wide(query), thesaurus, expandFields).ExpandedQuery());
}

TEST(KIEExpandedQuery, WidensWordsAndPhrases)
{
    // Lookup ignores case but the typed spelling is kept, so "Car" leads its own group. The text
    // is printed anew from the parsed query: doubled spaces shrink and an explicit "and" vanishes.
    // Words under "not" or beside "near" are not widened, though the rest of the query is, as in
    // "not car colour".
    const struct {
        const char* query;
        const char* expanded;
    } cases[] = {
        {"car", "(car OR automobile OR auto)"},
        {"Car", "(Car OR automobile OR auto)"},
        {"CAR wheel", "(CAR OR automobile OR auto) wheel"},
        {"\"motor car\"", "(\"motor car\" OR automobile)"},
        {"\"Motor  Car\" wheel", "(\"Motor Car\" OR automobile) wheel"},
        {"\"red car\" car", "\"red car\" (car OR automobile OR auto)"},
        {"colour wheel", "color wheel"},
        {"shop", "\"retail store\""},
        {"cab", "(cab OR \"taxi cab\" OR hack)"},
        // Synonyms the lexer would read as operators are quoted.
        {"about x", "(about OR \"near\" OR around OR \"Or\") x"},
        {"car or bike", "(car OR automobile OR auto) or bike"},
        {"bike and car", "bike (car OR automobile OR auto)"},
        {"not car", ""},
        {"not car colour", "not car color"},
        {"car near wheel", "car near wheel"},
        {"wheel near car", "wheel near car"},
        {"car near wheel car", "car near wheel (car OR automobile OR auto)"},
        {"\"motor car\" near:3 wheel", "\"motor car\" near:3 wheel"},
        {"@t=car", ""},
        {"bike wheel", ""},
        {"", ""},
        // A parse error leaves the partial tree to expand.
        {"\"car x\" = car", ""},
        {"(car", "(car OR automobile OR auto)"},
    };
    // An empty result is not an error: "bike wheel" has no term in the thesaurus and gives ""
    // instead of the query itself. "car near wheel", by contrast, comes back as its own text.
    for (const auto& c : cases)
        EXPECT_EQ(Expanded(c.query), c.expanded) << c.query;
}

TEST(KIEExpandedQuery, WidensEqualFieldValuesOnRequest)
{
    // Only = and == with a single value are widened, into a comma-separated list, or into one
    // value for a Replace entry. Other comparisons and existing lists give "". In "@t=bike car"
    // the field takes only "bike", so "car" is widened as a free word.
    const struct {
        const char* query;
        const char* expanded;
    } cases[] = {
        {"@t=car", "@t = (car, automobile, auto)"},
        {"@T==Car", "@t == (Car, automobile, auto)"},
        {"@t=\"motor car\"", "@t = (\"motor car\", automobile)"},
        {"@t=colour", "@t = color"},
        {"@t<car", ""},
        {"@t<>car", ""},
        {"@t=(car, bike)", ""},
        {"@t=bike car", "@t = bike (car OR automobile OR auto)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expanded(c.query, true), c.expanded) << c.query;
}

TEST(KIEExpandedQuery, EmptyThesaurusExpandsNothing)
{
    // Field expansion is switched on as well, so neither route may produce text when there is
    // nothing to look up.
    const Thesaurus empty(Language::NO_STEMMING);
    EXPECT_EQ(Expanded("car", true, empty), "");
}

// The synonyms of mythes-en-us ("word|meanings", then one line per meaning:
// "(pos)|synonym|synonym (generic term)|..."), for the keywords in `wanted`
// (lower case): each keyword's synonyms across its meanings, annotations
// dropped, first occurrence kept, the keyword itself left out.
std::map<std::u16string, std::vector<std::u16string>> MythesSynonyms(const std::set<std::u16string>& wanted)
{
    std::map<std::u16string, std::vector<std::u16string>> synonyms;
    std::ifstream in("/usr/share/mythes/th_en_US_v2.dat");
    std::string line;
    std::getline(in, line);  // the encoding, UTF-8
    while (std::getline(in, line)) {
        const std::size_t bar = line.find('|');
        if (bar == std::string::npos)
            continue;
        const std::u16string keyword = Vorsk::ToLower(Wide(line.substr(0, bar)));
        // The number after the bar says how many meaning lines follow: "word|2" means that the
        // next two lines belong to this keyword.
        const int meanings = std::atoi(line.c_str() + bar + 1);
        // Null marks a keyword nobody asked for. Its meaning lines must still be read below, or
        // the outer loop would take them for keyword lines.
        std::vector<std::u16string>* list = wanted.count(keyword) != 0 ? &synonyms[keyword] : nullptr;
        // The count is tested before the read, so no line of the next keyword is consumed.
        for (int m = 0; m < meanings && std::getline(in, line); ++m) {
            if (list == nullptr)
                continue;
            std::istringstream fields(line);
            std::string field;
            std::getline(fields, field, '|');  // the part of speech
            while (std::getline(fields, field, '|')) {
                // Cuts the annotation, so "automobile (generic term)" becomes "automobile".
                const std::size_t note = field.find(" (");
                if (note != std::string::npos)
                    field.resize(note);
                const std::u16string synonym = Wide(field);
                if (synonym.empty() || Vorsk::ToLower(synonym) == keyword)
                    continue;
                // Duplicates are found without regard to case, and a linear search keeps the
                // synonyms in file order with the spelling that came first.
                bool seen = false;
                for (const std::u16string& s : *list)
                    seen = seen || Vorsk::ToLower(s) == Vorsk::ToLower(synonym);
                if (!seen)
                    list->push_back(synonym);
            }
        }
    }
    return synonyms;
}

TEST(KIEExpandedQuery, ExpandedTitleQueriesParse)
{
    const std::vector<QueryCorpus::Query> queries = QueryCorpus::Queries();
    if (queries.empty() || !std::ifstream("/usr/share/mythes/th_en_US_v2.dat"))
        GTEST_SKIP() << "python3.11-doc or mythes-en-us is not installed";
    const Language language(Language::NO_STEMMING);

    // The keywords the queries can look up: their words, in lower case.
    std::set<std::u16string> wanted;
    // Loading only words that occur in the queries keeps the thesaurus small without changing what
    // these queries can look up.
    for (const QueryCorpus::Query& query : queries) {
        for (const std::u16string& word : Syntax::ExtractWords(query.text, language))
            wanted.insert(word);
    }
    Thesaurus thesaurus(Language::NO_STEMMING);
    std::size_t keywords = 0;
    const std::map<std::u16string, std::vector<std::u16string>> mythes = MythesSynonyms(wanted);
    for (const auto& [keyword, synonyms] : mythes) {
        // A keyword whose synonyms the thesaurus refuses (one that prepares
        // to the keyword itself, or to nothing) is left out.
        try {
            // The count goes up only if AddKeyword did not throw, so it holds the accepted
            // keywords.
            thesaurus.AddKeyword(keyword, synonyms, Thesaurus::Or, false);
            ++keywords;
        } catch (const VorskLanguage::ThesaurusException&) {
        }
    }
    // Guards against a hollow pass: with hardly any keywords, few queries would expand and the
    // loop below would check little.
    ASSERT_GT(keywords, 100u);

    std::size_t expanded = 0;
    for (const QueryCorpus::Query& query : queries) {
        // Queries that fail to parse on their own are skipped, so an error found below comes from
        // the expansion.
        if (Syntax::Parse(query.text, language, false).error)
            continue;
        const std::u16string text = KIEExpandedQuery(query.text, thesaurus, true).ExpandedQuery();
        if (text.empty())
            continue;
        ++expanded;
        // The expanded text is parsed again with the same language and flag as the original query,
        // so synonyms that are printed wrongly show up as parse errors.
        const Tolvan::KIEQueryParse parse = Syntax::Parse(text, language, false);
        EXPECT_FALSE(parse.error) << Narrow(query.text) << " -> " << Narrow(text);
    }
    // Measured against all queries, including those skipped for parse errors.
    EXPECT_GT(expanded, queries.size() / 2);

    // One known word expands to exactly its synonyms.
    Thesaurus::ThesaurusNode entry;
    // Takes the synonyms as the thesaurus stores them, which is also the order in which they must
    // be printed.
    ASSERT_TRUE(thesaurus.FindSynonym(u"module", entry));
    std::u16string expected = u"(module";
    // A synonym with a space has to be quoted to remain one phrase: x and "y z" would give (module
    // OR x OR "y z").
    for (const std::u16string& synonym : entry.synonyms)
        expected += u" OR " + (synonym.find(u' ') == std::u16string::npos ? synonym : u"\"" + synonym + u"\"");
    expected += u")";
    EXPECT_EQ(Narrow(KIEExpandedQuery(u"module", thesaurus, false).ExpandedQuery()), Narrow(expected));
    // Without stemming, the thesaurus must hand back the synonyms just as they were read, in the
    // same order.
    EXPECT_EQ(entry.synonyms, mythes.at(u"module"));
}

} // namespace
