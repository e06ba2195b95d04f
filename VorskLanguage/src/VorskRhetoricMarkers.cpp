// Finding and disambiguating the rhetorical markers of a window.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskPleonasmGrammar.h>
#include <VorskLanguage/VorskRhetoric.h>

#include "VorskWindowTokens.h"

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguage.h>

#include <VorskCharset/VorskUnicode.h>

#include <string>
#include <vector>

namespace VorskLanguage::Quorin {

namespace RhetoricMarkersDetail {

using Information = KnowledgeBaseImport::RhetoricalInformation;

// Walks a window's tokens from left to right and records which expressions act as rhetorical
// markers. A marker word with one of two anaphoric statuses is first tried as the opening of a
// pleonasm, and a recognised pleonasm is skipped whole. Otherwise the expressions starting at the
// word are looked up from the longest to the shortest, and one that is used sententially at its
// place is dropped. A kept marker is stored under each token index from its start to its end,
// counted from the window's first token.
constexpr std::uint32_t MAX_EXPRESSION_TOKENS = 6;
// Counted without the marker itself, so at most six categories reach the grammar.
constexpr std::uint32_t MAX_PLEONASM_FOLLOWERS = 5;

using AnalysisDetail::Canon;
using AnalysisDetail::IsPunctuationWith;
using AnalysisDetail::IsWordWith;
using AnalysisDetail::WindowTokens;

// Marker words and apostrophes make up expressions.
bool Qualifies(const Token& token)
{
    return IsWordWith(token, POS_RHETORICAL_MARKER) || IsPunctuationWith(token, PUNCT_APOSTROPHE);
}

// Whether the marker from `first` to `last` is used sententially here (and
// so is no marker), by the places its information names.
bool IsSententialMarker(const WindowTokens& tokens, std::uint32_t first, std::uint32_t last,
                        const Information& information)
{
    // A bit mask of places: one that holds is enough, and a marker with no bits set is never taken
    // as sentential.
    const std::uint32_t conditions = information.sententialTests;
    if (conditions == 0)
        return false;
    const TokenList& list = tokens.List();
    const auto firstIt = tokens.At(first);
    const auto lastIt = tokens.At(last);
    const bool begins = list.IsSentenceBeginning(firstIt);
    const bool ends = list.IsSentenceEnd(lastIt);
    const bool hasPreceding = first > 0;
    const bool hasFollowing = last + 1 < tokens.Count();
    // A neighbour is sought in the window alone. At an edge an empty token stands in, and the has
    // flags keep it from being tested.
    const Token preceding = hasPreceding ? tokens[first - 1] : Token();
    const Token following = hasFollowing ? tokens[last + 1] : Token();
    const auto holds = [&](std::uint32_t bit) {
        switch (bit) {
        case Information::BEGINS_SENTENCE:
            return begins;
        case Information::INSIDE_SENTENCE:
            return !begins && !ends;
        case Information::ENDS_SENTENCE:
            return ends;
        case Information::QUESTION: {
            TokenList::TokenConstIterator sentenceLast;
            list.LastTokenOfSentence(firstIt, sentenceLast);
            return sentenceLast.Index() < list.TokenCount() && IsPunctuationWith(*sentenceLast, PUNCT_QUESTION);
        }
        case Information::VERB_BEFORE:
            return hasPreceding && IsWordWith(preceding, POS_VERB);
        case Information::VERB_AFTER:
            return hasFollowing && IsWordWith(following, POS_VERB);
        case Information::COMMA_BEFORE:
            return hasPreceding && IsPunctuationWith(preceding, PUNCT_COMMA);
        case Information::COMMA_AFTER:
            return hasFollowing && IsPunctuationWith(following, PUNCT_COMMA);
        case Information::NUMBER_BEFORE:
            return hasPreceding && IsWordWith(preceding, POS_NUMBER | POS_NUMBER_MULTIPLICATOR);
        default:
            return false;
        }
    };
    // The test for 0 ends the loop if the shift runs out of the word; 0 would otherwise pass the
    // upper bound forever.
    for (std::uint32_t bit = 1; bit != 0 && bit <= Information::NUMBER_BEFORE; bit <<= 1)
        if ((conditions & bit) != 0 && holds(bit))
            return true;
    return false;
}

// The length of the pleonasm that the marker word at p opens (0 when none).
std::uint32_t PleonasmLength(const WindowTokens& tokens, std::uint32_t p, const Information& information,
                             const KnowledgeBaseImport::Language& knowledge, const PleonasmGrammar& grammar)
{
    // The caller lets only two statuses through, so whatever is not STATUS_ANAPHORIC_16 is the
    // contracted form here.
    std::vector<PleonasmToken> categories{information.status == STATUS_ANAPHORIC_16 ? PleonasmToken::MARKER
                                                                                  : PleonasmToken::MARKER_CONTRACTED};
    for (std::uint32_t q = p + 1; q <= p + MAX_PLEONASM_FOLLOWERS && q < tokens.Count(); ++q) {
        const Token token = tokens[q];
        if (!Qualifies(token))
            break;
        if (token.IsType(TYPE_PUNCTUATION)) {
            categories.push_back(PleonasmToken::APOSTROPHE);
            continue;
        }
        const std::u16string canon = Canon(token);
        // The order decides for a word found in several lists: one that is both state verb and
        // attribute counts as a state verb. An unknown word ends the collection, and what was
        // gathered before it is still parsed.
        if (knowledge.IsPleonasmStateVerb(canon))
            categories.push_back(PleonasmToken::STATE_VERB);
        else if (knowledge.IsPleonasmAttribute(canon))
            categories.push_back(PleonasmToken::ATTRIBUTE);
        else if (knowledge.IsPleonasmPreVerb(canon))
            categories.push_back(PleonasmToken::PRE_VERB);
        else if (knowledge.IsPleonasmPostVerb(canon))
            categories.push_back(PleonasmToken::POST_VERB);
        else if (knowledge.IsAdverb(canon))
            categories.push_back(PleonasmToken::ADVERB);
        else
            break;
    }
    // Both pleonasm rules need something after the marker, so a marker alone cannot be accepted.
    if (categories.size() < 2)
        return 0;
    PleonasmGrammar::Trace trace;
    const int accepted = grammar.Parse(categories.data(), categories.data() + categories.size(), trace);
    // Each token gave exactly one category, so the accepted length also serves as the number of
    // tokens to skip.
    return accepted > 0 ? static_cast<std::uint32_t>(accepted) : 0;
}

} // namespace RhetoricMarkersDetail

void Rhetoric::DisambiguateRhetoricalMarkers(const TokenListWindow& window, const Context& context,
                                             MarkerMap& markers)
{
    using namespace RhetoricMarkersDetail;
    // The grammar is the same for every window (its parse is const and
    // keeps no state): compiled once for the process.
    static const PleonasmGrammar grammar;
    const WindowTokens tokens(window);
    const KnowledgeBaseImport::Language& knowledge = *context.LanguageSpecificKnowledge();
    std::vector<std::u16string> candidates;
    std::uint32_t p = 0;
    while (p < tokens.Count()) {
        // Stopping leaves the markers found so far in the map.
        if (context.IsStopped())
            return;
        const Token token = tokens[p];
        if (!IsWordWith(token, POS_RHETORICAL_MARKER)) {
            ++p;
            continue;
        }
        Information information;
        // The statuses are compared whole, not as bits: a marker that carries a further status bit
        // is not tried as a pleonasm.
        if (knowledge.IsRhetoricalMarker(Canon(token), &information) &&
            (information.status == STATUS_ANAPHORIC_16 || information.status == STATUS_ANAPHORIC_32)) {
            const std::uint32_t pleonasm = PleonasmLength(tokens, p, information, knowledge, grammar);
            if (pleonasm > 0) {
                p += pleonasm;
                continue;
            }
        }

        // The candidate expressions from p: qualifying tokens, an apostrophe
        // joining its neighbours without spaces.
        candidates.clear();
        std::u16string text;
        bool previousPunctuation = false;
        // Each round adds one token and stores the text so far, so every candidate is a prefix of
        // the next. Two words, an apostrophe and a word a, b, ', c give "a", "a b", "a b'" and "a
        // b'c".
        for (std::uint32_t q = p; q < tokens.Count() && q < p + MAX_EXPRESSION_TOKENS; ++q) {
            const Token next = tokens[q];
            if (!Qualifies(next))
                break;
            const bool punctuation = next.IsType(TYPE_PUNCTUATION);
            if (!text.empty() && !previousPunctuation && !punctuation)
                text += u' ';
            text += Canon(next);
            candidates.push_back(text);
            previousPunctuation = punctuation;
        }
        std::uint32_t passed = 0;
        // Longest first, so that a longer expression wins over the shorter one it starts with.
        for (auto candidate = candidates.rbegin(); candidate != candidates.rend(); ++candidate) {
            // The spaces tell how far the expression reaches beyond p. Three plain words from p =
            // 4 hold two spaces, so the marker spans 4 to 6 and the walk resumes at 7.
            const std::uint32_t spaces = VorskCharset::Unicode::CountCharType(*candidate, VorskCharset::Unicode::ROMAN_WHITE);
            // A fixed expression of either kind yields no marker, and its words are passed over so
            // that none of them is taken as a marker alone.
            if (knowledge.IsSententialExpression(*candidate) || knowledge.IsPleonasmExpression(*candidate)) {
                passed = spaces;
                break;
            }
            Information found;
            if (knowledge.IsRhetoricalMarker(*candidate, &found)) {
                if (!IsSententialMarker(tokens, p, p + spaces, found)) {
                    const RhetoricalMarker marker(p, p + spaces, found.mobility, found.link, found.status);
                    // Storing the marker under its later tokens too lets the clause parser see,
                    // from the index before a token, that a marker has just ended there.
                    for (std::uint32_t key = p; key <= p + spaces; ++key)
                        markers.emplace(key, marker);
                }
                // This also holds for a marker rejected as sentential: its shorter prefixes are
                // not tried.
                passed = spaces;
                break;
            }
        }
        p += 1 + passed;
    }
}

} // namespace VorskLanguage::Quorin
