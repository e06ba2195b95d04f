#pragma once
// The query tokenizer: splits a typed query into words, quoted phrases and
// parentheses with a small table-driven state machine.
//
// Blanks, tabs, line feeds and carriage returns separate words; a double
// quote opens a phrase that runs to the next double quote (or to the end
// of the text when none follows); "(" and ")" are tokens of their own,
// also right after a word. Every other character, punctuation included,
// belongs to a word. Empty phrases give no token.
//
// Operator classes, asked in order, may turn a word into a token of their
// own; with none registered every word is an expression token.

#include <Pavex/RefineTokens.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Pavex {

// Recognises the words that are its operator and makes their tokens.
class PAVEX_EXPORT TOperatorTokenClass {
public:
    virtual ~TOperatorTokenClass();
    virtual bool IsOperator(std::string_view word) const = 0;
    virtual std::unique_ptr<TToken> CreateToken(std::string_view word) const = 0;
};

class PAVEX_EXPORT TBaseRefineTokenizer {
public:
    // Fills `tokens` (not owned) or, when null, a list of its own.
    explicit TBaseRefineTokenizer(TTokenList* tokens = nullptr);
    TBaseRefineTokenizer(const TBaseRefineTokenizer&) = delete;
    TBaseRefineTokenizer& operator=(const TBaseRefineTokenizer&) = delete;
    virtual ~TBaseRefineTokenizer();

    // Clears the token list and fills it with the tokens of the text.
    void Tokenize(std::string_view text);

    TTokenList& Tokens() const noexcept { return *m_Tokens; }
    // Adds an operator class (not owned) after those registered before.
    void AddOperatorClass(const TOperatorTokenClass* operatorClass) { m_OperatorClasses.push_back(operatorClass); }

private:
    void AddWord(std::string_view word);

    TTokenList* m_Tokens;
    std::unique_ptr<TTokenList> m_OwnedTokens;
    std::vector<const TOperatorTokenClass*> m_OperatorClasses;
};

} // namespace Pavex
