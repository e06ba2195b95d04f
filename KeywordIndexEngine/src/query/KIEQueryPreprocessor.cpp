#include <KeywordIndexEngine/KIEQueryPreprocessor.h>

#include <VorskLanguage/VorskLanguage.h>

#include <VorskBase/VorskString.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Tolvan {

namespace QueryPreprocessorDetail {

using VorskLanguage::Language;

constexpr char16_t SPACE = u' ';
constexpr char16_t QUOTE = u'"';
// "No such position" in the backward walks.
constexpr std::ptrdiff_t NONE = -1;

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// Letters and digits of field names.
bool IsFieldNameChar(char16_t c)
{
    return IsDigit(c) || IsAsciiLetter(c);
}

// The characters the query language knows beside word characters.
bool IsDelimiter(char16_t c)
{
    switch (c) {
    case u' ': case u'(': case u')': case u'"': case u'+': case u'-': case u'<': case u'>': case u'=':
    case u'\t': case u'\r': case u'\n': case u':': case u'@': case u'/': case u',': case u'.': case u'_':
        return true;
    default:
        return false;
    }
}

// What a phrase made around a blanked mark extends over, backwards.
bool IsPhraseWordChar(char16_t c)
{
    return Language::IsWordCharacter(c, true) || c == u':';
}

// Where the closing quote of a phrase made around a blanked mark goes.
bool IsPhraseEnd(char16_t c)
{
    return c == SPACE || c == u')' || c == u'(';
}

// The code units of a relative-date offset after a sign ('3d', '2.5h').
bool IsOffsetChar(char16_t c)
{
    switch (c) {
    case u'y': case u'm': case u'o': case u'd': case u'h': case u's': case u'.':
        return true;
    default:
        return IsDigit(c);
    }
}

bool IsComparisonOrListChar(char16_t c)
{
    return c == u'=' || c == u'<' || c == u'>' || c == u')' || c == u',' || c == u'(';
}

constexpr std::array<std::u16string_view, 3> DATE_KEYWORDS = {u"today", u"yesterday", u"now"};
constexpr std::size_t LONGEST_DATE_KEYWORD = 9;

// A text rewritten in one forward pass. The code units before the current one
// are in `m_Out`, already rewritten. The current one and those after it are
// still the input's, except that the closing quotes of phrases opened behind
// the current position wait (m_Pending) to be placed right before the input's
// next space or parenthesis (m_PendingAt), or at the end. Positions are those
// of the text as rewritten so far: the current code unit is at Position(),
// and After(d) reads the one d units further, pending quotes included.
//
// Beside the text, each position keeps the start of the run of spaces and of
// ASCII letters it belongs to and the last space or letter at or before it,
// so the backward walks of the date test take constant time. A quote inserted
// behind the current position recomputes these from the insertion on; such an
// insertion only ever moves the word just walked over, so the pass stays
// linear.
class PhraseRewriter {
public:
    // Without `trackRuns` the runs are not kept (and must not be asked for).
    PhraseRewriter(const std::u16string& input, bool trackRuns) : m_In(input), m_TrackRuns(trackRuns)
    {
        m_Out.reserve(input.size() + 16);
        if (m_TrackRuns) {
            m_SpaceRunStart.reserve(input.size() + 16);
            m_LetterRunStart.reserve(input.size() + 16);
            m_LastSpaceOrLetter.reserve(input.size() + 16);
        }
        for (std::size_t i = 0; i < input.size(); ++i) {
            if (input[i] == QUOTE)
                ++m_QuotesAhead;
            if (input[i] != SPACE)
                m_LastNonSpace = static_cast<std::ptrdiff_t>(i);
        }
    }

    bool AtEnd() const { return m_Next >= m_In.size(); }

    // Places the closing quotes that are due before the current code unit.
    void Settle()
    {
        if (m_Pending > 0 && m_PendingAt == m_Next) {
            for (; m_Pending > 0; --m_Pending)
                Append(QUOTE);
        }
    }

    char16_t Current() const { return m_In[m_Next]; }
    std::size_t Position() const { return m_Out.size(); }
    const std::u16string& Before() const { return m_Out; }
    std::size_t LengthAfter() const { return m_In.size() - m_Next - 1 + m_Pending; }
    // 1 <= d <= LengthAfter().
    char16_t After(std::size_t d) const { return TailAt(d); }

