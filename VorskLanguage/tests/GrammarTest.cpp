// The LL(1) grammar engine on small grammars, and the pleonasm grammar.

#include <VorskLanguage/VorskLLInstance.h>
#include <VorskLanguage/VorskPleonasmGrammar.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace GrammarTests {

using VorskLanguage::Quorin::PleonasmGrammar;
using VorskLanguage::Quorin::PleonasmToken;

// Runs the table-driven parser on short token sequences and checks how many leading tokens it
// accepts, where 0 stands for no match. The pleonasm grammar is tested through this helper, which
// turns plain numbers into its tokens; the engine itself is tested through a small class that
// takes its rules from a function. Grammars compile their tables on construction, so the faulty
// ones are expected to throw there, before any parsing.
int ParsePleonasm(const PleonasmGrammar& grammar, const std::vector<int>& kinds)
{
    std::vector<PleonasmToken> tokens;
    for (const int kind : kinds)
        tokens.push_back(static_cast<PleonasmToken>(kind));
    PleonasmGrammar::Trace trace;
    return grammar.Parse(tokens.data(), tokens.data() + tokens.size(), trace);
}

TEST(PleonasmGrammar, LongestPleonasmPrefix)
{
    const PleonasmGrammar grammar;
    struct Case {
        std::vector<int> kinds;
        int expected;
    };
    // The result is the length of the accepted prefix, not a yes or no: {1, 2, 6, 5} gives 3
    // because the last token is simply left over, while {1, 2} gives 0 because the sequence breaks
    // off before a 6.
    const Case cases[] = {
        {{1, 2, 6}, 3},
        {{8, 6}, 2},
        {{1, 3, 7, 2, 5, 4, 6}, 7},
        {{1, 2, 6, 5}, 3},
        {{1, 3, 2, 6, 6}, 4},
        {{1, 3, 7, 2, 4, 6}, 6},  // il n'est pas clair
        {{8, 4, 5, 6}, 4},        // it's not really clear
        {{1, 2}, 0},
        {{2, 6}, 0},
        {{1, 7, 2, 6}, 0},
        {{8, 4, 4, 6}, 0},
        {{}, 0},
        {{6}, 0},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const int kind : c.kinds)
            text += std::to_string(kind) + " ";
        EXPECT_EQ(ParsePleonasm(grammar, c.kinds), c.expected) << text;
    }
    // A copy parses alike.
    const PleonasmGrammar copy(grammar);
    EXPECT_EQ(ParsePleonasm(copy, {1, 3, 7, 2, 5, 4, 6}), 7);
    PleonasmGrammar assigned;
    // Assignment goes to a grammar that already has its own tables, a different path from the copy
    // construction above.
    assigned = copy;
    EXPECT_EQ(ParsePleonasm(assigned, {8, 6}), 2);
}

TEST(PleonasmGrammar, TablesAndTrace)
{
    const PleonasmGrammar grammar;
    EXPECT_EQ(grammar.Rules().size(), 18u);
    EXPECT_EQ(grammar.StartTokens(), (std::vector<PleonasmToken>{PleonasmToken::MARKER, PleonasmToken::MARKER_CONTRACTED}));
    EXPECT_EQ(grammar.TableTokens().size(), 8u);

    std::vector<PleonasmToken> tokens{PleonasmToken::MARKER, PleonasmToken::STATE_VERB, PleonasmToken::ATTRIBUTE};
    // The trace starts with a made-up entry to show that Parse clears it first; otherwise (9, 9)
    // would stand in front of the rules.
    PleonasmGrammar::Trace trace{{9, 9}};
    ASSERT_EQ(grammar.Parse(tokens.data(), tokens.data() + tokens.size(), trace), 3);
    std::vector<unsigned> rules;
    for (const auto& [action, rule] : trace) {
        EXPECT_EQ(action, 0);
        rules.push_back(rule);
    }
    // N0 -> 1 N1 N3; N1 -> empty (lookahead 2); N3 -> 2 N4; N4 -> N9; N9 -> 6.
    EXPECT_EQ(rules, (std::vector<unsigned>{1, 4, 7, 10, 17}));

    tokens = {PleonasmToken::MARKER, PleonasmToken::STATE_VERB};
    // The input ends before the attribute, after some rules have already been applied. A failed
    // parse must not leave those in the trace.
    EXPECT_EQ(grammar.Parse(tokens.data(), tokens.data() + tokens.size(), trace), 0);
    EXPECT_TRUE(trace.empty());
}

// Small grammars over int tokens. Each builds its rules from a function so
// one class serves every test grammar.
using IntEngine = VorskLanguage::Durnival::LLInstance<int, int, int, const int*>;

class TestGrammar : public IntEngine {
public:
    using Loader = std::function<void(TestGrammar&)>;
    // Compile runs in the body, when m_Loader is set and the object is already a TestGrammar. A
    // virtual call made from the base constructor would not reach the LoadGrammar override below.
    explicit TestGrammar(Loader loader) : m_Loader(std::move(loader)) { Compile(0); }

