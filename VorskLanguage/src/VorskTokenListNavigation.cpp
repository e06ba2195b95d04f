// Reading a token list: iterators, sentences, words, updatable tokens,
// windows, the text of a range and the statistics dump.

#include <VorskLanguage/VorskTokenList.h>
#include <VorskLanguage/VorskTokenListWindow.h>

#include <functional>
#include <ostream>
#include <stdexcept>

namespace VorskLanguage::Quorin {

// ---- Token iterators ------------------------------------------------------------

bool TokenList::TokenConstIterator::operator<(const TokenConstIterator& other) const
{
    // Built-in `<` on pointers to unrelated objects has no specified result, so std::less supplies
    // a consistent order between iterators of different lists.
    if (m_List != other.m_List)
        return std::less<const TokenList*>()(m_List, other.m_List);
    return m_Index < other.m_Index;
}

TokenList::TokenConstIterator TokenList::TokenConstIterator::operator++(int)
{
    TokenConstIterator old = *this;
    Move(1);
    return old;
}

TokenList::TokenConstIterator TokenList::TokenConstIterator::operator--(int)
{
    TokenConstIterator old = *this;
    Move(-1);
    return old;
}

TokenList::TokenConstIterator TokenList::TokenConstIterator::operator+(int n) const
{
    TokenConstIterator moved = *this;
    return moved.Move(n);
}

TokenList::TokenConstIterator TokenList::TokenConstIterator::operator-(int n) const
{
    TokenConstIterator moved = *this;
    return moved.Move(-n);
}

// The token is fetched on first use and kept inside the iterator, so the returned pointer lasts no
// longer than the iterator does. m_Loaded is set only after GetAt returns, so a fetch that throws
// is tried again next time.
const Token* TokenList::TokenConstIterator::operator->() const
{
    if (!m_Loaded) {
        if (m_List == nullptr)
            throw std::out_of_range("token iterator without a list");
        m_List->GetAt(m_Index, m_Token);
        m_Loaded = true;
    }
    return &m_Token;
}

Token TokenList::TokenConstIterator::operator[](int n) const
{
    if (m_List == nullptr)
        throw std::out_of_range("token iterator without a list");
    Token token;
    // The sum is made in 64 bits and then narrowed: index 3 with n = -5 gives -2, which reaches
    // GetAt as 4294967294. The cached token is neither used nor changed.
    m_List->GetAt(static_cast<std::uint32_t>(static_cast<std::int64_t>(m_Index) + n), token);
    return token;
}

// ---- Sentences ----------------------------------------------------------------------

TokenList::Sentence::~Sentence() = default;

void TokenList::Sentence::Text(std::u16string& out) const
{
    if (m_List != nullptr)
        m_List->Text(m_Begin.Index(), m_End.Index(), out, true);
}

namespace TokenListNavigationDetail {

// The first token after `start` with another sentence number, or the end.
std::uint32_t SentenceEnd(const TokenList& list, std::uint32_t start)
{
    const std::uint32_t count = list.TokenCount();
    // A start at or past the end yields the token count, which gives the sentence iterator an
    // empty range there.
    if (start >= count)
        return count;
    Token token;
    list.GetAt(start, token);
    const std::uint32_t sentence = token.SentenceNumber();
    std::uint32_t end = start + 1;
    // The scan looks for a change of number, not an increase. With sentence numbers 0, 0, 1, 1, a
    // start of 1 returns 2 and a start of 2 returns 4.
    for (; end < count; ++end) {
        list.GetAt(end, token);
        if (token.SentenceNumber() != sentence)
            break;
    }
    return end;
}

} // namespace TokenListNavigationDetail

TokenList::SentenceConstIterator::SentenceConstIterator(const TokenList* list, const TokenConstIterator& start)
    : Sentence(list, start, start)
{
    // The base begins as an empty range at start, and the end is then moved forward by the
    // sentence's length in tokens. The list is dereferenced here, so it must not be null.
    m_End = start + static_cast<int>(TokenListNavigationDetail::SentenceEnd(*list, start.Index()) - start.Index());
}

TokenList::SentenceConstIterator& TokenList::SentenceConstIterator::operator++()
{
    // The old end becomes the new beginning before the next end is sought. After the last sentence
    // both stand at the token count, and a further step leaves them there.
    m_Begin = m_End;
    m_End = m_Begin + static_cast<int>(TokenListNavigationDetail::SentenceEnd(*m_List, m_Begin.Index()) -
                                       m_Begin.Index());
    return *this;
}

TokenList::SentenceConstIterator TokenList::SentenceConstIterator::operator++(int)
{
    SentenceConstIterator old = *this;
    ++*this;
    return old;
}

// The neighbour is read from this list but the token itself through the iterator, so the iterator
// must belong to this list and stand on a token.
bool TokenList::IsSentenceBeginning(const TokenConstIterator& it) const
{
    if (it.Index() == 0)
        return true;
    Token previous;
    GetAt(it.Index() - 1, previous);
    return it->SentenceNumber() != previous.SentenceNumber();
}

// Tokens that share this token's word position are skipped, and the first one with another
// position decides. With word positions 4, 4, 5 and sentences 0, 0, 1, both tokens at position 4
// count as a sentence end. If no other position follows, the answer is true.
bool TokenList::IsSentenceEnd(const TokenConstIterator& it) const
{
    const std::uint32_t wordPos = it->WordPos();
    const std::uint32_t sentence = it->SentenceNumber();
    Token token;
    for (std::uint32_t next = it.Index() + 1; next < m_TokenCount; ++next) {
        GetAt(next, token);
        if (token.WordPos() != wordPos)
            return token.SentenceNumber() != sentence;
    }
    return true;
}

void TokenList::LastTokenOfSentence(const TokenConstIterator& it, TokenConstIterator& out) const
{
    // This preset is the answer for the last sentence, and index 0 for an empty list. It is
    // written before it.Index() is read below, so out and it must be separate objects.
    out = TokenConstIterator(this, m_TokenCount == 0 ? 0 : m_TokenCount - 1);
    const std::uint32_t end = TokenListNavigationDetail::SentenceEnd(*this, it.Index());
    // SentenceEnd returns one past the sentence: for sentence numbers 0, 0, 1 and index 0 it gives
    // 2, so out becomes index 1.
    if (end < m_TokenCount)
        out = TokenConstIterator(this, end - 1);
}

// ---- Words ----------------------------------------------------------------------------

bool TokenList::FindWord(const std::u16string& canonText, Word& word) const
{
    // The lookup matches the canonical text exactly, and word is left untouched when nothing is
    // found.
    const auto found = m_Words.find(canonText);
    if (found == m_Words.end())
        return false;
    word = Word(found->first, found->second);
    return true;
}

// ---- Text, cache and statistics -----------------------------------------------------------

void TokenList::Text(std::uint32_t first, std::uint32_t last, std::u16string& out, bool raw) const
{
    // The check also keeps last - first from wrapping below zero. An empty or reversed range
    // leaves out as it was.
    if (last > first)
        TextMask(first, last, std::vector<bool>(last - first, true), out, raw);
}

void TokenList::DumpStats(std::ostream& out) const
{
    std::uint64_t atomic = 0, words = 0, wordLength = 0, shared = 0, sentences = 0;
    // The start value differs from ordinary sentence numbers, so the first token opens a sentence.
    // Changes are counted, not distinct numbers: 0, 0, 1, 0 gives three.
    std::uint32_t previousSentence = 0xFFFFFFFF;
    Token token;
    for (std::uint32_t i = 0; i < m_TokenCount; ++i) {
        GetAt(i, token);
        // A string view must not be built from a null pointer, so a token without a text counts as
        // having an empty one.
        const std::u16string_view raw = token.RawText() != nullptr ? token.RawText() : u"";
        const std::u16string_view canon = token.CanonText() != nullptr ? token.CanonText() : u"";
        if (raw.size() == 1 && canon.size() == 1)
            ++atomic;
        if (token.IsType(TYPE_WORD) && !token.IsType(TYPE_STOPWORD)) {
            ++words;
            wordLength += canon.size();
        }
        // This compares addresses, not characters: a token counts only if both its texts are the
        // same stored string. Tokens with inline texts are left out.
        if (!token.IsState(Token::STATE_INLINE_TEXTS) && token.RawText() != nullptr &&
            token.RawText() == token.CanonText())
            ++shared;
        if (token.SentenceNumber() != previousSentence)
            ++sentences;
        previousSentence = token.SentenceNumber();
    }
    out << "TokenList Stats: \n"
        << "    Token Count:       " << m_TokenCount << '\n'
        << "    String Buffers:    " << m_StringBuffers.size() << '\n'
        << "    Atomic Tokens:     " << atomic << '\n'
        << "    Word (non Stop):   " << words << '\n'
        << "    Avg word length:   ";
    if (words == 0)
        out << 0;
    else
        out << static_cast<double>(wordLength) / static_cast<double>(words);
    out << '\n'
        << "    Raw = Canon (all): " << shared << '\n'
        << "    Sentence Count:    " << sentences << '\n';
}

// ---- Updatable tokens -------------------------------------------------------------------

TokenList::UpdatableTokenPtr TokenList::UpdateToken(std::uint32_t index)
{
    // The handle is counted only once it exists. If reading the token throws in the constructor,
    // no destructor runs for the handle and the count stays balanced.
    UpdatableTokenPtr token(new UpdatableToken(this, index));
    ++m_OpenHandles;
    return token;
}

// The handle is counted as closed before the write, so a write that throws does not leave it open.
void TokenList::ReleaseUpdatableToken(std::uint32_t index, const Token& token)
{
    if (m_OpenHandles > 0)
        --m_OpenHandles;
    UpdateToken(index, token);
}

TokenList::UpdatableToken::UpdatableToken(TokenList* list, std::uint32_t index) : m_List(list), m_Index(index)
{
    list->GetAt(index, *this);
}

TokenList::UpdatableToken::~UpdatableToken()
{
    // This write-back is what carries the holder's edits into the list, so the list must outlive
    // the handle. An exception leaving a destructor would end the program, so a failed write is
    // dropped without a report.
    try {
        m_List->ReleaseUpdatableToken(m_Index, *this);
    } catch (...) {
    }
}

// Pending edits are written first so that the iterator reads the current token. The handle stays
// open and writes once more when it is destroyed.
TokenList::TokenConstIterator TokenList::UpdatableToken::GetValidIterator()
{
    m_List->UpdateToken(m_Index, *this);
    return TokenConstIterator(m_List, m_Index);
}

// ---- Windows ------------------------------------------------------------------------------

TokenListWindow::TokenListWindow(TokenList& list)
    : m_List(&list), m_Begin(list.TokensBegin()), m_End(list.TokensEnd())
{
}

// The range is taken as given; nothing here checks that both iterators belong to list or stand in
// order.
TokenListWindow::TokenListWindow(TokenList& list, const TokenConstIterator& begin, const TokenConstIterator& end)
    : m_List(&list), m_Begin(begin), m_End(end)
{
}

} // namespace VorskLanguage::Quorin