    std::size_t QuotesBefore() const { return m_QuotesOut; }
    std::size_t TotalQuotes() const { return m_QuotesOut + m_QuotesAhead + m_Pending; }

    // Whether the code unit at the current position ends a field name: there
    // is an "@" before it and only letters, digits and "@" since.
    bool InFieldName() const
    {
        return m_LastAt != NONE && (m_LastOther == NONE || m_LastOther < m_LastAt);
    }

    // The start of the run of spaces that holds position i (a space).
    std::ptrdiff_t SpaceRunStart(std::ptrdiff_t i) const { return m_SpaceRunStart[static_cast<std::size_t>(i)]; }

    // Reads the text backwards from position `from` (before the current one)
    // and tells whether a date there follows a field name and a comparison
    // ('@d=', '@d >= ') or starts a value list ("," or "("). States: after
    // the date, in the operator, before the operator, in the field name.
    bool DateFollowsFieldOrList(std::ptrdiff_t from) const
    {
        enum { AFTER_DATE, OPERATOR, BEFORE_OPERATOR, FIELD_NAME } state = AFTER_DATE;
        std::ptrdiff_t i = from;
        while (i >= 0) {
            const char16_t c = m_Out[static_cast<std::size_t>(i)];
            switch (state) {
            case AFTER_DATE:
                if (c == SPACE) {
                    i = SpaceRunStart(i) - 1;
                    continue;
                }
                if (c == u'=' || c == u'<' || c == u'>') {
                    state = OPERATOR;
                    --i;
                    continue;
                }
                return c == u',' || c == u'(';
            case OPERATOR: {
                // Everything but a space or a letter keeps the operator state.
                const std::ptrdiff_t stop = m_LastSpaceOrLetter[static_cast<std::size_t>(i)];
                if (stop == NONE)
                    return false;
                state = m_Out[static_cast<std::size_t>(stop)] == SPACE ? BEFORE_OPERATOR : FIELD_NAME;
                i = stop - 1;
                continue;
            }
            case BEFORE_OPERATOR:
                if (c == SPACE) {
                    i = SpaceRunStart(i) - 1;
                    continue;
                }
                if (!IsAsciiLetter(c))
                    return false;
                state = FIELD_NAME;
                --i;
                continue;
            case FIELD_NAME:
                if (IsAsciiLetter(c)) {
                    i = m_LetterRunStart[static_cast<std::size_t>(i)] - 1;
                    continue;
                }
                return c == u'@';
            }
        }
        return false;
    }

    // The current code unit stays.
    void Keep()
    {
        if (m_In[m_Next] == QUOTE)
            --m_QuotesAhead;
        Append(m_In[m_Next++]);
    }

    // The current code unit (never a quote) becomes a space, and the word
    // around it an exact phrase.
    void Blank()
    {
        const std::size_t p = m_Out.size();
        ++m_Next;
        Append(SPACE);
        QuoteWordAround(p);
    }

    // The current code unit goes; the code unit that takes its place is not
    // visited (it is kept as it is), unless closing quotes take the place.
    void Remove()
    {
        ++m_Next;
        if (m_Pending > 0 && m_PendingAt == m_Next)
            return;
        if (!AtEnd())
            Keep();
    }

    std::u16string Finish()
    {
        Settle();
        return std::move(m_Out);
    }

private:
    // The code unit t positions after the end of m_Out, pending quotes
    // included.
    char16_t TailAt(std::size_t t) const
    {
        const std::size_t j = m_Next + t;
        if (m_Pending == 0 || j < m_PendingAt)
            return m_In[j];
        if (j < m_PendingAt + m_Pending)
            return QUOTE;
        return m_In[j - m_Pending];
    }

    void Append(char16_t c)
    {
        m_Out.push_back(c);
        if (m_TrackRuns) {
            m_SpaceRunStart.push_back(NONE);
            m_LetterRunStart.push_back(NONE);
            m_LastSpaceOrLetter.push_back(NONE);
            Describe(m_Out.size() - 1);
        }
        Track(c, static_cast<std::ptrdiff_t>(m_Out.size() - 1));
    }