    // Passes on to the engine's AddRule so that loader functions, which are not members, can add
    // rules; the using lines open the symbol helpers for the same reason.
    void Rule(int lhs, std::initializer_list<Symbol> rhs, int action = 0) { AddRule(lhs, rhs, action); }
    using IntEngine::End;
    using IntEngine::N;
    using IntEngine::T;

    int Run(const std::vector<int>& tokens) const
    {
        Trace trace;
        return Parse(tokens.data(), tokens.data() + tokens.size(), trace);
    }

private:
    void LoadGrammar() override { m_Loader(*this); }
    Loader m_Loader;
};

TEST(GrammarEngine, EmptyInputPrefixesAndStartTokens)
{
    // S -> 1 2 | 3 ; a sentence is "1 2" or "3".
    const TestGrammar grammar([](TestGrammar& g) {
        g.Rule(TestGrammar::START_SYMBOL, {g.N(0), g.End()});
        g.Rule(0, {g.T(1), g.T(2)});
        g.Rule(0, {g.T(3)});
    });
    EXPECT_EQ(grammar.Run({}), 0);
    EXPECT_EQ(grammar.Run({1, 2}), 2);
    // One sentence is recognised and the rest ignored, so the repeated "1 2" does not count twice.
    EXPECT_EQ(grammar.Run({1, 2, 1, 2}), 2);
    EXPECT_EQ(grammar.Run({3, 3}), 1);
    EXPECT_EQ(grammar.Run({2, 1, 2}), 0);
    EXPECT_EQ(grammar.Run({1, 3}), 0);

    // A start symbol that can vanish accepts the empty input.
    const TestGrammar optional([](TestGrammar& g) {
        g.Rule(TestGrammar::START_SYMBOL, {g.N(0), g.End()});
        g.Rule(0, {g.T(5)});
        g.Rule(0, {});
    });
    // 0 is also the answer for a rejected input, so the number alone cannot show acceptance. The
    // check of the table cell for the end of input further down settles it.
    EXPECT_EQ(optional.Run({}), 0);
    EXPECT_EQ(optional.Run({5}), 1);
    EXPECT_EQ(optional.Run({5, 5}), 1);
    EXPECT_NE(optional.TableEntry(0, {0, true}), nullptr);
}

TEST(GrammarEngine, TheLowerNumberedRuleWinsASharedLookahead)
{
    // Both rules of S begin with 1: rule 1 (action 10) keeps the cell.
    const TestGrammar grammar([](TestGrammar& g) {
        g.Rule(TestGrammar::START_SYMBOL, {g.N(0), g.End()});
        g.Rule(0, {g.T(1), g.T(2)}, 10);
        g.Rule(0, {g.T(1), g.T(3)}, 20);
    });
    ASSERT_NE(grammar.TableEntry(0, {1, false}), nullptr);
    // The start rule has number 0, so the first rule of S is number 1.
    EXPECT_EQ(*grammar.TableEntry(0, {1, false}), 1u);
    EXPECT_EQ(grammar.Run({1, 2}), 2);
    // The parser picks a rule by one token of lookahead and never goes back: on 1 it takes "1 2",
    // then fails at 3, although the other rule would fit.
    EXPECT_EQ(grammar.Run({1, 3}), 0);
}

TEST(GrammarEngine, RefusesLeftRecursionAndSelfDependentFollowSets)
{
    const auto leftRecursive = [](TestGrammar& g) {
        g.Rule(TestGrammar::START_SYMBOL, {g.N(0), g.End()});
        g.Rule(0, {g.N(0), g.T(1)});
        g.Rule(0, {g.T(2)});
    };
    // The exception comes out of the constructor, so building the grammar is the whole test.
    EXPECT_THROW(TestGrammar{leftRecursive}, VorskLanguage::GrammarException);

    // Left recursion through another nonterminal and a vanishing prefix.
    const auto indirect = [](TestGrammar& g) {
        g.Rule(TestGrammar::START_SYMBOL, {g.N(0), g.End()});
        g.Rule(0, {g.N(1), g.N(2), g.T(1)});
        // Nonterminal 1 can vanish, so rule 0 may begin with nonterminal 2, which in turn may
        // begin with 0 again. Looking at first symbols alone would miss this loop.
        g.Rule(1, {});
        g.Rule(2, {g.N(0)});
        g.Rule(2, {g.T(3)});
    };
    EXPECT_THROW(TestGrammar{indirect}, VorskLanguage::GrammarException);

    // A -> 1 B ; B -> 2 A | empty: FOLLOW(B) needs FOLLOW(A), which needs
    // FOLLOW(B).
    const auto cyclicFollow = [](TestGrammar& g) {
        g.Rule(TestGrammar::START_SYMBOL, {g.N(0), g.End()});
        g.Rule(0, {g.T(1), g.N(1)});
        g.Rule(1, {g.T(2), g.N(0)});
        g.Rule(1, {});
    };
    // No rule here is left-recursive, since both nonterminals start with a token; the loop lies in
    // the follow sets alone.
    EXPECT_THROW(TestGrammar{cyclicFollow}, VorskLanguage::GrammarException);
}

} // namespace GrammarTests
