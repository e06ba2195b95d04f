#pragma once
// The tokens of a typed query: words and quoted phrases (expression tokens)
// and parentheses, kept in order by a token list that owns them.

#include <Pavex/PavexExport.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Pavex {

class PAVEX_EXPORT TToken {
public:
    TToken() = default;
    TToken(const TToken&) = delete;
    TToken& operator=(const TToken&) = delete;
    virtual ~TToken();
};

// A plain word (phrase flag 0) or a quoted phrase (1).
class PAVEX_EXPORT TExpressionToken : public TToken {
public:
    TExpressionToken(std::string text, std::int32_t phrase) : m_Text(std::move(text)), m_Phrase(phrase) {}
    ~TExpressionToken() override;

    const std::string& Text() const noexcept { return m_Text; }
    std::int32_t Phrase() const noexcept { return m_Phrase; }
    bool IsPhrase() const noexcept { return m_Phrase != 0; }

private:
    std::string m_Text;
    std::int32_t m_Phrase;
};

class PAVEX_EXPORT TParenOpenToken : public TToken {
public:
    ~TParenOpenToken() override;
};

class PAVEX_EXPORT TParenCloseToken : public TToken {
public:
    ~TParenCloseToken() override;
};

class PAVEX_EXPORT TTokenList {
public:
    TTokenList() = default;
    TTokenList(const TTokenList&) = delete;
    TTokenList& operator=(const TTokenList&) = delete;
    ~TTokenList();

    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(m_Tokens.size()); }
    // Precondition: 0 <= index < Count.
    TToken* Items(std::int32_t index) const;
    TToken* operator[](std::int32_t index) const { return Items(index); }
    // Takes the token.
    void Add(std::unique_ptr<TToken> token) { m_Tokens.push_back(std::move(token)); }
    void Clear() { m_Tokens.clear(); }

private:
    std::vector<std::unique_ptr<TToken>> m_Tokens;
};

} // namespace Pavex