    void Insert(std::size_t at, char16_t c)
    {
        m_Out.insert(m_Out.begin() + static_cast<std::ptrdiff_t>(at), c);
        if (m_TrackRuns) {
            m_SpaceRunStart.insert(m_SpaceRunStart.begin() + static_cast<std::ptrdiff_t>(at), NONE);
            m_LetterRunStart.insert(m_LetterRunStart.begin() + static_cast<std::ptrdiff_t>(at), NONE);
            m_LastSpaceOrLetter.insert(m_LastSpaceOrLetter.begin() + static_cast<std::ptrdiff_t>(at), NONE);
            for (std::size_t i = at; i < m_Out.size(); ++i)
                Describe(i);
        }
        const auto position = static_cast<std::ptrdiff_t>(at);
        if (m_LastAt >= position)
            ++m_LastAt;
        if (m_LastOther >= position)
            ++m_LastOther;
        if (c == QUOTE)
            ++m_QuotesOut;
        if (c == u'@')
            m_LastAt = std::max(m_LastAt, position);
        else if (!IsFieldNameChar(c))
            m_LastOther = std::max(m_LastOther, position);
    }

    // Fills the run starts and the last space or letter of position i from
    // those of position i - 1.
    void Describe(std::size_t i)
    {
        const char16_t c = m_Out[i];
        const auto self = static_cast<std::ptrdiff_t>(i);
        const bool first = i == 0;
        m_SpaceRunStart[i] = c == SPACE ? (!first && m_Out[i - 1] == SPACE ? m_SpaceRunStart[i - 1] : self) : NONE;
        m_LetterRunStart[i] =
            IsAsciiLetter(c) ? (!first && IsAsciiLetter(m_Out[i - 1]) ? m_LetterRunStart[i - 1] : self) : NONE;
        m_LastSpaceOrLetter[i] = c == SPACE || IsAsciiLetter(c) ? self : (first ? NONE : m_LastSpaceOrLetter[i - 1]);
    }

    void Track(char16_t c, std::ptrdiff_t position)
    {
        if (c == QUOTE)
            ++m_QuotesOut;
        if (c == u'@')
            m_LastAt = position;
        else if (!IsFieldNameChar(c))
            m_LastOther = position;
    }

    // The first space or parenthesis of the input at or after `from`, or the
    // input's end. The scan never moves back, so all calls cost one pass.
    std::size_t NextPhraseEnd(std::size_t from)
    {
        if (m_PhraseEndScan < from)
            m_PhraseEndScan = from;
        while (m_PhraseEndScan < m_In.size() && !IsPhraseEnd(m_In[m_PhraseEndScan]))
            ++m_PhraseEndScan;
        return m_PhraseEndScan;
    }

    // Makes an exact phrase of the word around position p, just blanked: a
    // quote before the word that ends at p - 1, and one before the next space
    // or parenthesis after p (or at the end). Nothing happens inside a phrase,
    // at the start, or where the blank already separates words.
    void QuoteWordAround(std::size_t p)
    {
        if (m_QuotesOut % 2 != 0)
            return;
        const bool somethingAfter =
            m_Pending > 0 || (m_LastNonSpace != NONE && static_cast<std::size_t>(m_LastNonSpace) >= m_Next);
        if (!somethingAfter)
            return;
        const std::size_t tail = m_In.size() - m_Next + m_Pending;
        if (p == 0 || m_Out[p - 1] == SPACE || tail == 0 || TailAt(0) == SPACE)
            return;
        std::size_t i = p - 1;
        while (i > 0 && IsPhraseWordChar(m_Out[i]))
            --i;
        std::size_t start = i + 1;
        if (i == 0)
            start = Language::IsWordCharacter(m_Out[0], true) ? 0 : 1;
        Insert(start, QUOTE);
        if (m_Pending == 0)
            m_PendingAt = NextPhraseEnd(m_Next);
        ++m_Pending;
    }

