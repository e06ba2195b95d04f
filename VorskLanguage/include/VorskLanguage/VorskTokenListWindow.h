#pragma once
// A window over a token list: the tokens from a begin iterator up to, not
// including, an end iterator. The segmenter cuts a list into windows of
// whole sentences; each analysis step then works on one window. Token
// numbers given to a window are relative to its first token; the sentence
// operations are the list's (the window's bounds are not consulted), and a
// window's sentences extend to the end of their sentence in the whole list.

#include <VorskLanguage/VorskLanguageExport.h>
#include <VorskLanguage/VorskTokenList.h>

namespace VorskLanguage::Quorin {

class VORSKLANGUAGE_EXPORT TokenListWindow {
public:
    using TokenConstIterator = TokenList::TokenConstIterator;
    using SentenceConstIterator = TokenList::SentenceConstIterator;

    // The whole list.
    explicit TokenListWindow(TokenList& list);
    // [begin, end) of the list.
    TokenListWindow(TokenList& list, const TokenConstIterator& begin, const TokenConstIterator& end);
    TokenListWindow(const TokenListWindow&) = default;
    TokenListWindow& operator=(const TokenListWindow&) = default;

    TokenList& List() const { return *m_List; }
    std::uint32_t TokenCount() const { return m_End.Index() - m_Begin.Index(); }
    TokenConstIterator TokensBegin() const { return m_List->TokensBegin() + static_cast<int>(m_Begin.Index()); }
    TokenConstIterator TokensEnd() const { return m_List->TokensBegin() + static_cast<int>(m_End.Index()); }
    // The sentence starting at the window's first token, and the one
    // starting at its end index.
    SentenceConstIterator SentencesBegin() const { return SentenceConstIterator(m_List, TokensBegin()); }
    SentenceConstIterator SentencesEnd() const { return SentenceConstIterator(m_List, TokensEnd()); }

    // Writable tokens of the list (the window itself does not change).
    TokenList::UpdatableTokenPtr UpdateToken(const TokenConstIterator& it) const { return m_List->UpdateToken(it); }
    // Token `relativeIndex` of the window.
    TokenList::UpdatableTokenPtr UpdateToken(std::uint32_t relativeIndex) const
    {
        return m_List->UpdateToken(m_Begin.Index() + relativeIndex);
    }

    bool IsSentenceBeginning(const TokenConstIterator& it) const { return m_List->IsSentenceBeginning(it); }
    bool IsSentenceEnd(const TokenConstIterator& it) const { return m_List->IsSentenceEnd(it); }
    void LastTokenOfSentence(const TokenConstIterator& it, TokenConstIterator& out) const
    {
        m_List->LastTokenOfSentence(it, out);
    }

private:
    TokenList* m_List;
    TokenConstIterator m_Begin;
    TokenConstIterator m_End;
};

} // namespace VorskLanguage::Quorin
