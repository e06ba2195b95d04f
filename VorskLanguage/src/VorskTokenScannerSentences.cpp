// Sentence boundaries: punctuation followed by a likely sentence start,
// the white space between tokens, long punctuation runs, and the marking of
// sentences written in capitals. All of it runs under the sentence rule
// only; without it every token is in sentence 0.

#include "VorskTokenScanner.h"

#include <VorskCharset/VorskUnicode.h>

namespace VorskLanguage::Quorin {

using VorskCharset::Unicode;

namespace TokenSentencesDetail {

// Characters from the first token of a sentence after which the next
// tested token starts a new sentence (after a line break, and always).
constexpr std::uint32_t LONG_SENTENCE_AFTER_BREAK = 300;
constexpr std::uint32_t LONG_SENTENCE = 500;
// A punctuation token longer than this ends the sentence before it.
constexpr std::size_t LONG_PUNCTUATION = 8;
// A tab counts as this many columns when a gap is measured, whatever column it stands in.
constexpr std::uint32_t TAB_COLUMNS = 8;
// A gap at least this wide ends a sentence even without a line feed.
constexpr std::size_t WIDE_GAP = 12;
constexpr std::uint32_t SHORT_LINE_TOKENS = 3;

bool IsPunctuationToken(const Token& token)
{
    return token.IsType(TYPE_PUNCTUATION);
}

// A punctuation token with any of the kinds.
bool HasKind(const Token& token, std::uint32_t kinds)
{
    return IsPunctuationToken(token) && (token.GetPunctuationTypeFlags() & kinds) != 0;
}

bool IsWordToken(const Token& token)
{
    return token.IsType(TYPE_WORD);
}

bool UpperCaseStart(const Token& token)
{
    const char16_t* raw = token.RawText();
    return raw != nullptr && raw[0] != 0 && Unicode::IsUpperCase(raw[0]);
}

bool CanonHasDigit(const Token& token)
{
    const char16_t* canon = token.CanonText();
    for (; canon != nullptr && *canon != 0; ++canon)
        if (Unicode::IsDigit(*canon))
            return true;
    return false;
}

// Length in UTF-16 units. A missing text counts as 0, so a caller that gets 1 may read the first
// character.
std::size_t RawLength(const Token& token)
{
    return token.RawText() != nullptr ? std::u16string_view(token.RawText()).size() : 0;
}

// Relies on the flags set by Classify, so a token must be classified before it is tested as a
// sentence start.
bool StopWordWithCapital(const Token& token)
{
    return token.IsPartOfSpeechType(POS_STOPWORD) && UpperCaseStart(token);
}

} // namespace TokenSentencesDetail

// Runs once the token is in the list, so the newest token has index count - 1. The first token
// after a closed sentence becomes the start of the next one.
void Tokenizer::Scanner::TokenAdded()
{
    if (SentenceRule()) {
        ++m_TokensInSentence;
        if (m_SentenceStartPending) {
            m_SentenceStart = m_List.TokenCount() - 1;
            m_SentenceStartPending = false;
        }
    }
    m_LineBreakSinceToken = false;
}

void Tokenizer::Scanner::CloseSentence()
{
    // While a start is pending, m_SentenceStart may still point into the previous sentence, whose
    // words would otherwise be marked.
    if (m_NoLowercaseWord && !m_SentenceStartPending)
        MarkCapitalisedSentence();
    ++m_SentenceNumber;
    m_SentenceStartPending = true;
    m_NoLowercaseWord = true;
    m_TokensInSentence = 0;
}

void Tokenizer::Scanner::MarkCapitalisedSentence()
{
    Token token;
    for (std::uint32_t i = m_SentenceStart; i < m_List.TokenCount(); ++i) {
        m_List.GetAt(i, token);
        if (token.IsType(TYPE_WORD) && TokenSentencesDetail::UpperCaseStart(token)) {
            token.SetState(STATE_ALL_CAP_SENTENCE, false);
            m_List.UpdateToken(i, token);
        }
    }
}

// Called before the token is appended: the list still ends with the tokens before it, and when the
// sentence closes, the tested token becomes the first of the next.
void Tokenizer::Scanner::CheckSentenceStart(const Token& token, std::uint32_t position)
{
    using namespace TokenSentencesDetail;
    if (!SentenceRule() || m_TokensInSentence < 2 || m_SentenceStartPending)
        return;
    bool close;
    if (IsPunctuationToken(token) && RawLength(token) > LONG_PUNCTUATION) {
        close = true;
    } else {
        const std::uint32_t count = m_List.TokenCount();
        const Token t1 = m_List[count - 1];
        const Token t2 = m_List[count - 2];
        // With only two tokens in the sentence, count - 3 would reach into the previous sentence
        // or before the start of the list.
        if (m_TokensInSentence == 2)
            close = ShortSentenceStartTest(t2, t1, token, position);
        else
            close = SentenceStartTest(m_List[count - 3], t2, t1, token, position);
    }
    if (close) {
        CloseSentence();
        // Forgets the earlier line break, so the next single line feed does not end the new
        // sentence as a short line.
        m_LineBreakSeen = false;
    }
}

bool Tokenizer::Scanner::SentenceStartTest(const Token& t3, const Token& t2, const Token& t1, const Token& t,
                                           std::uint32_t position) const
{
    using namespace TokenSentencesDetail;
    const Token s0 = m_List[m_SentenceStart];
    // Held in 64 bits so that adding the limits cannot wrap. With a start at 100, a token from 401
    // on begins a sentence after a line break, and from 601 on in any case.
    const std::uint64_t sentenceStart = s0.SourcePosition();
    if (m_LineBreakSinceToken && position > sentenceStart + LONG_SENTENCE_AFTER_BREAK)
        return true;
    if (position > sentenceStart + LONG_SENTENCE)
        return true;

    const bool tIsPunctuation = IsPunctuationToken(t);
    const bool afterTerminal = HasKind(t2, PUNCT_PERIOD | PUNCT_EXCLAMATION | PUNCT_QUESTION);
    const bool directlyAfter = static_cast<std::uint64_t>(t1.SourcePosition()) + 1 == position;
    if (!tIsPunctuation && IsPunctuationToken(t1)) {
        if (HasKind(t1, PUNCT_EXCLAMATION | PUNCT_QUESTION) && UpperCaseStart(t))
            return true;
        // The t3 test leaves out brackets around one token, such as "(a)". A sentence that began
        // with a bracket ends here; another one needs a terminal mark just inside, as in "(at
        // last.) Then".
        if (HasKind(t1, PUNCT_CLOSEBRACKET) && !HasKind(t3, PUNCT_OPENBRACKET)) {
            if (HasKind(s0, PUNCT_OPENBRACKET))
                return true;
            return afterTerminal && UpperCaseStart(t);
        }
        if (HasKind(t1, PUNCT_QUOTE)) {
            if (HasKind(s0, PUNCT_QUOTE) && StopWordWithCapital(t))
                return true;
            return afterTerminal && UpperCaseStart(t);
        }
        if (HasKind(t1, PUNCT_PERIOD)) {
            if (RawLength(t2) == 1 && Unicode::IsUpperCase(t2.RawText()[0]))
                return false;  // an initial
            // After a number or an abbreviation the full stop may belong to the word, so more is
            // asked of t: a capitalised word after "1990.", a capitalised stop word after "km.".
            if (IsWordToken(t2) && CanonHasDigit(t2))
                return IsWordToken(t) && UpperCaseStart(t);
            if (IsWordToken(t2) && t2.IsPartOfSpeechType(POS_ABBREVIATION))
                return IsWordToken(t) && StopWordWithCapital(t);
            if (HasKind(t2, PUNCT_PERIOD) && HasKind(t3, PUNCT_PERIOD) && !StopWordWithCapital(t))
                return false;
            // An ordinary full stop needs a gap after it but no capital: "end. next" splits,
            // "end.next" does not.
            return !directlyAfter;
        }
        return false;
    }

    // Here t is punctuation or t1 is not. A word after a plain line break continues the sentence,
    // so wrapped text stays together.
    if (m_LineBreakSinceToken) {
        if (tIsPunctuation && HasKind(t, PUNCT_BULLET | PUNCT_DASH))
            return true;
        if (!tIsPunctuation)
            return false;
    }
    if (!tIsPunctuation)
        return false;
    const bool spacedAfter = static_cast<std::uint64_t>(t1.SourcePosition()) + 1 < position;
    if (HasKind(t, PUNCT_QUOTE) && HasKind(t1, PUNCT_PERIOD) && spacedAfter) {
        // Closed quotations so far: an even count of quotes before t1.
        std::uint32_t quotes = 0;
        Token token;
        for (std::uint32_t i = m_SentenceStart; i < m_List.TokenCount(); ++i) {
            m_List.GetAt(i, token);
            // t1 was passed without its index, so its source position tells the loop where to
            // stop.
            if (token.SourcePosition() == t1.SourcePosition())
                break;
            if (HasKind(token, PUNCT_QUOTE))
                ++quotes;
        }
        // An even count makes t an opening quote. In '"Yes" he said. "' two come before it and it
        // starts a sentence; in 'He said "no. "' there is one, and it does not.
        return quotes % 2 == 0;
    }
    if (HasKind(t, PUNCT_OPENBRACKET) && HasKind(t1, PUNCT_PERIOD) && spacedAfter) {
        std::int64_t depth = 0;
        Token token;
        for (std::uint32_t i = m_SentenceStart; i < m_List.TokenCount(); ++i) {
            m_List.GetAt(i, token);
            if (token.SourcePosition() == t1.SourcePosition())
                break;
            if (HasKind(token, PUNCT_OPENBRACKET))
                ++depth;
            else if (HasKind(token, PUNCT_CLOSEBRACKET))
                --depth;
        }
        // A bracket still open, as in "(see this. (", gives depth 1 and keeps the sentence going;
        // an unmatched closing one does the same with -1.
        return depth == 0;
    }
    return HasKind(t, PUNCT_INVERTED) && HasKind(t1, PUNCT_PERIOD | PUNCT_QUESTION | PUNCT_EXCLAMATION) &&
           spacedAfter;
}

bool Tokenizer::Scanner::ShortSentenceStartTest(const Token& t2, const Token& t1, const Token& t,
                                                std::uint32_t position) const
{
    using namespace TokenSentencesDetail;
    if (IsPunctuationToken(t) || !IsPunctuationToken(t1))
        return false;
    if (HasKind(t1, PUNCT_QUESTION))
        return true;
    if (!HasKind(t1, PUNCT_PERIOD))
        return false;
    // Unlike in the longer test, a single letter of either case blocks the split, so a label such
    // as "a." stays with its text.
    if (RawLength(t2) == 1 && Unicode::IsAlpha(t2.RawText()[0]))
        return false;
    if (IsWordToken(t2) && CanonHasDigit(t2))
        return false;  // a numbered item such as "1."
    if (IsWordToken(t2) && t2.IsPartOfSpeechType(POS_ABBREVIATION))
        return IsWordToken(t) && StopWordWithCapital(t);
    return static_cast<std::uint64_t>(t1.SourcePosition()) + 1 != position;
}

bool Tokenizer::Scanner::SeparatorEndsSentence(const std::u16string& separators)
{
    using namespace TokenSentencesDetail;
    if (separators.empty())
        return false;
    std::uint32_t lineFeeds = 0, tabs = 0;
    for (const char16_t c : separators) {
        if (c == u'\n')
            ++lineFeeds;
        else if (c == u'\t')
            ++tabs;
    }
    // size() already counts each tab once, hence the 7 more: one tab and four spaces give 5 + 7 =
    // 12, just a wide gap.
    const std::uint64_t width = separators.size() + static_cast<std::uint64_t>(TAB_COLUMNS - 1) * tabs;
    const auto setBreak = [this](bool on) { m_LineBreakSinceToken = m_LineBreakSeen = on; };
    // There is no open sentence to end, so only the break is noted. Without a line feed
    // m_LineBreakSeen keeps its value, as indentation does not undo an earlier break.
    if (m_SentenceStartPending) {
        if (lineFeeds >= 1)
            setBreak(true);
        else
            m_LineBreakSinceToken = false;
        return false;
    }
    if (lineFeeds >= 2) {
        setBreak(true);
        return true;
    }
    if (width >= WIDE_GAP) {
        setBreak(lineFeeds == 1);
        return true;
    }
    if (lineFeeds == 0) {
        m_LineBreakSinceToken = false;
        return false;
    }
    // Read before setBreak overwrites it. One line feed ends the sentence only if a break was
    // already seen and the line has no lower-case word or at most 3 tokens, as headings do.
    const bool breakBefore = m_LineBreakSeen;
    setBreak(true);
    return breakBefore && (m_NoLowercaseWord || m_TokensInSentence <= SHORT_LINE_TOKENS);
}

} // namespace VorskLanguage::Quorin
