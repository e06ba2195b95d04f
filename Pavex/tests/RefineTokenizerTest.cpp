// The query tokenizer: words, phrases, parentheses and their separators.

#include "PavexTestSupport.h"

#include <Pavex/RefineTokenizer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Pavex;

// The tokens as "w:foo", "p:bar baz", "(" and ")".
std::vector<std::string> Describe(const TTokenList& tokens)
{
    // One string per token in list order. A token that is neither expression nor parenthesis
    // becomes "?", which is how the operator test below recognises its own type.
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < tokens.Count(); ++i) {
        TToken* token = tokens[i];
        if (auto* expression = dynamic_cast<TExpressionToken*>(token))
            out.push_back((expression->IsPhrase() ? "p:" : "w:") + expression->Text());
        else if (dynamic_cast<TParenOpenToken*>(token) != nullptr)
            out.push_back("(");
        else if (dynamic_cast<TParenCloseToken*>(token) != nullptr)
            out.push_back(")");
        else
            out.push_back("?");
    }
    return out;
}

class RefineTokenizer : public PavexTesting::ThrowingContracts {};

TEST_F(RefineTokenizer, Tokens)
{
    // A quote ends the current word, so a"b c gives the word a and the phrase "b c". An unclosed
    // phrase runs to the end, an empty one gives no token, and commas and semicolons stay part of
    // the word.
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"foo \"bar baz\" (qux)", {"w:foo", "p:bar baz", "(", "w:qux", ")"}},
        {"a\"b c", {"w:a", "p:b c"}},
        {"\"\"", {}},
        {"", {}},
        {"   ", {}},
        {"a\tb\nc\rd e", {"w:a", "w:b", "w:c", "w:d", "w:e"}},
        {"x(y)z", {"w:x", "(", "w:y", ")", "w:z"}},
        {"a,b; c.", {"w:a,b;", "w:c."}},
        {"\"(x)\"", {"p:(x)"}},
        {"((", {"(", "("}},
        {"\"open", {"p:open"}},
        {"\"", {}},
        {"ab\"\"cd", {"w:ab", "w:cd"}},
        {"caf\xC3\xA9 \"\xC3\xA0 b\"", {"w:caf\xC3\xA9", "p:\xC3\xA0 b"}},
    };
    // One tokenizer serves all cases, so tokens left over from the case before would show up as a
    // mismatch.
    TBaseRefineTokenizer tokenizer;
    for (const Case& c : cases) {
        tokenizer.Tokenize(c.text);
        EXPECT_EQ(Describe(tokenizer.Tokens()), c.tokens) << c.text;
        const TExpressionToken* first =
            tokenizer.Tokens().Count() > 0 ? dynamic_cast<TExpressionToken*>(tokenizer.Tokens()[0]) : nullptr;
        // Null when the list is empty or starts with a parenthesis, as for "((".
        if (first != nullptr) {
            EXPECT_EQ(first->Phrase(), first->IsPhrase() ? 1 : 0);
        }
    }
}

TEST_F(RefineTokenizer, TokenizingAgainClears)
{
    // Declared outside the block so that it can be inspected after the tokenizer is gone.
    TTokenList tokens;
    {
        TBaseRefineTokenizer tokenizer(&tokens);
        tokenizer.Tokenize("one two three");
        EXPECT_EQ(tokens.Count(), 3);
        tokenizer.Tokenize("four");
        EXPECT_EQ(Describe(tokens), (std::vector<std::string>{"w:four"}));
    }
    // The caller's list outlives the tokenizer.
    EXPECT_EQ(tokens.Count(), 1);
    // One token is left, so index 1 is the first one out of range.
    PAVEX_EXPECT_THROW_TEXT(tokens.Items(1), EPavexAssertionFailed, "PRE: (AIndex >= 0) and (AIndex < Count)");
}

class OrToken : public TToken {};

class OrOperator : public TOperatorTokenClass {
public:
    // The comparison is exact, so "or" in lower case stays an ordinary word.
    bool IsOperator(std::string_view word) const override { return word == "OR"; }
    std::unique_ptr<TToken> CreateToken(std::string_view) const override { return std::make_unique<OrToken>(); }
};

TEST_F(RefineTokenizer, OperatorClassesTakeTheirWords)
{
    // Passed by address, and declared before the tokenizer so that it is destroyed after it.
    OrOperator orOperator;
    TBaseRefineTokenizer tokenizer;
    tokenizer.AddOperatorClass(&orOperator);
    // The quoted "OR" stays a phrase; only the bare word is turned into an operator token.
    tokenizer.Tokenize("a OR \"OR\" or");
    EXPECT_EQ(Describe(tokenizer.Tokens()), (std::vector<std::string>{"w:a", "?", "p:OR", "w:or"}));
}

} // namespace
