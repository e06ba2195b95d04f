// The query evaluator over small indexes written through the stores: stop
// words, missing words, negation, proximity, wildcards, the word limits,
// phrases, invalid trees, the ranked road and the field expressions; and,
// for random trees, the document sets of a brute-force evaluator applying
// the same rules to the documents' words.

#include "../support/EvaluationFixture.h"

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/QueryEvaluation.h>

#include "../../src/engine/SliceEvaluationView.h"

#include <Platform/Utf8.h>

#include "VorskTestSupport.h"
#include "VorskSoak.h"

#include <VorskCore/VorskBitVector.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace TermEvaluatorTests {

using EvaluationFixture::ModelDocument;
using Tolvan::KIEQueryNode;
using Tolvan::KIEQueryTokenTypes;
using Tolvan::QueryEvaluationOptions;
using Tolvan::QueryEvaluationResult;
using Tolvan::QueryException;
using IdSet = std::set<std::uint32_t>;

// Months are given as people write them, 1 to 12. The call passes one less, so January goes to
// Vorsk::DateTime as 0. The result is in seconds, which lets the model subtract spans such as 3600
// or 86400 from it.
std::int32_t UTC(int year, int month, int day, int hour, int minute, int second)
{
    return Vorsk::DateTime(year, month - 1, day, hour, minute, second, true).UTCTime();
}

// Splits on spaces and drops empty pieces, so an empty text gives an empty list. The index of a
// word in the result is its position in the document, which the proximity and phrase expectations
// count on.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        // When no space is left, find returns npos, the largest size_t, so the minimum is the
        // text's length. The last word is then taken whole, and start moves past the end, which
        // stops the loop.
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Without a predicate all ids below count are allowed. The bit index is the document id, so count
// has to cover the whole model.
Vorsk::BitVector AllowedBits(std::uint32_t count, const std::function<bool(std::uint32_t)>& allowed = nullptr)
{
    Vorsk::BitVector bits(count, false);
    for (std::uint32_t i = 0; i < count; ++i)
        bits.set(i, !allowed || allowed(i));
    return bits;
}

// Going through a set drops order and repeats, so comparisons made with it check which documents
// were found and not how they were listed.
IdSet Ids(const QueryEvaluationResult& result)
{
    return IdSet(result.DocumentIDs.begin(), result.DocumentIDs.end());
}

// The hand-made documents of the edge cases.
std::vector<ModelDocument> EdgeModel(std::int32_t now)
{
    // Cuts the seconds since midnight off the clock. With the suite's 14:00 that is 50400 seconds,
    // and document 8, 43200 seconds before this midnight, lands at noon of the day before.
    const std::int32_t todayMidnight = now - now % 86400;
    const auto doc = [](const std::string& words, const std::string& title, std::int32_t size, std::int32_t date) {
        ModelDocument document;
        document.Words = Words(words);
        document.Title = Words(title);
        document.Size = size;
        // Half the size, so price bounds follow from the sizes: a price above 4.5 needs a size
        // above 9, which documents 0 and 2 have.
        document.Price = size / 2.0;
        document.Date = date;
        return document;
    };
    // The place in this list is the document id used in the expected sets. Inserting or reordering
    // entries shifts those ids, and changing a word, title, size or date alters the sets that
    // depend on it.
    return {
        doc("the cat sat mat", "report", 10, UTC(2004, 1, 15, 10, 30, 45)),              // 0
        doc("cat sat the mat", "annual report", -3, UTC(2004, 1, 15, 23, 59, 59)),       // 1
        doc("dog red blue cat", "report", 20, UTC(2004, 1, 16, 0, 0, 0)),                // 2
        doc("cat f f f f f f f f f f dog", "", 1, UTC(2004, 2, 1, 12, 0, 0)),            // 3: 11 apart
        doc("cat f f f dog", "cat report", 2, UTC(2004, 3, 1, 0, 0, 0)),                 // 4: 4 apart
        doc("cat f f dog", "blue", 3, UTC(2004, 3, 2, 0, 0, 0)),                         // 5: 3 apart
        doc("red cow", "", 4, now - 3600),                                               // 6
        doc("red", "red", 5, now - 3 * 3600),                                            // 7
        doc("blue", "", 6, todayMidnight - 43200),                                       // 8: yesterday
        doc("blue red", "", 7, now - 5 * 86400),                                         // 9
        doc("mat", "", 8, now - 10 * 86400),                                             // 10
    };
}

// The index is built once and shared by the tests of this fixture, so a test that changes it, as
// the alias test does with the lexicon, must undo the change before it ends.
class TermEvaluator : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_Scratch = new Vorsk::Testing::ScratchDirectory();
        // The clock every query of the suite reads: a leap day's afternoon,
        // so that "now - 1h" and "now - 3h" are both today.
        s_Now = UTC(2024, 2, 29, 14, 0, 0);
        // Needs both earlier steps: the index path lies in the scratch directory, and the relative
        // dates of documents 6 to 10 are worked out from s_Now.
        s_Index = new EvaluationFixture::Index(s_Scratch->File("edge"), EdgeModel(s_Now));
    }
    static void TearDownTestSuite()
    {
        // The index goes before the directory that its path lies in.
        delete s_Index;
        delete s_Scratch;
        s_Index = nullptr;
        s_Scratch = nullptr;
    }

    // Runs the whole way from query text to result. A Now of 0 counts as unset and is replaced by
    // the suite's clock, so relative dates do not depend on the day the test runs; a null allowed
    // means every document of the model.
    static QueryEvaluationResult Text(const std::u16string& query, QueryEvaluationOptions options = {},
                                      const Vorsk::BitVector* allowed = nullptr)
    {
        if (options.Now == 0)
            options.Now = s_Now;
        const Vorsk::BitVector all = AllowedBits(static_cast<std::uint32_t>(s_Index->model.size()));
        return Tolvan::EvaluateQueryText(query, allowed ? *allowed : all, s_Index->slice, s_Index->lexicon,
                                         s_Index->rotated, s_Index->ranking, options);
    }
    // Takes a ready tree and so skips the parser. Tests use it for shapes and node texts they want
    // to hand to the evaluator exactly as written, such as a NOT with two children.
    static QueryEvaluationResult Tree(const KIEQueryNode& root, QueryEvaluationOptions options = {})
    {
        if (options.Now == 0)
            options.Now = s_Now;
        const Vorsk::BitVector all = AllowedBits(static_cast<std::uint32_t>(s_Index->model.size()));
        return Tolvan::EvaluateQueryTree(root, all, s_Index->slice, s_Index->lexicon, s_Index->rotated,
                                         s_Index->ranking, options);
    }
    static IdSet Query(const std::u16string& query, QueryEvaluationOptions options = {})
    {
        return Ids(Text(query, options));
    }

    static Vorsk::Testing::ScratchDirectory* s_Scratch;
    static EvaluationFixture::Index* s_Index;
    static std::int32_t s_Now;
};

Vorsk::Testing::ScratchDirectory* TermEvaluator::s_Scratch = nullptr;
EvaluationFixture::Index* TermEvaluator::s_Index = nullptr;
std::int32_t TermEvaluator::s_Now = 0;