    const std::u16string& m_In;
    const bool m_TrackRuns;
    std::size_t m_Next = 0;
    std::u16string m_Out;
    std::vector<std::ptrdiff_t> m_SpaceRunStart;
    std::vector<std::ptrdiff_t> m_LetterRunStart;
    std::vector<std::ptrdiff_t> m_LastSpaceOrLetter;
    std::size_t m_Pending = 0;
    std::size_t m_PendingAt = 0;
    std::size_t m_QuotesOut = 0;
    std::size_t m_QuotesAhead = 0;
    std::ptrdiff_t m_LastNonSpace = NONE;
    std::ptrdiff_t m_LastAt = NONE;
    std::ptrdiff_t m_LastOther = NONE;
    std::size_t m_PhraseEndScan = 0;
};

// An "@" inside a word that separates a date from its time ('01@10:30').
bool SeparatesDateAndTime(const PhraseRewriter& text)
{
    const std::size_t p = text.Position();
    const std::u16string& before = text.Before();
    return p >= 3 && text.LengthAfter() >= 5 && IsDigit(before[p - 1]) && IsDigit(before[p - 2]) &&
           IsDigit(text.After(1)) && IsDigit(text.After(2)) && text.After(3) == u':' && IsDigit(text.After(4)) &&
           IsDigit(text.After(5));
}

// Whether the longest run of word characters that ends at k spells a
// relative-date keyword (letter case significant).
bool EndsWithDateKeyword(const std::u16string& text, std::ptrdiff_t k)
{
    std::size_t length = 0;
    while (static_cast<std::ptrdiff_t>(length) <= k && length <= LONGEST_DATE_KEYWORD &&
           Language::IsWordCharacter(text[static_cast<std::size_t>(k) - length], false))
        ++length;
    if (length == 0 || length > LONGEST_DATE_KEYWORD)
        return false;
    const std::u16string_view word(text.data() + (static_cast<std::size_t>(k) + 1 - length), length);
    for (std::u16string_view keyword : DATE_KEYWORDS) {
        if (word == keyword)
            return true;
    }
    return false;
}

// A hyphen stays when it is the sign of a relative-date offset or of a
// value: a run of digits and "ymodhs." follows (after spaces) up to the end,
// a space, ")" or ","; and before it (after spaces) stands a date keyword, a
// comparison, a parenthesis or a comma.
bool MustReplaceHyphen(const PhraseRewriter& text)
{
    const std::size_t after = text.LengthAfter();
    std::size_t d = 1;
    while (d <= after && text.After(d) == SPACE)
        ++d;
    if (d > after)
        return true;
    const std::size_t runStart = d;
    while (d <= after && IsOffsetChar(text.After(d)))
        ++d;
    if (d == runStart)
        return true;
    if (d <= after) {
        const char16_t end = text.After(d);
        if (end != SPACE && end != u')' && end != u',')
            return true;
    }
    const std::u16string& before = text.Before();
    std::ptrdiff_t k = static_cast<std::ptrdiff_t>(text.Position()) - 1;
    if (k >= 0 && before[static_cast<std::size_t>(k)] == SPACE)
        k = text.SpaceRunStart(k) - 1;
    if (EndsWithDateKeyword(before, k))
        return false;
    if (k < 0)
        return true;
    return !IsComparisonOrListChar(before[static_cast<std::size_t>(k)]);
}

bool DigitsAt(const std::u16string& text, std::size_t from, std::size_t count)
{
    for (std::size_t i = from; i < from + count; ++i) {
        if (!IsDigit(text[i]))
            return false;
    }
    return true;
}

// The slashes of a date 'yyyy/mm/dd' given as a field value or in a list.
bool IsSlashOfDate(const PhraseRewriter& text)
{
    const std::size_t p = text.Position();
    const std::size_t length = p + 1 + text.LengthAfter();
    if (length <= 12 || p <= 6)
        return false;
    const std::u16string& before = text.Before();
    const auto signedP = static_cast<std::ptrdiff_t>(p);
    if (DigitsAt(before, p - 4, 4) && text.DateFollowsFieldOrList(signedP - 5))
        return true;
    if (DigitsAt(before, p - 7, 4) && before[p - 3] == u'/' && DigitsAt(before, p - 2, 2))
        return text.DateFollowsFieldOrList(signedP - 8);
    return false;
}

// A "." stays between digits when the number is compared with a field (after
// "=", "<", ">", ")", "," or "-"); inside a phrase that closes later it goes.
bool KeepsDecimalPoint(const PhraseRewriter& text)
{
    const std::size_t p = text.Position();
    const std::u16string& before = text.Before();
    if (p == 0 || !IsDigit(before[p - 1]) || text.LengthAfter() == 0 || !IsDigit(text.After(1)))
        return false;
    std::size_t i = p - 1;
    while (i > 1 && IsDigit(before[i]))
        --i;
    while (i > 1 && before[i] == SPACE)
        --i;
    const char16_t c = before[i];
    bool keep = c == u'=' || c == u'<' || c == u'>' || c == u')' || c == u',' || c == u'-';
    // Only position i itself can hold a quote between i and p.
    const std::size_t quotesBeforeI = text.QuotesBefore() - (c == QUOTE ? 1 : 0);
    if (quotesBeforeI % 2 != 0)
        keep = (text.TotalQuotes() - quotesBeforeI) % 2 == 0;
    return keep;
}

// A ":" stays in a time after the date-time "@" and in a weighted near
// ('near:5').
bool KeepsColon(const PhraseRewriter& text)
{
    const std::size_t p = text.Position();
    const std::u16string& before = text.Before();
    if ((p >= 3 && before[p - 3] == u'@') || (p >= 6 && before[p - 6] == u'@'))
        return true;
    return p > 4 && AsciiLower(before[p - 4]) == u'n' && AsciiLower(before[p - 3]) == u'e' &&
           AsciiLower(before[p - 2]) == u'a' && AsciiLower(before[p - 1]) == u'r' && text.LengthAfter() >= 1 &&
           IsDigit(text.After(1));
}

// What each rewrite after the character filter looks for.
enum RewriteTrigger : unsigned {
    HAS_SIGN = 1,      // "+" or "-": the relative-date signs
    HAS_AT = 2,        // "@": field names and date-time separators
    HAS_GROUPING = 4,  // parentheses and double quotes: balancing
    HAS_MARK = 8,      // "_", "-", ".", backslash, "/", ":": the word marks
};

unsigned RewriteTriggers(char16_t c)
{
    switch (c) {
    case u'+':
        return HAS_SIGN;
    case u'-':
        return HAS_SIGN | HAS_MARK;
    case u'@':
        return HAS_AT;
    case u'(':
    case u')':
    case QUOTE:
        return HAS_GROUPING;
    case u'_':
    case u'.':
    case u'\\':
    case u'/':
    case u':':
        return HAS_MARK;
    default:
        return 0;
    }
}

} // namespace QueryPreprocessorDetail

