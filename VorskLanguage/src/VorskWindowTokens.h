#pragma once
// Reading the tokens of a window by relative index, and the token tests the
// analysis steps share.

#include <VorskLanguage/VorskTokenListWindow.h>

#include <cstdint>
#include <string>

namespace VorskLanguage::Quorin::AnalysisDetail {

// A word whose part of speech has any of the flags.
inline bool IsWordWith(const Token& token, std::uint32_t flags)
{
    return token.IsType(TYPE_WORD) && (token.GetPartOfSpeechTypeFlags() & flags) != 0;
}

// A punctuation token of any of the kinds.
inline bool IsPunctuationWith(const Token& token, std::uint32_t kinds)
{
    return token.IsType(TYPE_PUNCTUATION) && (token.GetPunctuationTypeFlags() & kinds) != 0;
}

inline std::u16string Canon(const Token& token)
{
    return token.CanonText() != nullptr ? std::u16string(token.CanonText()) : std::u16string();
}

class WindowTokens {
public:
    explicit WindowTokens(const TokenListWindow& window)
        : m_Window(window), m_List(window.List()), m_Base(window.TokensBegin().Index()), m_Count(window.TokenCount())
    {
    }
    // Tokens of the window.
    std::uint32_t Count() const { return m_Count; }
    // The index in the list of the window's first token.
    std::uint32_t Base() const { return m_Base; }
    // The token at a relative index (which may lie past the window's end,
    // within the list).
    Token operator[](std::uint32_t relative) const { return m_List[m_Base + relative]; }
    TokenList::TokenConstIterator At(std::uint32_t relative) const
    {
        return m_Window.TokensBegin() + static_cast<int>(relative);
    }
    const TokenList& List() const { return m_List; }

private:
    const TokenListWindow& m_Window;
    const TokenList& m_List;
    std::uint32_t m_Base;
    std::uint32_t m_Count;
};

} // namespace VorskLanguage::Quorin::AnalysisDetail