#if defined(__SANITIZE_ADDRESS__)
// 16 MiB under the address sanitizer against 1 MiB otherwise; used for the thread that evaluates
// the deepest accepted tree.
constexpr std::size_t EVALUATION_TEST_STACK = 16 << 20;
#else
constexpr std::size_t EVALUATION_TEST_STACK = 1 << 20;
#endif

KIEQueryNode Node(std::int32_t type, const std::string& text, std::vector<KIEQueryNode> children = {})
{
    return KIEQueryNode{type, text, std::move(children)};
}
KIEQueryNode WordNode(const std::string& text)
{
    return Node(KIEQueryTokenTypes::WORD_, text);
}
// A node over its operands, moved in (an initializer list would copy them).
KIEQueryNode Joined(std::int32_t type, const std::string& text, KIEQueryNode first,
                    std::optional<KIEQueryNode> second = std::nullopt)
{
    // The children start empty and are pushed by move. Copying here would duplicate the whole
    // subtree at every level, which for a chain of thousands of links makes building the tree
    // quadratic.
    KIEQueryNode node{type, text, {}};
    node.children.push_back(std::move(first));
    if (second)
        node.children.push_back(std::move(*second));
    return node;
}

TEST_F(TermEvaluator, StopWordsAreTransparentAndAloneMatchNothing)
{
    const QueryEvaluationResult lone = Text(u"the");
    EXPECT_TRUE(lone.DocumentIDs.empty());
    EXPECT_TRUE(lone.IsStopWord);
    EXPECT_EQ(lone.PlainStopWords, (std::set<std::u16string>{u"the"}));
    // A stop word drops out of an AND instead of emptying it, on either side, and adds nothing to
    // an OR.
    EXPECT_EQ(Query(u"cat and the"), Query(u"cat"));
    EXPECT_EQ(Query(u"the and cat"), Query(u"cat"));
    EXPECT_EQ(Query(u"cat or the"), Query(u"cat"));
    EXPECT_TRUE(Query(u"the and of").empty());
    // Negating a stop word gives nothing, not all documents: the stop word is no condition whose
    // complement could be taken.
    EXPECT_TRUE(Query(u"not the").empty());
    EXPECT_EQ(Query(u"cat"), (IdSet{0, 1, 2, 3, 4, 5}));
}

TEST_F(TermEvaluator, NotReachesEveryIdBelowTheCurrentOneWithinTheAllowed)
{
    // Documents 6 to 10 lack "cat". Clearing bit 7 must take document 7 out of the complement too,
    // which leaves {6, 8, 9, 10}.
    const Vorsk::BitVector allowed = AllowedBits(11, [](std::uint32_t i) { return i != 7; });
    EXPECT_EQ(Ids(Text(u"not cat", {}, &allowed)), (IdSet{6, 8, 9, 10}));
    // "red" is in {2, 6, 7, 9}, and document 2 also has "cat".
    EXPECT_EQ(Query(u"red and not cat"), (IdSet{6, 7, 9}));
    // A negated word is not ranked; the words of a negated group are, as
    // negated.
    EXPECT_EQ(Text(u"red and not cat").Importances.size(), 1u);
    // "cat" covers 0 to 5 and "cow" covers 6, so {2, 6, 7, 9} shrinks to {7, 9}. The three
    // importances come in query order: red, cat, cow.
    const QueryEvaluationResult negated = Text(u"red and not (cat or cow)");
    EXPECT_EQ(Ids(negated), (IdSet{7, 9}));
    ASSERT_EQ(negated.Importances.size(), 3u);
    EXPECT_FALSE(negated.Importances[0].IsNegated);
    EXPECT_TRUE(negated.Importances[1].IsNegated);
    EXPECT_TRUE(negated.Importances[2].IsNegated);
}

TEST_F(TermEvaluator, MissingWordsMatchNothingAndLeaveNoTrace)
{
    const QueryEvaluationResult missing = Text(u"unicorn");
    EXPECT_TRUE(missing.DocumentIDs.empty());
    EXPECT_TRUE(missing.Importances.empty());
    EXPECT_TRUE(missing.TermsForHighlighting.empty());
    // An OR with a missing word keeps its other side, while an AND with one is empty. That differs
    // from a stop word, which an AND ignores.
    EXPECT_EQ(Query(u"unicorn or red"), Query(u"red"));
    EXPECT_TRUE(Query(u"unicorn and red").empty());
    const QueryEvaluationResult both = Text(u"red or blue");
    EXPECT_EQ(both.TermsForHighlighting, (std::vector<std::u16string>{u"red", u"blue"}));
    ASSERT_EQ(both.Importances.size(), 2u);
    EXPECT_EQ(both.Importances[0].TermType, 1u);
}

TEST_F(TermEvaluator, NearTakesItsDistanceFromTheOperator)
{
    // The distance is the difference of the word positions, in either order and with the limit
    // included. Document 2 has "dog" at 0 and "cat" at 3, so near:3 takes it; document 3 is 11
    // apart, beyond the default of 10 but within near:11.
    EXPECT_EQ(Query(u"cat near dog"), (IdSet{2, 4, 5}));
    EXPECT_EQ(Query(u"cat near:3 dog"), (IdSet{2, 5}));
    EXPECT_EQ(Query(u"cat near:11 dog"), (IdSet{2, 3, 4, 5}));
    // A distance that does not read, or does not fit, is 10.
    const auto weighted = [](const std::string& text) {
        // The distance is read from the text of the node, so unreadable and oversized numbers can
        // be put there directly.
        return Tree(Node(KIEQueryTokenTypes::WEIGHTEDNEAR_, text, {WordNode("cat"), WordNode("dog")}));
    };
    EXPECT_EQ(Ids(weighted("near:abc")), (IdSet{2, 4, 5}));
    EXPECT_EQ(Ids(weighted("near:99999999999")), (IdSet{2, 4, 5}));
    EXPECT_EQ(Ids(weighted("near:1")), (IdSet{}));
    // The deferred form keeps the candidates and checks the best ones.
    QueryEvaluationOptions deferred;
    // With this option the answer arrives in RankedDocuments and DocumentIDs stays empty, so the
    // ids have to be collected from the weighted entries before they can be compared.
    deferred.DeferPositionalChecks = true;
    const QueryEvaluationResult ranked = Text(u"cat near:3 dog", deferred);
    EXPECT_TRUE(ranked.DocumentIDs.empty());
    IdSet kept;
    for (const Tolvan::DocumentIDWeight& entry : ranked.RankedDocuments)
        kept.insert(entry.DocumentID);
    EXPECT_EQ(kept, (IdSet{2, 5}));
    EXPECT_FALSE(ranked.Optimized);
}