void KIEQueryPreprocessor::Preprocess(const std::u16string& query, const VorskLanguage::Language& language,
                                      bool keepOtherCharacters, std::u16string& result)
{
    Preprocess(query, language, keepOtherCharacters ? OtherCharacters::KEPT : OtherCharacters::BLANKED, result);
}

void KIEQueryPreprocessor::Preprocess(const std::u16string& query, const VorskLanguage::Language& /*language*/,
                                      OtherCharacters others, std::u16string& result)
{
    using namespace QueryPreprocessorDetail;
    if (query.empty())
        return;
    std::u16string text;
    text.reserve(query.size() + 1);
    for (const char16_t c : query) {
        // Ligatures are letters beyond ASCII.
        if (c < 0x80)
            text.push_back(c);
        else
            Language::ExpandLigature(c, text);
    }
    if (others != OtherCharacters::KEPT) {
        const bool wildcards = others == OtherCharacters::WILDCARDS_KEPT;
        for (char16_t& c : text) {
            if (!Language::IsWordCharacter(c, true) && !IsDelimiter(c) && !(wildcards && (c == u'*' || c == u'?')))
                c = SPACE;
        }
    }
    // A "#" survives only right after a character other than a space. The
    // same pass notes which rewrites have anything to look at: none of them
    // adds a sign, an "@" or a mark, and only the field-delimiter pass adds
    // quotes.
    unsigned present = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'#' && (i == 0 || text[i - 1] == SPACE))
            text[i] = SPACE;
        present |= RewriteTriggers(c);
    }
    if (present & HAS_SIGN)
        ManageSpecialCharInDate(text);
    if (present & HAS_AT) {
        ManageCustomFieldDelim(text);
        present |= HAS_GROUPING;
    }
    if (present & HAS_GROUPING)
        BalanceParAndQuotes(text);
    if (present & HAS_MARK)
        ManageHyphenAndUnderscore(text);
    result += text;
}

