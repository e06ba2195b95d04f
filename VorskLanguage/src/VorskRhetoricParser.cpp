// The shallow clause parser: each sentence of a window cut into clause-like
// units from token flags, commas, semicolons, brackets, quotes and the
// rhetorical markers, without a grammar.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskRhetoric.h>

#include "VorskWindowTokens.h"

namespace VorskLanguage::Quorin {

using AnalysisDetail::IsPunctuationWith;
using AnalysisDetail::IsWordWith;

// Cuts the sentences of a window into clauses and incises in one pass. Run resets the state at
// each sentence beginning and passes brackets, semicolons, commas and marker starts to the
// handlers, which open and close m_Clause and m_Incise. Closed units gather in m_Units until the
// sentence's end stores them under its number. Look-ahead tests tell enumerations and incises from
// clause boundaries. Absolute indexes address the token list; relative ones count from the
// window's start and are what the units and the marker map use, so the two must not be mixed.
class Rhetoric::Parser {
public:
    Parser(const TokenListWindow& window, const MarkerMap& markers, ClauseMap& clauses)
        : m_Tokens(window), m_Markers(markers), m_Clauses(clauses)
    {
        // A window may start in the middle of a sentence, where Run does not call
        // HandleSentenceBeginning. The look-ahead tests still need that sentence's flags and last
        // token.
        Reset(m_Tokens.Base());
    }

    void Run(const Context& context);

private:
    // Results of the incise test.
    enum EnumIsInciseReturn { NO_INCISE = 0, INCISE = 1, INCISE_WITH_MARKER = 2 };
    // A sentence whose last token lies further than this after its first
    // is stored as one clause.
    static constexpr std::uint32_t LONGEST_PARSED_SENTENCE = 300;

    Token At(std::uint32_t absolute) const { return m_Tokens.List()[absolute]; }
    std::uint32_t Relative(std::uint32_t absolute) const { return absolute - m_Tokens.Base(); }

    // The flags the look-ahead tests read, of each token of the current
    // sentence from where it was reset to its last token: read once per
    // sentence instead of once per test and token.
    struct Flags {
        std::uint32_t type = 0;
        std::uint32_t kinds = 0;  // part of speech or punctuation kind

        // All bits of the mask must be set here, whereas the two tests below accept any one bit of
        // theirs.
        bool IsType(std::uint32_t mask) const { return (type & mask) == mask; }
        bool IsWordWith(std::uint32_t mask) const { return (type & TYPE_WORD) != 0 && (kinds & mask) != 0; }
        bool IsPunctuationWith(std::uint32_t mask) const
        {
            return (type & TYPE_PUNCTUATION) != 0 && (kinds & mask) != 0;
        }
    };
    Flags FlagsAt(std::uint32_t absolute) const
    {
        // The lower bound is tested first because the unsigned difference would wrap for a token
        // before the sentence. Tokens outside the stored range are read from the list.
        if (absolute >= m_SentenceFirst && absolute - m_SentenceFirst < m_Sentence.size())
            return m_Sentence[absolute - m_SentenceFirst];
        const Token token = At(absolute);
        return {token.GetTypeFlags(), token.GetPartOfSpeechTypeFlags()};
    }

    // ---- Per-sentence state
    void Reset(std::uint32_t sentenceFirst);

    // ---- Units
    void OpenClause(std::uint32_t i, std::uint32_t status, std::uint32_t link);
    void UpdateClause(std::uint32_t status, std::uint32_t link, std::uint32_t anaphore);
    void CloseClause(std::uint32_t i, std::uint32_t status, std::uint32_t link);
    void OpenIncise(std::uint32_t i);
    void CloseIncise(std::uint32_t i);

    // ---- Handlers (absolute index a, relative index i)
    void HandleSentenceBeginning(std::uint32_t a, std::uint32_t i);
    void HandleBrackets(std::uint32_t a);
    void HandleSemiColon(std::uint32_t i);
    void HandleComma(std::uint32_t a, std::uint32_t i);
    void HandleEndOfSentence(std::uint32_t i, std::uint32_t sentence);
    void HandleRhetoricalMarker(std::uint32_t a, const RhetoricalMarker& marker, std::uint32_t i);