TEST_F(TermEvaluator, WildcardsExpandUpToTheirLimit)
{
    // A wildcard is not accepted as a NEAR operand, although "d*" would match "dog" and plain "cat
    // near dog" has results.
    EXPECT_TRUE(Query(u"cat near d*").empty());
    EXPECT_EQ(Query(u"c*"), (IdSet{0, 1, 2, 3, 4, 5, 6}));
    QueryEvaluationOptions one;
    one.MaxWildcardTerms = 1;
    // "c*" matches "cat" in six documents and "cow" in one. With room for one word "cat" stays,
    // and the error reports the cut while the partial result is still returned. "cat" is also
    // first in term order, so the fruit test below is the one that tells the two rules apart.
    const QueryEvaluationResult limited = Text(u"c*", one);
    EXPECT_EQ(limited.Error.GetExceptionType(), QueryException::WILDCARD_TOO_GENERAL);
    EXPECT_EQ(limited.TermsForHighlighting, (std::vector<std::u16string>{u"cat"}));
    // The word kept is ranked like a word typed.
    ASSERT_EQ(limited.Importances.size(), 1u);
    EXPECT_EQ(limited.Importances[0].TheTerm->GetNumberOfDocuments(), 6u);
    // Negated, the expansion excludes its documents and ranks nothing.
    const QueryEvaluationResult negated = Text(u"red AND NOT c*");
    EXPECT_EQ(Ids(negated), (IdSet{7, 9}));
    EXPECT_EQ(negated.TermsForHighlighting, (std::vector<std::u16string>{u"red"}));
}

// Past its limit a wildcard keeps the words found in most documents, not
// the first ones in term order: "apple" (1 document) goes before "apricot"
// (3) and "avocado" (2).
TEST(TermEvaluatorWildcards, PastTheLimitTheMostCommonWordsAreKept)
{
    Vorsk::Testing::ScratchDirectory scratch;
    const auto doc = [](const std::string& words) {
        EvaluationFixture::ModelDocument document;
        document.Words = Words(words);
        return document;
    };
    const EvaluationFixture::Index index(scratch.File("fruit"), {doc("apple pie"), doc("apricot jam"),
                                                                 doc("apricot avocado"), doc("apricot tart"),
                                                                 doc("avocado toast")});
    const Vorsk::BitVector all = AllowedBits(5);
    QueryEvaluationOptions two;
    two.MaxWildcardTerms = 2;
    const QueryEvaluationResult kept =
        Tolvan::EvaluateQueryText(u"a*", all, index.slice, index.lexicon, index.rotated, index.ranking, two);
    EXPECT_EQ(kept.Error.GetExceptionType(), QueryException::WILDCARD_TOO_GENERAL);
    // Document 0 is missing because "apple" was dropped. "apricot" brings 1, 2 and 3, and
    // "avocado" brings 2 and 4. Keeping the first words in term order would have brought document
    // 0 in.
    EXPECT_EQ(Ids(kept), (IdSet{1, 2, 3, 4}));
    EXPECT_EQ(kept.TermsForHighlighting, (std::vector<std::u16string>{u"apricot", u"avocado"}));
    EXPECT_EQ(kept.Importances.size(), 2u);
    // Within the limit every word is kept, without an error.
    const QueryEvaluationResult whole =
        Tolvan::EvaluateQueryText(u"a*", all, index.slice, index.lexicon, index.rotated, index.ranking, {});
    EXPECT_EQ(whole.Error.GetExceptionType(), QueryException::SUCCESS);
    EXPECT_EQ(Ids(whole), (IdSet{0, 1, 2, 3, 4}));
}

TEST_F(TermEvaluator, TheWordLimitStopsEvaluationButNotANegatedWord)
{
    QueryEvaluationOptions sixteen;
    sixteen.MaxTerms = 16;
    std::u16string query;
    // The same word sixteen times fills the limit of sixteen exactly, so repeats count as separate
    // words. The flag appears with the seventeenth word and not at the limit itself.
    for (int i = 0; i < 16; ++i)
        query += u"red ";
    EXPECT_FALSE(Text(query, sixteen).TooManyTerms);
    EXPECT_TRUE(Text(query + u"blue", sixteen).TooManyTerms);
    QueryEvaluationOptions none;
    // Zero means that no word is allowed, not that there is no limit.
    none.MaxTerms = 0;
    const QueryEvaluationResult negated = Tree(Node(KIEQueryTokenTypes::NOT_, "not", {WordNode("cat")}), none);
    // The limit is reported, yet the negated "cat" is still looked up. Were it skipped, NOT would
    // have nothing to exclude and documents 0 to 5 would wrongly match.
    EXPECT_TRUE(negated.TooManyTerms);
    EXPECT_EQ(Ids(negated), (IdSet{6, 7, 8, 9, 10}));
}

// Stop words inside a phrase take up a position but are not looked up, so what counts is the
// spacing of the indexed words. For the NEAR case at the end, the phrase in document 0 ends at 2
// with "mat" at 3, one apart; in document 1 it ends at 1 with "mat" at 3, two apart.
TEST_F(TermEvaluator, PhrasesMatchWholeWithStopWordsHoldingTheirPlaces)
{
    const QueryEvaluationResult missing = Text(u"\"cat unicorn\"");
    EXPECT_TRUE(missing.DocumentIDs.empty());
    // The failed phrase still leaves an entry, an empty one, in ExactPhrases.
    ASSERT_EQ(missing.ExactPhrases.size(), 1u);
    EXPECT_TRUE(missing.ExactPhrases[0].empty());
    const QueryEvaluationResult stop = Text(u"\"the of\"");
    EXPECT_TRUE(stop.IsStopWord);
    EXPECT_EQ(stop.PhraseStopWords, (std::set<std::u16string>{u"the", u"of"}));
    EXPECT_EQ(Query(u"red and \"the of\""), Query(u"red"));
    // With a single indexed word the leading stop word asks for nothing, so document 1, which
    // starts with "cat", matches too.
    EXPECT_EQ(Query(u"\"the cat\""), Query(u"cat"));
    // With two indexed words the leading stop word needs a position before "cat". Document 0 has
    // "cat" at 1 and fits; document 1 has it at 0, so there is no room.
    EXPECT_EQ(Query(u"\"the cat sat\""), (IdSet{0}));
    EXPECT_EQ(Query(u"\"cat sat\""), (IdSet{0, 1}));
    // "mat" must stand two positions after "sat". Document 1 has them at 1 and 3; document 0 has
    // them at 2 and 3, which is too close.
    EXPECT_EQ(Query(u"\"sat the mat\""), (IdSet{1}));
    const QueryEvaluationResult counted = Text(u"\"the cat sat\"");
    // TermCount includes the stop word and so does the recorded phrase, while ranking records
    // exist just for "cat" and "sat".
    EXPECT_EQ(counted.TermCount, 3u);
    EXPECT_EQ(counted.ExactPhrases, (std::vector<std::vector<std::u16string>>{{u"the", u"cat", u"sat"}}));
    EXPECT_EQ(counted.Importances.size(), 2u);
    // A phrase as a NEAR operand offers the span of each match.
    EXPECT_EQ(Query(u"\"cat sat\" near:1 mat"), (IdSet{0}));
}