void KIEQueryPreprocessor::ManageSpecialCharInDate(std::u16string& text)
{
    using namespace QueryPreprocessorDetail;
    // One pass: a sign right after a relative-date keyword (any letter case)
    // gets a space before it and the keyword is written in lower case. A
    // keyword holds no sign, so at most one keyword ends before a sign and
    // the inserted spaces never touch another match: six loops that search
    // again from the start after each rewrite come to this.
    std::u16string rewritten;
    rewritten.reserve(text.size() + 8);
    for (std::size_t j = 0; j < text.size(); ++j) {
        const char16_t c = text[j];
        if (c == u'+' || c == u'-') {
            for (std::u16string_view keyword : DATE_KEYWORDS) {
                if (j < keyword.size())
                    continue;
                bool glued = true;
                for (std::size_t k = 0; glued && k < keyword.size(); ++k)
                    glued = Vorsk::ToLower(text[j - keyword.size() + k]) == keyword[k];
                if (glued) {
                    // The keyword's units are the last ones written.
                    rewritten.resize(rewritten.size() - keyword.size());
                    rewritten += keyword;
                    rewritten += SPACE;
                    break;
                }
            }
        }
        rewritten.push_back(c);
    }
    text.swap(rewritten);
}

void KIEQueryPreprocessor::ManageCustomFieldDelim(std::u16string& text)
{
    using namespace QueryPreprocessorDetail;
    PhraseRewriter rewriter(text, false);
    while (!rewriter.AtEnd()) {
        rewriter.Settle();
        if (rewriter.Current() != u'@') {
            rewriter.Keep();
            continue;
        }
        // An "@" at the start or after a space or "(" begins a field name.
        const std::size_t p = rewriter.Position();
        const bool insideWord = p > 0 && rewriter.Before()[p - 1] != SPACE && rewriter.Before()[p - 1] != u'(';
        if (insideWord && !SeparatesDateAndTime(rewriter))
            rewriter.Blank();
        else
            rewriter.Keep();
    }
    text = rewriter.Finish();
}

void KIEQueryPreprocessor::BalanceParAndQuotes(std::u16string& text)
{
    using namespace QueryPreprocessorDetail;
    std::u16string balanced;
    balanced.reserve(text.size() + 8);
    std::size_t quotes = 0;
    std::size_t open = 0;
    std::size_t lastQuote = std::u16string::npos;
    for (const char16_t c : text) {
        switch (c) {
        case QUOTE:
            lastQuote = balanced.size();
            balanced.push_back(c);
            ++quotes;
            break;
        case u'(':
            if (quotes % 2 == 0) {
                balanced.push_back(c);
                ++open;
            } else {
                balanced.push_back(SPACE);
            }
            break;
        case u')':
            if (quotes % 2 != 0) {
                balanced.push_back(SPACE);
            } else if (open > 0) {
                balanced.push_back(c);
                --open;
            }
            break;
        default:
            balanced.push_back(c);
            break;
        }
    }
    balanced.append(open, u')');
    if (quotes % 2 != 0)
        balanced.erase(lastQuote, 1);
    text.swap(balanced);
}

void KIEQueryPreprocessor::ManageHyphenAndUnderscore(std::u16string& text)
{
    using namespace QueryPreprocessorDetail;
    PhraseRewriter rewriter(text, true);
    while (!rewriter.AtEnd()) {
        rewriter.Settle();
        switch (rewriter.Current()) {
        case u'-':
            if (!MustReplaceHyphen(rewriter)) {
                rewriter.Keep();
                break;
            }
            [[fallthrough]];
        case u'_':
            // Removed from a field name ('@my-field'), blanked elsewhere.
            if (rewriter.Position() > 0 && rewriter.InFieldName())
                rewriter.Remove();
            else
                rewriter.Blank();
            break;
        case u'/':
            if (IsSlashOfDate(rewriter))
                rewriter.Keep();
            else
                rewriter.Blank();
            break;
        case u'.':
            if (KeepsDecimalPoint(rewriter))
                rewriter.Keep();
            else
                rewriter.Blank();
            break;
        case u':':
            if (KeepsColon(rewriter))
                rewriter.Keep();
            else
                rewriter.Blank();
            break;
        case u'\\':
            rewriter.Blank();
            break;
        default:
            rewriter.Keep();
            break;
        }
    }
    text = rewriter.Finish();
}

} // namespace Tolvan