    // ---- Look-ahead tests, from absolute index a to the sentence's end
    bool IsEnumeration(std::uint32_t a);
    EnumIsInciseReturn IsIncise(std::uint32_t a, bool nested) const;
    std::uint32_t CountIncomingTokenSetInSentence(std::uint32_t a, std::uint32_t typeMask,
                                                  std::uint32_t flagMask) const;
    bool IsAfterVerb(std::uint32_t a) const;
    bool IsBeforeVerb(std::uint32_t a) const;

    const AnalysisDetail::WindowTokens m_Tokens;
    // Held by reference like the clause map, so both must outlive the parser.
    const MarkerMap& m_Markers;
    ClauseMap& m_Clauses;

    // Meaningful only while m_CommaClosePending is set: the status the clause takes when its comma
    // comes.
    std::uint32_t m_PendingStatus = 0;
    // Set when a marker links its clause to the following one. The clause then ends at a later
    // comma instead of at the marker.
    bool m_CommaClosePending = false;
    bool m_InciseOpen = false;
    bool m_InciseHoldsMarker = false;
    bool m_InBrackets = false;
    // Stays true through an incise that opens the sentence and for the one token after its closing
    // comma, so that a marker there still counts as leading.
    bool m_AtSentenceStart = true;
    bool m_InVerbGroup = false;
    // Adjacent verbs count as one group; the number decides between an early and a late anaphore.
    std::uint32_t m_VerbGroupCount = 0;
    // Commas that IsEnumeration has already assigned to a list and that HandleComma must let pass.
    std::uint32_t m_EnumerationCommasLeft = 0;
    // Relative index of the latest comma that closed an incise or was a plain one, 0 for none.
    // Commas of an enumeration and those opening an incise are not recorded.
    std::uint32_t m_LastComma = 0;
    ClauseLikeUnit m_Clause;
    ClauseLikeUnit m_Incise;
    // In the order of closing, not of starting: an incise closed by its comma comes before the
    // clause around it.
    std::vector<ClauseLikeUnit> m_Units;
    std::uint32_t m_LastTokenOfSentence = 0;  // absolute index
    std::uint32_t m_SentenceFirst = 0;        // absolute index of m_Sentence[0]
    std::vector<Flags> m_Sentence;
};

void Rhetoric::Parser::Reset(std::uint32_t sentenceFirst)
{
    m_PendingStatus = 0;
    m_CommaClosePending = m_InciseOpen = m_InciseHoldsMarker = m_InBrackets = m_InVerbGroup = false;
    m_AtSentenceStart = true;
    m_VerbGroupCount = m_EnumerationCommasLeft = m_LastComma = 0;
    m_Clause.Clear();
    m_Incise.Clear();
    m_Units.clear();
    const TokenList& list = m_Tokens.List();
    m_Sentence.clear();
    m_SentenceFirst = sentenceFirst;
    // The sentence is followed in the list, not in the window, so the look-ahead can see past the
    // window's end.
    if (sentenceFirst < list.TokenCount()) {
        // The last token of the sentence holding sentenceFirst: the one
        // before the first later token of another sentence number, or the
        // list's last (TokenList::LastTokenOfSentence), with the flags of
        // the tokens on the way.
        const std::uint32_t count = list.TokenCount();
        Token token;
        list.GetAt(sentenceFirst, token);
        const std::uint32_t sentence = token.SentenceNumber();
        std::uint32_t end = sentenceFirst;
        do {
            m_Sentence.push_back({token.GetTypeFlags(), token.GetPartOfSpeechTypeFlags()});
            if (++end == count)
                break;
            list.GetAt(end, token);
        } while (token.SentenceNumber() == sentence);
        // For a sentence from 10 to 14 the loop leaves end at 15 and five entries in m_Sentence.
        m_LastTokenOfSentence = end - 1;
    }
}

// ---- Units ---------------------------------------------------------------------------------

void Rhetoric::Parser::OpenClause(std::uint32_t i, std::uint32_t status, std::uint32_t link)
{
    m_Clause.SetStartToken(i);
    if (status != 0)
        m_Clause.SetStatus(status);
    if (link != 0)
        m_Clause.SetLink(link);
}

// Nonzero arguments overwrite what the clause holds, unlike in CloseClause, where they only fill
// what is still unset.
void Rhetoric::Parser::UpdateClause(std::uint32_t status, std::uint32_t link, std::uint32_t anaphore)
{
    if (status != 0)
        m_Clause.SetStatus(status);
    if (link != 0)
        m_Clause.SetLink(link);
    if (anaphore != 0)
        m_Clause.SetAnaphore(anaphore);
}

void Rhetoric::Parser::CloseClause(std::uint32_t i, std::uint32_t status, std::uint32_t link)
{
    m_Clause.SetEndToken(i);
    // A status set by a marker while the clause was open takes precedence over the one given at
    // closing.
    if (m_Clause.GetStatus() == 0)
        m_Clause.SetStatus(status != 0 ? status : STATUS_DEFAULT);
    if (m_Clause.GetLink() == 0 && link != 0)
        m_Clause.SetLink(link);
    // A clause that is not valid is dropped silently. The working clause is cleared in both cases,
    // so a caller that goes on must open a new one.
    if (m_Clause.IsValid())
        m_Units.push_back(m_Clause);
    m_Clause.Clear();
}

void Rhetoric::Parser::OpenIncise(std::uint32_t i)
{
    m_Incise.SetStartToken(i);
    m_Incise.SetStatus(STATUS_INCISE);
}

void Rhetoric::Parser::CloseIncise(std::uint32_t i)
{
    m_Incise.SetEndToken(i);
    m_Units.push_back(m_Incise);
    m_Incise.Clear();
}

// ---- Handlers --------------------------------------------------------------------------------

void Rhetoric::Parser::HandleSentenceBeginning(std::uint32_t a, std::uint32_t i)
{
    // Must come first: it clears the working units and loads the flags and the sentence end that
    // both tests below depend on.
    Reset(a);
    OpenClause(i, STATUS_NONE, LINK_NONE);
    // On success this also sets the number of commas to let pass.
    if (IsEnumeration(a)) {
        m_AtSentenceStart = false;
        return;
    }
    // An incise holding a marker is not opened here; the marker's own handler decides about it.
    if (IsIncise(a, false) == INCISE) {
        m_InciseOpen = true;
        OpenIncise(i);
    } else {
        m_AtSentenceStart = false;
    }
}

void Rhetoric::Parser::HandleBrackets(std::uint32_t a)
{
    const Token token = At(a);
    // An opening bracket counts only when a closing one follows in the sentence; otherwise the
    // rest of the sentence would go unexamined.
    if (IsPunctuationWith(token, PUNCT_OPENBRACKET) &&
        CountIncomingTokenSetInSentence(a, TYPE_PUNCTUATION, PUNCT_CLOSEBRACKET) != 0) {
        m_InBrackets = true;
        return;
    }
    // Only the last closing bracket of the sentence ends the stretch. In "( a ( b ) c )" the first
    // one sees another ahead and leaves the flag set, and two separate pairs are likewise spanned
    // as one stretch.
    if (m_InBrackets && IsPunctuationWith(token, PUNCT_CLOSEBRACKET) &&
        CountIncomingTokenSetInSentence(a + 1, TYPE_PUNCTUATION, PUNCT_CLOSEBRACKET) == 0) {
        m_InBrackets = false;
        return;
    }
    if (IsPunctuationWith(token, PUNCT_QUOTE) && Relative(a) + 1 != m_Tokens.Count()) {
        // Quotes have no opening or closing kind, so the role comes from what follows. Of three
        // quotes the first opens, the second changes nothing and the third closes.
        const bool quoteAfter = CountIncomingTokenSetInSentence(a + 1, TYPE_PUNCTUATION, PUNCT_QUOTE) != 0;
        if (!m_InBrackets && quoteAfter)
            m_InBrackets = true;
        else if (m_InBrackets && !quoteAfter)
            m_InBrackets = false;
    }
}

void Rhetoric::Parser::HandleSemiColon(std::uint32_t i)
{
    // The semicolon belongs to the clause it ends, and the next clause starts on the token after
    // it.
    CloseClause(i, STATUS_DEFAULT, LINK_NONE);
    if (m_Incise.IsOpen())
        CloseIncise(i);
    OpenClause(i + 1, STATUS_DEFAULT, LINK_NONE);
}

void Rhetoric::Parser::HandleComma(std::uint32_t a, std::uint32_t i)
{
    // The marker that asked for the delay pointed forward, hence the link to the following clause.
    const auto closePendingClause = [&] {
        m_CommaClosePending = false;
        CloseClause(i, m_PendingStatus, LINK_FOLLOWING);
        OpenClause(i + 1, STATUS_DEFAULT, LINK_NONE);
    };
    if (m_EnumerationCommasLeft > 0) {
        --m_EnumerationCommasLeft;
        return;
    }
    // An open incise ends at this comma, whatever follows. A clause waiting for a comma can then
    // end at the same place.
    if (m_InciseOpen) {
        m_InciseOpen = m_InciseHoldsMarker = false;
        CloseIncise(i);
        m_LastComma = i;
        if (m_CommaClosePending)
            closePendingClause();
        return;
    }
    if (IsEnumeration(a + 1)) {
        // Equal counts mean that all commas still to come belong to the enumeration, so this is
        // the last one that can close the waiting clause. Before "a , b and c" both counts are 1
        // and it closes here; with one more comma later the counts are 2 and 1, and it waits.
        if (m_CommaClosePending &&
            CountIncomingTokenSetInSentence(a + 1, TYPE_PUNCTUATION, PUNCT_COMMA) == m_EnumerationCommasLeft)
            closePendingClause();
        return;
    }
    if (IsIncise(a + 1, false) != NO_INCISE) {
        m_InciseOpen = true;
        if (IsIncise(a + 1, false) == INCISE_WITH_MARKER)
            m_InciseHoldsMarker = true;
        // The incise starts on its opening comma and ends on its closing one, whereas one at the
        // sentence's start begins with the first word.
        OpenIncise(i);
        return;
    }
    m_LastComma = i;
    if (m_CommaClosePending)
        closePendingClause();
}

void Rhetoric::Parser::HandleEndOfSentence(std::uint32_t i, std::uint32_t sentence)
{
    CloseClause(i, STATUS_NONE, LINK_NONE);
    if (m_Incise.IsOpen())
        CloseIncise(i);
    m_Clauses.emplace(sentence, m_Units);
}

void Rhetoric::Parser::HandleRhetoricalMarker(std::uint32_t a, const RhetoricalMarker& marker, std::uint32_t i)
{
    const std::uint32_t status = marker.GetStatus();
    // Works for expressions of several words too, since the map holds a marker under each of its
    // tokens.
    const bool afterMarker = i > 0 && m_Markers.count(i - 1) != 0;
    const bool anaphoric = (status & (STATUS_ANAPHORIC_16 | STATUS_ANAPHORIC_32 | STATUS_ANAPHORIC_64)) != 0;
    const bool inciseLinked = m_InciseHoldsMarker && (marker.GetMobility() & MOBILITY_IN_INCISE) != 0 &&
                              (marker.GetLink() & LINK_PRECEDING) != 0;
    const bool mobile = !afterMarker && (marker.GetMobility() & MOBILITY_TO_COMMA) != 0;
    const bool afterVerb = IsAfterVerb(a);
    const bool beforeVerb = IsBeforeVerb(a);
    const bool atWindowEnd = marker.GetEndToken() + 1 == m_Tokens.Count();
    // Only one close can wait at a time; a second marker linked forward is treated as not
    // deferrable.
    const bool deferrable = !m_CommaClosePending && (marker.GetLink() & LINK_FOLLOWING) != 0;
    const bool followsMarker = afterMarker && !m_InciseOpen;
    const bool afterLeadingIncise = m_AtSentenceStart && !m_InciseOpen;
    const bool beginsSentence = a == 0 || At(a - 1).SentenceNumber() != At(a).SentenceNumber();
    // The current clause takes the marker's status (when it has one) and a
    // link.
    const auto markClause = [&](std::uint32_t link) {
        if (status != 0)
            m_Clause.SetStatus(status);
        m_Clause.SetLink(link);
    };

    // An anaphoric marker only labels the current clause and never cuts it.
    if (anaphoric) {
        // Early means before any verb group, or right after the first one with at most adverbs
        // between.
        const bool early = m_VerbGroupCount == 0 || (m_VerbGroupCount == 1 && afterVerb);
        m_Clause.SetAnaphore(early ? ANAPHORE_EARLY : ANAPHORE_LATE);
        return;
    }
    if (inciseLinked || (mobile && (beforeVerb || afterVerb || m_InciseHoldsMarker || atWindowEnd))) {
        // The marker speaks for the whole stretch since the last comma, so the cut goes there and
        // not at the marker. With a comma at 5 and the marker at 8, one clause ends at 5 and the
        // next starts at 6 with the marker's status. Without a comma the clause is kept whole and
        // linked to the context.
        if (m_LastComma != 0) {
            CloseClause(m_LastComma, STATUS_DEFAULT, LINK_NONE);
            OpenClause(m_LastComma + 1, status, LINK_PRECEDING);
        } else {
            markClause(LINK_CONTEXT);
        }
        return;
    }
    // Nothing is cut yet. If the clause starts at 0 and its comma comes at 6, it becomes 0 to 6
    // with this status, and the next starts at 7.
    if (deferrable && (beginsSentence || afterLeadingIncise || followsMarker)) {
        m_CommaClosePending = true;
        m_PendingStatus = status;
        return;
    }
    if (!deferrable && beginsSentence) {
        if (!m_CommaClosePending)
            markClause(LINK_CONTEXT);
        return;
    }
    // The ordinary cut: a marker at 9 ends the clause at 8 and opens one at 9. While a close is
    // waiting there is no cut, so the clause reaches its comma undivided.
    if (!m_CommaClosePending) {
        CloseClause(i - 1, STATUS_DEFAULT, LINK_NONE);
        OpenClause(i, status, LINK_PRECEDING);
    }
}

// ---- Look-ahead tests ------------------------------------------------------------------------------

bool Rhetoric::Parser::IsEnumeration(std::uint32_t a)
{
    std::uint32_t commas = 0;
    for (std::uint32_t k = a; k <= m_LastTokenOfSentence && k < m_Tokens.List().TokenCount(); ++k) {
        const Flags token = FlagsAt(k);
        if (token.IsType(TYPE_PUNCTUATION)) {
            if (!token.IsPunctuationWith(PUNCT_COMMA))
                return false;
            ++commas;
        } else if (token.IsWordWith(POS_VERB)) {
            return false;
        } else if (token.IsWordWith(POS_CONJUNCTION)) {
            if (commas == 0)
                return false;
            m_EnumerationCommasLeft = commas;
            return true;
        }
    }
    return false;
}

// An incise is a stretch without a verb that ends at a comma. A verb, other punctuation or the
// sentence's end met first means there is none. The nested call returns at its first comma, so the
// recursion goes one level deep.
Rhetoric::Parser::EnumIsInciseReturn Rhetoric::Parser::IsIncise(std::uint32_t a, bool nested) const
{
    bool markerSeen = false;
    const std::uint32_t count = m_Tokens.List().TokenCount();
    for (std::uint32_t k = a; k <= m_LastTokenOfSentence && k < count; ++k) {
        const Flags token = FlagsAt(k);
        if (token.IsType(TYPE_PUNCTUATION)) {
            if (!token.IsPunctuationWith(PUNCT_COMMA))
                return NO_INCISE;
            if (markerSeen)
                return INCISE_WITH_MARKER;
            if (nested)
                return INCISE;
            // At top level the stretch after the comma must not itself be a
            // verbless stretch ending at a comma.
            const std::uint32_t next = k + 1;
            // With "a , b verb" the stretch after the comma meets a verb, so a is an incise. With
            // "a , b , c" that stretch ends at a comma too, so it looks like a list and a is
            // refused.
            if (next <= m_LastTokenOfSentence && next < count && !FlagsAt(next).IsType(TYPE_PUNCTUATION) &&
                IsIncise(next, true) == NO_INCISE)
                return INCISE;
            return NO_INCISE;
        }
        if (token.IsWordWith(POS_VERB))
            return NO_INCISE;
        if (m_Markers.count(Relative(k)) != 0)
            markerSeen = true;
    }
    return NO_INCISE;
}

std::uint32_t Rhetoric::Parser::CountIncomingTokenSetInSentence(std::uint32_t a, std::uint32_t typeMask,
                                                                std::uint32_t flagMask) const
{
    std::uint32_t count = 0;
    // The token at a is counted too, so callers pass a + 1 to leave out the current one.
    for (std::uint32_t k = a; k <= m_LastTokenOfSentence && k < m_Tokens.List().TokenCount(); ++k) {
        const Flags token = FlagsAt(k);
        if ((token.type & typeMask) == 0)
            continue;
        if (token.IsWordWith(flagMask) || token.IsPunctuationWith(flagMask))
            ++count;
    }
    return count;
}

bool Rhetoric::Parser::IsAfterVerb(std::uint32_t a) const
{
    const std::uint32_t first = m_Tokens.Base();
    std::uint32_t reached = a;
    // Adverbs between the verb and the marker are stepped over. The walk is bounded by the
    // window's first token, not by the sentence.
    while (reached > first && IsWordWith(At(reached - 1), ADVERB))
        --reached;
    return reached > first && IsWordWith(At(reached - 1), POS_VERB);
}

bool Rhetoric::Parser::IsBeforeVerb(std::uint32_t a) const
{
    const std::uint32_t last = m_Tokens.Base() + m_Tokens.Count() - 1;
    std::uint32_t reached = a;
    while (reached < last && IsWordWith(At(reached + 1), ADVERB))
        ++reached;
    // With a = 4, an adverb at 5 and a verb at 6, reached stops at 5 and the test holds.
    return reached < last && IsWordWith(At(reached + 1), POS_VERB);
}

// ---- The walk -----------------------------------------------------------------------------------------

void Rhetoric::Parser::Run(const Context& context)
{
    const std::uint32_t count = m_Tokens.Count();
    const TokenList& list = m_Tokens.List();
    bool parsing = true;
    Token token;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Sentences already finished stay in the map; the current one is not stored.
        if (context.IsStopped())
            return;
        const std::uint32_t a = m_Tokens.Base() + i;
        token = At(a);
        const bool last = i + 1 == count;
        bool examine = true;
        if (a == 0 || At(a - 1).SentenceNumber() != token.SentenceNumber()) {
            parsing = true;
            HandleSentenceBeginning(a, i);
            // A sentence from 40 to 340 is still parsed, one from 40 to 341 is not. Its clause is
            // already open and its end is handled below as usual, so it comes out as one unit.
            if (m_LastTokenOfSentence - a > LONGEST_PARSED_SENTENCE) {
                parsing = false;
                examine = false;
            }
        } else if (!parsing) {
            examine = false;
        }
        if (examine) {
            if (m_AtSentenceStart && !m_InciseOpen)
                m_AtSentenceStart = a > 0 && IsPunctuationWith(At(a - 1), PUNCT_COMMA);
            // Must precede the tests below, which depend on the bracket state this token leaves.
            HandleBrackets(a);
            // Bracketed tokens and the window's last token only go through
            // the bracket and end handling.
            if (m_InBrackets || last) {
                // nothing more for this token
            } else if (IsPunctuationWith(token, PUNCT_SEMICOLON)) {
                HandleSemiColon(i);
            } else if (IsPunctuationWith(token, PUNCT_COMMA)) {
                HandleComma(a, i);
            } else {
                if (IsWordWith(token, POS_VERB)) {
                    if (!m_InVerbGroup) {
                        m_InVerbGroup = true;
                        ++m_VerbGroupCount;
                    }
                } else {
                    m_InVerbGroup = false;
                }
                const auto marker = m_Markers.find(i);
                // Later tokens of the same marker are found in the map as well but must not
                // trigger it again.
                if (marker != m_Markers.end() && marker->second.GetStartToken() == i)
                    HandleRhetoricalMarker(a, marker->second, i);
            }
        }
        if (last || list[a + 1].SentenceNumber() != token.SentenceNumber()) {
            // No comma came for the waiting marker, so there is no following clause to link to and
            // the context is taken instead. This has to happen before the closing, which would
            // only fill in an unset status.
            if (m_CommaClosePending)
                UpdateClause(m_PendingStatus, LINK_CONTEXT, ANAPHORE_NONE);
            HandleEndOfSentence(i, token.SentenceNumber());
        }
    }
}

void Rhetoric::CoherenceProcessing(const TokenListWindow& window, const Context& context, const MarkerMap& markers,
                                   ClauseMap& clauses)
{
    if (window.TokenCount() == 0)
        return;
    Parser parser(window, markers, clauses);
    parser.Run(context);
}

} // namespace VorskLanguage::Quorin
