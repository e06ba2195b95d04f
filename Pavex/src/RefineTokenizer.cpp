/*
 * Splits a text into words, quoted phrases and parentheses with a table-driven state machine.
 * Tokenize looks up a cell by state and character class, carries out its action and moves to the
 * next state. Words pass through AddWord, where an operator class may claim them; phrases bypass
 * that check. The tokens go into the caller's list or one that the tokenizer owns.
 */
#include <Pavex/PavexContracts.h>
#include <Pavex/RefineTokenizer.h>

#include <cstdint>

namespace Pavex {

TToken::~TToken() = default;
TExpressionToken::~TExpressionToken() = default;
TParenOpenToken::~TParenOpenToken() = default;
TParenCloseToken::~TParenCloseToken() = default;
TTokenList::~TTokenList() = default;
TOperatorTokenClass::~TOperatorTokenClass() = default;

// The list keeps ownership of the token it returns.
TToken* TTokenList::Items(std::int32_t index) const
{
    PAVEX_PRE(index >= 0 && index < Count(), "(AIndex >= 0) and (AIndex < Count)");
    return m_Tokens[static_cast<std::size_t>(index)].get();
}

namespace RefineTokenizerDetail {

// The values of CharClass and State index the columns and rows of TABLE, so their order must match
// it.
enum CharClass : std::uint8_t { OTHER, WHITESPACE, QUOTE, OPEN, CLOSE, END };
enum State : std::uint8_t { BETWEEN = 0, IN_WORD = 1, IN_PHRASE = 2 };
enum Action : std::uint8_t { NONE, MARK, ADD_OPEN, ADD_CLOSE, ADD_WORD, ADD_PHRASE, ADD_OPEN_PHRASE };

// "stay" reads the same character again in the next state. In a(b the parenthesis first ends the
// word a, then is read again and adds its own token. No cell in the BETWEEN row stays, so the loop
// always advances.
struct Cell {
    Action action;
    State next;
    bool stay;
};

// [state][character class]
constexpr Cell TABLE[3][6] = {
    // other            whitespace            quote                  "("                     ")"                      end
    {{MARK, IN_WORD, false}, {NONE, BETWEEN, false}, {MARK, IN_PHRASE, false}, {ADD_OPEN, BETWEEN, false},
     {ADD_CLOSE, BETWEEN, false}, {NONE, BETWEEN, false}},
    {{NONE, IN_WORD, false}, {ADD_WORD, BETWEEN, false}, {ADD_WORD, BETWEEN, true}, {ADD_WORD, BETWEEN, true},
     {ADD_WORD, BETWEEN, true}, {ADD_WORD, BETWEEN, false}},
    {{NONE, IN_PHRASE, false}, {NONE, IN_PHRASE, false}, {ADD_PHRASE, BETWEEN, false}, {NONE, IN_PHRASE, false},
     {NONE, IN_PHRASE, false}, {ADD_OPEN_PHRASE, BETWEEN, false}},
};

CharClass ClassOf(std::string_view text, std::size_t position)
{
    // The position just past the text counts as a character class of its own, which ends an open
    // word or phrase.
    if (position >= text.size())
        return END;
    switch (text[position]) {
    case '\t':
    case '\n':
    case '\r':
    case ' ':
        return WHITESPACE;
    case '"':
        return QUOTE;
    case '(':
        return OPEN;
    case ')':
        return CLOSE;
    default:
        return OTHER;
    }
}

} // namespace RefineTokenizerDetail

// A list passed in is borrowed and must outlive the tokenizer's use of it.
TBaseRefineTokenizer::TBaseRefineTokenizer(TTokenList* tokens) : m_Tokens(tokens)
{
    if (m_Tokens == nullptr) {
        m_OwnedTokens = std::make_unique<TTokenList>();
        m_Tokens = m_OwnedTokens.get();
    }
}

TBaseRefineTokenizer::~TBaseRefineTokenizer() = default;

void TBaseRefineTokenizer::AddWord(std::string_view word)
{
    // The first class that accepts the word wins, so their order matters when several would.
    for (const TOperatorTokenClass* operatorClass : m_OperatorClasses)
        if (operatorClass->IsOperator(word)) {
            m_Tokens->Add(operatorClass->CreateToken(word));
            return;
        }
    m_Tokens->Add(std::make_unique<TExpressionToken>(std::string(word), 0));
}

void TBaseRefineTokenizer::Tokenize(std::string_view text)
{
    using namespace RefineTokenizerDetail;
    m_Tokens->Clear();
    State state = BETWEEN;
    std::size_t mark = 0;
    std::size_t position = 0;
    // The extra step at text.size() delivers END. For a "b c the quote sets the mark to 2, END
    // comes at 6, and the three characters from 3 on become the phrase b c. An empty pair of
    // quotes adds no token.
    while (position <= text.size()) {
        const Cell& cell = TABLE[state][ClassOf(text, position)];
        switch (cell.action) {
        case NONE:
            break;
        case MARK:
            mark = position;
            break;
        case ADD_OPEN:
            m_Tokens->Add(std::make_unique<TParenOpenToken>());
            break;
        case ADD_CLOSE:
            m_Tokens->Add(std::make_unique<TParenCloseToken>());
            break;
        case ADD_WORD:
            AddWord(text.substr(mark, position - mark));
            break;
        case ADD_PHRASE:
        case ADD_OPEN_PHRASE:
            // Between the opening quote (at the mark) and here: the closing
            // quote or the end of the text.
            if (position > mark + 1)
                m_Tokens->Add(
                    std::make_unique<TExpressionToken>(std::string(text.substr(mark + 1, position - mark - 1)), 1));
            break;
        }
        state = cell.next;
        if (!cell.stay)
            ++position;
    }
}

} // namespace Pavex