// Three malformed shapes: a NOT with two operands, a NEAR over an AND, and an AND with one
// operand. In the first two the error stays SUCCESS, so a caller cannot tell such a tree from a
// query without matches.
TEST_F(TermEvaluator, InvalidTreesGiveNothingWithoutAnError)
{
    const QueryEvaluationResult twoChildren =
        Tree(Node(KIEQueryTokenTypes::NOT_, "not", {WordNode("cat"), WordNode("dog")}));
    EXPECT_TRUE(twoChildren.DocumentIDs.empty());
    EXPECT_EQ(twoChildren.Error.GetExceptionType(), QueryException::SUCCESS);
    const QueryEvaluationResult nearOverAnd = Tree(Node(
        KIEQueryTokenTypes::NEAR_, "near ",
        {Node(KIEQueryTokenTypes::AND_, "and", {WordNode("cat"), WordNode("dog")}), WordNode("red")}));
    EXPECT_TRUE(nearOverAnd.DocumentIDs.empty());
    EXPECT_EQ(nearOverAnd.Error.GetExceptionType(), QueryException::SUCCESS);
    EXPECT_TRUE(Tree(Node(KIEQueryTokenTypes::AND_, "and", {WordNode("cat")})).DocumentIDs.empty());
}

TEST_F(TermEvaluator, ATreeNestedTooDeepIsASyntaxErrorAndALongChainIsNot)
{
    KIEQueryNode deep = WordNode("cat");
    // Each turn wraps the tree in an AND and a NOT, two nodes deep, so the total is far past the
    // limit.
    for (std::uint32_t i = 0; i < 2 * Tolvan::KIE_QUERY_MAX_NESTING + 8; ++i)
        deep = Joined(KIEQueryTokenTypes::AND_, "and", WordNode("red"), Joined(KIEQueryTokenTypes::NOT_, "not", std::move(deep)));
    const QueryEvaluationResult refused = Tree(deep);
    EXPECT_TRUE(refused.DocumentIDs.empty());
    EXPECT_EQ(refused.Error.GetExceptionType(), QueryException::INVALID_SYNTAX);
    // The deepest tree taken still fits a thread of 1 MiB of stack (it
    // needs about half of it; the address sanitizer's frames are larger).
    KIEQueryNode deepest = WordNode("cat");
    // As many turns as the limit allows. The expected result relies on that count: one turn gives
    // red without cat, {6, 7, 9}; the second gives red without those, {2}; the third {6, 7, 9}
    // again.
    for (std::uint32_t i = 0; i < Tolvan::KIE_QUERY_MAX_NESTING; ++i)
        deepest = Joined(KIEQueryTokenTypes::AND_, "and", WordNode("red"),
                         Joined(KIEQueryTokenTypes::NOT_, "not", std::move(deepest)));
    QueryEvaluationResult onSmallStack;
    // Captures the tree and the result by reference. Both live in this test's frame, so they have
    // to outlast the thread, which the join below ensures.
    const auto body = [&] { onSmallStack = Tree(deepest); };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The size must be set on the attributes before the thread is created; a running thread's
    // stack cannot be resized this way.
    pthread_attr_setstacksize(&attributes, EVALUATION_TEST_STACK);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* run) -> void* {
                      (*static_cast<decltype(body)*>(run))();
                      return nullptr;
                  },
                  const_cast<void*>(static_cast<const void*>(&body))),
              0);
    // The result may be read only after this, once the thread has finished writing it. The checks
    // run here and not inside the thread.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    // {2} below is the outcome of an even number of turns. If KIE_QUERY_MAX_NESTING became odd,
    // the same tree would give {6, 7, 9}.
    EXPECT_EQ(onSmallStack.Error.GetExceptionType(), QueryException::SUCCESS);
    // red and not (red and not ... cat): {6, 7, 9} and {2} by turns.
    EXPECT_EQ(Ids(onSmallStack), (IdSet{2}));
    // An AND chain as long as the longest query folds without recursion.
    KIEQueryNode chain = WordNode("cat");
    // The growing chain is passed as the first operand, so the tree leans left and is 5000 nodes
    // deep. It alternates "the", which is transparent, with "sat", so the result is that of "cat
    // and sat": documents 0 and 1.
    for (std::uint32_t i = 0; i < 5000; ++i)
        chain = Joined(KIEQueryTokenTypes::AND_, "and", std::move(chain), WordNode(i % 2 ? "sat" : "the"));
    const QueryEvaluationResult folded = Tree(chain);
    EXPECT_EQ(Ids(folded), (IdSet{0, 1}));
    EXPECT_EQ(folded.Error.GetExceptionType(), QueryException::SUCCESS);
}

TEST_F(TermEvaluator, StringFieldsSearchWordsPhrasesAndWholeValues)
{
    // Strings are not compared by order. With ">" every document that has a title matches,
    // whatever the value: 3, 6, 8, 9 and 10 have none.
    EXPECT_EQ(Query(u"@title > report"), (IdSet{0, 1, 2, 4, 5, 7}));
    EXPECT_EQ(Query(u"@title == report"), (IdSet{0, 2}));
    // "=" looks for the word anywhere in the title and so adds "annual report" and "cat report" to
    // the two titles that "==" accepts.
    EXPECT_EQ(Query(u"@title = report"), (IdSet{0, 1, 2, 4}));
    // Documents without a title stay out of "<>" as well: it means a title that lacks the word,
    // not simply the complement of "=".
    EXPECT_EQ(Query(u"@title <> report"), (IdSet{5, 7}));
    EXPECT_EQ(Query(u"@title = \"annual report\""), (IdSet{1}));
    EXPECT_EQ(Query(u"@title == \"cat report\""), (IdSet{4}));
    EXPECT_TRUE(Query(u"@title == \"annual\"").empty());
    // A list matches when one of its words does: "annual" brings document 1 and "blue" document 5.
    EXPECT_EQ(Query(u"@title = (blue annual)"), (IdSet{1, 5}));
    EXPECT_TRUE(Query(u"@nosuch = report").empty());
    // The alias is stored without the at sign and in lower case, and the query below reaches it as
    // "@Heading", so the field name is matched without regard to case.
    s_Index->lexicon->AddCustomFieldAlias("heading", "title");
    EXPECT_EQ(Query(u"@Heading = report"), (IdSet{0, 1, 2, 4}));
    EXPECT_EQ(Query(u"@heading <> report"), (IdSet{5, 7}));
    // The lexicon belongs to the shared index; an alias left behind would be visible to later
    // tests.
    s_Index->lexicon->ClearCustomFieldAliases();
    // A field that is not rankable searches without ranking records.
    const QueryEvaluationResult quiet = Tree(Node(KIEQueryTokenTypes::FIELDNAME_, "@hidden",
                                                   {Node(KIEQueryTokenTypes::EQUAL_, "="), WordNode("report")}));
    EXPECT_TRUE(quiet.DocumentIDs.empty());
    EXPECT_TRUE(quiet.Importances.empty());
    const QueryEvaluationResult ranked = Text(u"@title = report");
    ASSERT_EQ(ranked.Importances.size(), 1u);
    EXPECT_EQ(ranked.TermsForHighlighting, (std::vector<std::u16string>{u"report"}));
}

TEST_F(TermEvaluator, NumberFieldsCompareSingleValuesAndLists)
{
    // The query text loses a list element's sign; the tree keeps it.
    const auto list = [](std::int32_t comparison, const std::string& text, std::vector<KIEQueryNode> elements) {
        // The evaluator expects the closing parenthesis as the last child of the list node. The
        // elements were taken by value, so appending to them does not touch the caller.
        elements.push_back(Node(KIEQueryTokenTypes::RPAREN_, ")"));
        return Ids(Tree(Node(KIEQueryTokenTypes::FIELDNAME_, "@size",
                             {Node(comparison, text), Node(KIEQueryTokenTypes::LPAREN_, "(", elements)})));
    };
    // The sign is a node of its own ahead of its number: "-" and "3" together mean -3, which is
    // document 1's size.
    EXPECT_EQ(list(KIEQueryTokenTypes::EQUAL_, "=",
                   {WordNode("10"), Node(KIEQueryTokenTypes::MINUS_, "-"), WordNode("3"), WordNode("20")}),
              (IdSet{0, 1, 2}));
    // An unreadable word is skipped and the rest of the list still counts, but a date among the
    // numbers, as in the next check, voids the whole list.
    EXPECT_EQ(list(KIEQueryTokenTypes::EQUAL_, "=", {WordNode("10"), WordNode("abc"), WordNode("20")}),
              (IdSet{0, 2}));
    EXPECT_TRUE(list(KIEQueryTokenTypes::EQUAL_, "=", {WordNode("10"), Node(KIEQueryTokenTypes::DATE_, "2004/01/01")})
                    .empty());
    // Here 3 is positive and finds document 5, where the -3 in the tree above found document 1.
    EXPECT_EQ(Query(u"@size = (10 3 20)"), (IdSet{0, 2, 5}));
    // An ordering comparison against a list has no meaning here and gives nothing. As a single
    // value, an unreadable number or one too large for 32 bits gives nothing either.
    EXPECT_TRUE(Query(u"@size < (10 20)").empty());
    EXPECT_TRUE(Query(u"@size = abc").empty());
    EXPECT_TRUE(Query(u"@size = 99999999999").empty());
    EXPECT_EQ(Query(u"@size >= 8"), (IdSet{0, 2, 10}));
    EXPECT_EQ(Query(u"@size = -3"), (IdSet{1}));
    // Against a list, "<>" means equal to none of its values, so documents 0 and 2 drop out.
    EXPECT_EQ(Query(u"@size <> (10 20)"), (IdSet{1, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Query(u"@price > 4.5"), (IdSet{0, 2}));
    // A field without a comparison matches the documents that have a value for it. The smallest
    // size is -3, so a bound of -100 selects the same ones.
    EXPECT_EQ(Query(u"@size"), Query(u"@size > -100"));
}

TEST_F(TermEvaluator, DateFieldsTakeDaysMinutesSecondsInTheClientsZone)
{
    // The server's own zone changes nothing: dates are the client's.
    const char* saved = std::getenv("TZ");
    // Copied before setenv runs, because changing the variable may invalidate the characters that
    // getenv points to. Later the pointer is only tested for null.
    const std::string previous = saved ? saved : "";
    setenv("TZ", "America/New_York", 1);
    tzset();
    // A date without a time spans the whole day: document 1 at 23:59:59 is in, and document 2 at
    // the next midnight is out. A time without seconds spans its minute in the same way, so 10:30
    // finds 10:30:45.
    EXPECT_EQ(Query(u"@date = 2004/01/15"), (IdSet{0, 1}));
    EXPECT_EQ(Query(u"@date = 2004/01/15@10:30"), (IdSet{0}));
    EXPECT_EQ(Query(u"@date = 2004/01/15@10:30:45"), (IdSet{0}));
    EXPECT_TRUE(Query(u"@date = 2004/01/15@10:31").empty());
    QueryEvaluationOptions plusOne;
    // The bias is in minutes and is added to UTC. The client's 16 January thus begins at 23:00 UTC
    // on the 15th, which moves document 1 into that day and leaves document 0 outside.
    plusOne.TimeZoneBias = 60;
    EXPECT_EQ(Query(u"@date = 2004/01/16", plusOne), (IdSet{1, 2}));
    const KIEQueryNode dates = Node(
        KIEQueryTokenTypes::FIELDNAME_, "@date",
        {Node(KIEQueryTokenTypes::EQUAL_, "="),
         Node(KIEQueryTokenTypes::LPAREN_, "(",
              {Node(KIEQueryTokenTypes::DATE_, "2004/01/15"), Node(KIEQueryTokenTypes::DATE_, "2004/03/01"),
               Node(KIEQueryTokenTypes::RPAREN_, ")")})});
    EXPECT_EQ(Ids(Tree(dates)), (IdSet{0, 1, 4}));
    // "today" is midnight, so the bound is the start of 22 February. Document 9, on the 24th, is
    // in and document 10, on the 19th, is out. "now" keeps the time of day, so the next bound is
    // 12:00 and just document 6, at 13:00, lies after it.
    EXPECT_EQ(Query(u"@date >= today - 7d"), (IdSet{6, 7, 8, 9}));
    EXPECT_EQ(Query(u"@date > now - 2h"), (IdSet{6}));
    EXPECT_EQ(Query(u"@date = yesterday"), (IdSet{8}));
    // Half an hour past the next midnight, the afternoon's documents are
    // yesterday's; for a client one hour east of UTC that is already so at
    // 23:30 UTC.
    QueryEvaluationOptions afterMidnight;
    // A Now that is not zero is left alone by Text, so this query runs at its own time and not at
    // the suite's clock.
    afterMidnight.Now = UTC(2024, 3, 1, 0, 30, 0);
    EXPECT_EQ(Query(u"@date = yesterday", afterMidnight), (IdSet{6, 7}));
    EXPECT_TRUE(Query(u"@date = today", afterMidnight).empty());
    EXPECT_TRUE(Query(u"@date > now - 2h", afterMidnight).empty());
    QueryEvaluationOptions eastBeforeMidnight;
    eastBeforeMidnight.Now = UTC(2024, 2, 29, 23, 30, 0);
    // 23:30 UTC plus 60 minutes is 00:30 on 1 March for the client, so its yesterday is 29
    // February. With a bias of 0 the same instant is still the 29th, and the same documents count
    // as today's.
    eastBeforeMidnight.TimeZoneBias = 60;
    EXPECT_EQ(Query(u"@date = yesterday", eastBeforeMidnight), (IdSet{6, 7}));
    eastBeforeMidnight.TimeZoneBias = 0;
    EXPECT_EQ(Query(u"@date = today", eastBeforeMidnight), (IdSet{6, 7}));
    // An offset far too large for the clock must not wrap round into the future. It acts as a
    // bound before every document, the same as having no bound.
    EXPECT_EQ(Query(u"@date > today - 99999999y"), Query(u"@date"));
    EXPECT_TRUE(Query(u"@date = 2004/13/45").empty());
    // The variable belongs to the whole process, so it is put back for the tests that follow, and
    // unset if it was not set before: an empty TZ is not the same as none. The tzset below makes
    // the C library read it again.
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(TermEvaluator, DocumentIdsSelectTheirDocuments)
{
    const auto docid = [](std::vector<std::string> values) {
        std::vector<KIEQueryNode> list;
        for (const std::string& value : values)
            list.push_back(WordNode(value));
        // As in the number lists, the list node has to end with its closing parenthesis.
        list.push_back(Node(KIEQueryTokenTypes::RPAREN_, ")"));
        return Tree(Node(KIEQueryTokenTypes::FIELDNAME_, "@docid",
                         {Node(KIEQueryTokenTypes::EQUAL_, "="), Node(KIEQueryTokenTypes::LPAREN_, "(", list)}));
    };
    // The last of the four numbers is the document id, so these two values select documents 5 and
    // 7.
    EXPECT_EQ(Ids(docid({"1+2+3+5", "1+2+3+7"})), (IdSet{5, 7}));
    // One id beyond the index empties the whole list, including the valid 5. An unreadable element
    // in a number list is merely skipped.
    EXPECT_TRUE(docid({"1+2+3+5", "1+2+3+99"}).DocumentIDs.empty());
    // The leading numbers must belong to this index; with 9 in place of 1, document 5 is not
    // found.
    EXPECT_TRUE(docid({"9+2+3+5"}).DocumentIDs.empty());
    EXPECT_EQ(Query(u"@docid = 1+2+3+4"), (IdSet{4}));
    EXPECT_TRUE(Query(u"@docid > 1+2+3+4").empty());
}

TEST(SliceEvaluationViewFields, FollowTheIgnoredFieldsAndTheirAliases)
{
    Vorsk::Testing::ScratchDirectory scratch;
    Tolvan::KeywordIndexEngineConfig config(1, 2, 3);
    config.SetIndexFilesPath(Platform::WidenUtf8(scratch.File("slice")));
    config.SetEnableWildcards(false);
    config.SetEnableWordCorrectorLexicon(false);
    config.GetRankingIgnoredField().insert("@secret");
    config.GetStemmingIgnoredField().insert("@code");
    // Built after the ignored fields have been put into the config. It is never started in this
    // test, which the last check relies on.
    Tolvan::KeywordIndexEngine slice(config, Tolvan::RankingEngineConfig());
    Tolvan::KeywordIndexEngineInternalConfig lexiconConfig(config);
    Vorsk::SmartPtr<Tolvan::Lexicon> lexicon(new Tolvan::Lexicon(lexiconConfig, nullptr, nullptr, nullptr, false));
    // The alias is given without the at sign, while the view is asked with it. "@hush" must end up
    // at "secret" and share its exclusion from ranking.
    lexicon->AddCustomFieldAlias("hush", "secret");
    const Tolvan::SliceEvaluationView view(slice, lexicon);
    EXPECT_FALSE(view.IsCustomFieldRankable("@secret"));
    EXPECT_FALSE(view.IsCustomFieldRankable("@hush"));
    // The two lists are independent: "@code" is left out of stemming but is still ranked, and
    // "@secret" the other way round.
    EXPECT_TRUE(view.IsCustomFieldRankable("@code"));
    EXPECT_FALSE(view.IsCustomFieldStemmable("@code"));
    EXPECT_TRUE(view.IsCustomFieldStemmable("@secret"));
    EXPECT_TRUE(view.StopWords().IsStopWord(u"the"));
    // There is no current document id to give before the engine has been started, and the view
    // lets that exception through.
    EXPECT_THROW(view.GetCurrentDocumentID(), Tolvan::KIEIndexNotStarted);
}

// ---- The ranked road --------------------------------------------------------------------

TEST(TermEvaluatorRankedRoad, TakesAHundredForFewResultsAndTwiceTheResultsBeyond)
{
    Vorsk::Testing::ScratchDirectory scratch;
    // Built so that every document passes as a candidate, holding "red", "cat" and "sat", while
    // not all hold the phrase: "red cat sat" does and "cat red sat" does not.
    std::vector<ModelDocument> model(200);
    for (std::size_t i = 0; i < model.size(); ++i)
        model[i].Words = i % 3 == 0 ? Words("red cat sat") : Words("cat red sat");
    // Adds "cat sat" at the end, so documents 0 to 149 all hold the phrase whichever beginning
    // they were given.
    for (std::size_t i = 0; i < 150; ++i)
        model[i].Words.push_back("cat"), model[i].Words.push_back("sat");
    EvaluationFixture::Index index(scratch.File("ranked"), model);
    const Vorsk::BitVector all = AllowedBits(200);
    QueryEvaluationOptions options;
    options.DeferPositionalChecks = true;
    const auto run = [&](std::uint32_t results) {
        options.MaxResults = results;
        return Tolvan::EvaluateQueryText(u"\"cat sat\" red", all, index.slice, index.lexicon, index.rotated,
                                         index.ranking, options);
    };
    // The number taken is the larger of 100 and twice the requested results: 10 gives 100, and 60
    // gives 120. More documents match than that, so Optimized tells that the list was cut.
    const QueryEvaluationResult ten = run(10);
    EXPECT_EQ(ten.RankedDocuments.size(), 100u);
    EXPECT_TRUE(ten.Optimized);
    EXPECT_TRUE(ten.DocumentIDs.empty());
    const QueryEvaluationResult sixty = run(60);
    EXPECT_EQ(sixty.RankedDocuments.size(), 120u);
    EXPECT_TRUE(sixty.Optimized);
    // Twice 150 is 300, more than there is. The 150 lengthened documents match, and so do the 17
    // from 150 to 198 whose id divides by three: 167 in all, nothing cut, so Optimized is false.
    const QueryEvaluationResult all200 = run(150);
    // Documents 150 to 199 that do not start "red" lack the phrase.
    EXPECT_EQ(all200.RankedDocuments.size(), 167u);
    EXPECT_FALSE(all200.Optimized);
    // Weights must not rise along the list; equal neighbours are allowed, as many documents here
    // have the same words.
    for (std::size_t i = 1; i < sixty.RankedDocuments.size(); ++i)
        EXPECT_GE(sixty.RankedDocuments[i - 1].Weight, sixty.RankedDocuments[i].Weight);
}

// ---- Random trees against brute force -------------------------------------------------------

// The same rules applied to the model's words.
class BruteForce {
public:
    // What an operand hands up to its parent. The set alone is not enough: a stop word and a word
    // without matches both have an empty set, but an AND ignores the first and is emptied by the
    // second.
    struct Outcome {
        IdSet documents;
        bool stopWord = false;
        bool hasTerms = true;  // false: a missing word or failed phrase
    };

    // Keeps references, so the model and the allowed set must outlive the object.
    BruteForce(const std::vector<ModelDocument>& model, const IdSet& allowed) : m_Model(model), m_Allowed(allowed) {}

    // Walks the tree recursively and evaluates both operands in full, without the engine's
    // indexes, so that the two answers are reached independently. The default branch takes AND, OR
    // and both forms of NEAR.
    Outcome Evaluate(const KIEQueryNode& node) const
    {
        switch (node.type) {
        case KIEQueryTokenTypes::WORD_:
            return Word(node.text);
        case KIEQueryTokenTypes::DQUOTE_:
            return Phrase(node);
        case KIEQueryTokenTypes::FIELDNAME_:
            return Field(node);
        case KIEQueryTokenTypes::NOT_: {
            const Outcome inner = Evaluate(node.children[0]);
            Outcome out;
            // The result is empty but not marked as a stop word, so "cat and not the" gives
            // nothing, where "cat and the" gives what "cat" gives.
            if (inner.stopWord)
                return out;
            for (std::uint32_t id : m_Allowed)
                if (!inner.documents.count(id))
                    out.documents.insert(id);
            return out;
        }
        default:
            return Binary(node);
        }
    }

private:
    static std::vector<std::uint32_t> Positions(const ModelDocument& document, const std::string& word)
    {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < document.Words.size(); ++i)
            if (document.Words[i] == word)
                out.push_back(i);
        return out;
    }
    // Searches the whole model and not just the allowed documents: a word is in the index even
    // when the documents that hold it are filtered out.
    bool Indexed(const std::string& word) const
    {
        for (const ModelDocument& document : m_Model)
            if (!Positions(document, word).empty())
                return true;
        return false;
    }
    Outcome Word(const std::string& word) const
    {
        Outcome out;
        if (EvaluationFixture::IsFixtureStopWord(word)) {
            out.stopWord = true;
            return out;
        }
        out.hasTerms = Indexed(word);
        for (std::uint32_t id : m_Allowed)
            if (!Positions(m_Model[id], word).empty())
                out.documents.insert(id);
        return out;
    }
    // Collects the indexed words with their places in the phrase, then tries each occurrence of
    // the first one as an anchor and checks that the others stand at the same offsets from it.
    Outcome Phrase(const KIEQueryNode& node) const
    {
        std::vector<std::pair<std::string, std::uint32_t>> words;  // indexed words, phrase positions
        std::uint32_t position = 0;
        Outcome out;
        for (const KIEQueryNode& child : node.children) {
            // The first quote node among the children is the closing one and ends the phrase.
            if (child.type == KIEQueryTokenTypes::DQUOTE_)
                break;
            // Counted before the stop word test, so a skipped stop word still takes its place: in
            // "sat the mat" the words get positions 1 and 3.
            ++position;
            if (EvaluationFixture::IsFixtureStopWord(child.text))
                continue;
            if (!Indexed(child.text)) {
                out.hasTerms = false;
                return out;
            }
            words.emplace_back(child.text, position);
        }
        // Nothing but stop words: the phrase as a whole then behaves like a stop word for its
        // parent.
        if (words.empty()) {
            out.stopWord = true;
            return out;
        }
        for (std::uint32_t id : m_Allowed) {
            const std::vector<std::uint32_t> starts = Positions(m_Model[id], words[0].first);
            bool match = false;
            for (std::uint32_t p0 : starts) {
                // Leading stop words need room before the anchor: in "the cat sat", "cat" is at 2,
                // so an occurrence at 0 is passed over. A phrase with one indexed word has no such
                // demand, as the test of "the cat" above shows.
                if (words.size() > 1 && p0 < words[0].second - 1)
                    continue;
                bool all = true;
                for (std::size_t i = 1; i < words.size() && all; ++i) {
                    // Moves the anchor by the difference of the phrase positions. For "sat the
                    // mat" with "sat" at 1 this is 1 + 3 - 1 = 3. The bounds test that follows has
                    // to come before the element is read.
                    const std::uint32_t at = p0 + words[i].second - words[0].second;
                    all = at < m_Model[id].Words.size() && m_Model[id].Words[at] == words[i].first;
                }
                match = match || all;
            }
            if (match)
                out.documents.insert(id);
        }
        return out;
    }
    // "@size" with a comparison and a number, "@title" with "=", "==" or
    // "<>" and a word.
    Outcome Field(const KIEQueryNode& node) const
    {
        const std::int32_t comparison = node.children[0].type;
        const std::string& value = node.children[1].text;
        Outcome out;
        if (node.text == "@size") {
            const std::int32_t number = std::stoi(value);
            for (std::uint32_t id : m_Allowed) {
                const std::int32_t size = m_Model[id].Size;
                const bool keep = comparison == KIEQueryTokenTypes::EQUAL_      ? size == number
                                  : comparison == KIEQueryTokenTypes::NOTEQUAL_ ? size != number
                                  : comparison == KIEQueryTokenTypes::LESS_     ? size < number
                                  : comparison == KIEQueryTokenTypes::LESSEQUAL_ ? size <= number
                                  : comparison == KIEQueryTokenTypes::GREATER_  ? size > number
                                                                                : size >= number;
                if (keep)
                    out.documents.insert(id);
            }
            return out;
        }
        // "=" and "==" have the same token type, so the text of the node is what tells them apart.
        const bool whole = node.children[0].text == "==";
        const bool negate = comparison == KIEQueryTokenTypes::NOTEQUAL_;
        const bool stopWord = EvaluationFixture::IsFixtureStopWord(value);
        for (std::uint32_t id : m_Allowed) {
            const std::vector<std::string>& title = m_Model[id].Title;
            // Comes before the negation, so a document without a title matches neither "=" nor
            // "<>".
            if (title.empty())
                continue;
            // A stop word never holds. With "<>" that turns round, and every allowed document with
            // a title matches.
            const bool holds =
                !stopWord && (whole ? title == std::vector<std::string>{value}
                                    : std::find(title.begin(), title.end(), value) != title.end());
            if (holds != negate)
                out.documents.insert(id);
        }
        // "@title = the" is transparent to its parent like a plain stop word, but "@title <> the"
        // is a real condition with its own documents and must not be ignored.
        out.stopWord = stopWord && !negate;
        return out;
    }

    // The stop word rules come first and apply to all four operators alike, so "cat near the" is
    // simply "cat". After them OR returns its union, and AND and NEAR start from the intersection.
    Outcome Binary(const KIEQueryNode& node) const
    {
        const Outcome left = Evaluate(node.children[0]);
        const Outcome right = Evaluate(node.children[1]);
        Outcome out;
        if (left.stopWord && right.stopWord) {
            out.stopWord = true;
            return out;
        }
        if (left.stopWord)
            return Outcome{right.documents, false, right.hasTerms};
        if (right.stopWord)
            return left;
        if (node.type == KIEQueryTokenTypes::OR_) {
            out.documents = left.documents;
            out.documents.insert(right.documents.begin(), right.documents.end());
            return out;
        }
        for (std::uint32_t id : left.documents)
            if (right.documents.count(id))
                out.documents.insert(id);
        if (node.type == KIEQueryTokenTypes::AND_)
            return out;
        // NEAR of two words.
        const std::uint32_t distance =
            node.type == KIEQueryTokenTypes::NEAR_ ? 10 : static_cast<std::uint32_t>(std::stoul(node.text.substr(5)));
        if (!left.hasTerms || !right.hasTerms)
            return Outcome{};
        IdSet near;
        // The intersection is narrowed further: one pair of occurrences close enough is
        // sufficient. The larger position is the one subtracted from, because the positions are
        // unsigned and a negative difference would wrap to a huge distance.
        for (std::uint32_t id : out.documents) {
            bool found = false;
            for (std::uint32_t p : Positions(m_Model[id], node.children[0].text))
                for (std::uint32_t q : Positions(m_Model[id], node.children[1].text))
                    found = found || (p > q ? p - q : q - p) <= distance;
            if (found)
                near.insert(id);
        }
        out.documents = near;
        return out;
    }

    const std::vector<ModelDocument>& m_Model;
    const IdSet& m_Allowed;
};

// Builds well-formed trees only, as BruteForce reads children without checking that they exist.
// All choices come from the generator passed in, and the depth falls by one with each nested
// operator, so the recursion ends.
KIEQueryNode RandomTree(std::mt19937& random, int depth)
{
    const auto word = [&] {
        const std::vector<std::string>& vocabulary = EvaluationFixture::Vocabulary();
        // One value more than the vocabulary has words; the extra one stands for the word that is
        // not indexed.
        const std::size_t pick = random() % (vocabulary.size() + 1);
        return WordNode(pick == vocabulary.size() ? EvaluationFixture::MISSING_WORD : vocabulary[pick]);
    };
    // At depth 0 the choice is limited to 0, 1 and 2, the words and phrases. Above that, 7 and 8
    // both fall to the default, so AND is twice as likely as OR.
    const unsigned kind = depth <= 0 ? random() % 3 : random() % 9;
    switch (kind) {
    case 0:
    case 1:
        return word();
    case 2: {
        KIEQueryNode phrase = Node(KIEQueryTokenTypes::DQUOTE_, "\"");
        const std::size_t length = 1 + random() % 3;
        for (std::size_t i = 0; i < length; ++i)
            phrase.children.push_back(word());
        // The closing quote is a child like the words; the brute force stops at it.
        phrase.children.push_back(Node(KIEQueryTokenTypes::DQUOTE_, "\""));
        return phrase;
    }
    case 3:
        return Node(KIEQueryTokenTypes::NOT_, "not", {RandomTree(random, depth - 1)});
    case 4:
        return Node(KIEQueryTokenTypes::OR_, "or", {RandomTree(random, depth - 1), RandomTree(random, depth - 1)});
    // NEAR gets plain words because the brute force looks up the text of its children directly,
    // and a NEAR over an AND is an invalid tree.
    case 5:
        if (random() % 2)
            return Node(KIEQueryTokenTypes::NEAR_, "near ", {word(), word()});
        return Node(KIEQueryTokenTypes::WEIGHTEDNEAR_, "near:" + std::to_string(random() % 6), {word(), word()});
    case 6:
        if (random() % 2) {
            static const std::int32_t comparisons[] = {KIEQueryTokenTypes::EQUAL_,     KIEQueryTokenTypes::NOTEQUAL_,
                                                       KIEQueryTokenTypes::LESS_,      KIEQueryTokenTypes::LESSEQUAL_,
                                                       KIEQueryTokenTypes::GREATER_,   KIEQueryTokenTypes::GREATEREQUAL_};
            // The text "?" is never looked at by the brute force, since for sizes the token type
            // decides. The numbers run from -12 to 31, so negative values come up too.
            return Node(KIEQueryTokenTypes::FIELDNAME_, "@size",
                        {Node(comparisons[random() % 6], "?"),
                         WordNode(std::to_string(static_cast<int>(random() % 44) - 12))});
        } else {
            static const std::pair<std::int32_t, const char*> comparisons[] = {
                {KIEQueryTokenTypes::EQUAL_, "="}, {KIEQueryTokenTypes::EQUAL_, "=="}, {KIEQueryTokenTypes::NOTEQUAL_, "<>"}};
            const auto& [type, text] = comparisons[random() % 3];
            return Node(KIEQueryTokenTypes::FIELDNAME_, "@title", {Node(type, text), word()});
        }
    default:
        return Node(KIEQueryTokenTypes::AND_, "and", {RandomTree(random, depth - 1), RandomTree(random, depth - 1)});
    }
}

TEST(TermEvaluatorBruteForce, RandomTreesMatchTheDocumentsOfTheSameRules)
{
    Vorsk::Testing::ScratchDirectory scratch;
    // Fixed seeds here and for the trees below keep a run repeatable, so the tree number in a
    // failure message leads back to the same case.
    const std::vector<ModelDocument> model = EvaluationFixture::RandomModel(80, 17);
    EvaluationFixture::Index index(scratch.File("random"), model);
    std::mt19937 random(4242);
    const std::uint32_t trees = Vorsk::Testing::SoakRequested() ? 20000 : 1500;
    for (std::uint32_t t = 0; t < trees; ++t) {
        IdSet allowedIds;
        Vorsk::BitVector allowed(static_cast<std::uint32_t>(model.size()), false);
        // Every fourth tree may use all documents; for the others about one document in five is
        // left out. The bits for the engine and the ids for the brute force have to be filled
        // together, or the two sides would answer different questions.
        for (std::uint32_t i = 0; i < model.size(); ++i)
            if (t % 4 == 0 || random() % 5 != 0) {
                allowed.set(i, true);
                allowedIds.insert(i);
            }
        const KIEQueryNode tree = RandomTree(random, 1 + static_cast<int>(random() % 4));
        const IdSet expected = BruteForce(model, allowedIds).Evaluate(tree).documents;
        const QueryEvaluationResult result = Tolvan::EvaluateQueryTree(
            tree, allowed, index.slice, index.lexicon, index.rotated, index.ranking, QueryEvaluationOptions());
        // Stops at the first tree that differs, while the checks of the deferred run below let the
        // loop go on.
        ASSERT_EQ(Ids(result), expected) << "tree " << t;
        // Deferred, the best candidates are those the checks keep.
        QueryEvaluationOptions deferred;
        deferred.DeferPositionalChecks = true;
        deferred.MaxResults = 10;
        const QueryEvaluationResult ranked =
            Tolvan::EvaluateQueryTree(tree, allowed, index.slice, index.lexicon, index.rotated, index.ranking, deferred);
        // Deferral does not change the form of every result. Ranked entries without plain ids mean
        // the checks were deferred; anything else, including an empty result, is compared as an
        // ordinary set.
        if (ranked.DocumentIDs.empty() && !ranked.RankedDocuments.empty()) {
            // Ten requested results still take up to 100 documents, and the model has 80, so
            // nothing is cut and every expected document must be ranked.
            EXPECT_EQ(ranked.RankedDocuments.size(), std::min<std::size_t>(100, expected.size())) << "tree " << t;
            for (const Tolvan::DocumentIDWeight& entry : ranked.RankedDocuments)
                EXPECT_TRUE(expected.count(entry.DocumentID)) << "tree " << t;
        } else {
            EXPECT_EQ(Ids(ranked), expected) << "tree " << t;
        }
    }
}

} // namespace TermEvaluatorTests
