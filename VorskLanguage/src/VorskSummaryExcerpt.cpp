// Query excerpts: the best sentence for each query, cut clause by clause.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskSummarizerMemory.h>

#include "VorskWindowTokens.h"

namespace VorskLanguage::Quorin {

// Turns query matches into short texts. FindExcerptCandidates picks sentence numbers, AddSentence
// copies the tokens of each sentence, and CreateExcerptMask gives each token a flag word with its
// clause status and query marks. ExtractExcerpt then strips clauses in up to two passes while
// CountWords exceeds the limit, and renders the tokens that are still visible. Stripping only
// clears entries in the visible list, so tokens, flags and visible stay the same length and share
// one index.
std::uint32_t Summary::Excerpt::CountWords() const
{
    std::uint32_t words = 0;
    for (const SentenceHandle& sentence : m_Sentences)
        for (std::size_t i = 0; i < sentence->flags.size(); ++i)
            if (sentence->visible[i] && (sentence->flags[i] & EXCERPT_PUNCTUATION) == 0)
                ++words;
    return words;
}

// Appends one flag word per token to flags, which must come in empty because the closing loops use
// one index for both flags and groups. Subtracting base turns query and unit positions into token
// indexes of this sentence.
void Summary::Excerpt::CreateExcerptMask(const TokenList& tokens, const SentenceParams& params,
                                         const std::vector<Rhetoric::ClauseLikeUnit>& units, std::uint32_t base,
                                         std::vector<std::uint32_t>& flags)
{
    constexpr std::uint32_t CLAUSE_BITS = 15;
    std::vector<std::uint32_t> groups;
    std::uint32_t group = 1;
    std::uint32_t lastClauseBits = 0;
    Token token;
    for (std::uint32_t i = 0; i < tokens.TokenCount(); ++i) {
        tokens.GetAt(i, token);
        std::uint32_t f = 0;
        if (AnalysisDetail::IsWordWith(token, POS_VERB))
            f |= EXCERPT_VERB;
        else if (token.IsType(TYPE_PUNCTUATION))
            f |= EXCERPT_PUNCTUATION;
        if (const auto* matches = params.GetQueryIdVector())
            for (const QueryId& match : *matches) {
                const std::uint32_t start = match.tokenOffset - base;  // before the base: covers nothing
                // The sum is taken in 64 bits so that it cannot wrap. With base 10, a match at
                // offset 12 with length 2 marks tokens 2 and 3; one at offset 7 gives start
                // 4294967293 and marks none.
                if (start <= i && static_cast<std::uint64_t>(i) < static_cast<std::uint64_t>(start) + match.length)
                    f |= EXCERPT_QUERY;
            }
        for (const Rhetoric::ClauseLikeUnit& unit : units) {
            const std::uint32_t status = unit.GetStatus();
            // Only a status that is exactly one of the four clause bits counts; combined or other
            // values mark nothing.
            if (status != 1 && status != 2 && status != 4 && status != 8)
                continue;
            // Both ends are inclusive: with base 10, a unit from 10 to 14 covers tokens 0 to 4.
            // Overlapping units add up their bits.
            if (unit.GetStartToken() - base <= i && i <= unit.GetEndToken() - base)
                f |= status;
        }
        // Neighbouring tokens with equal clause bits share a group. Clause bits 1, 1, 2, 2, 1 give
        // groups 2, 2, 4, 4, 8, so the last run stays apart from the first despite its equal
        // status.
        if ((f & CLAUSE_BITS) != lastClauseBits) {
            lastClauseBits = f & CLAUSE_BITS;
            group <<= 1;  // 0 from the 33rd change on
        }
        groups.push_back(group);
        flags.push_back(f);
    }
    std::uint32_t queryGroups = 0;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if ((flags[i] & EXCERPT_QUERY) != 0)
            queryGroups |= groups[i];
    // One query token keeps its whole run, which needs a second loop because the match may come
    // late in the run. With the groups 2, 2, 4, 4, 8 and a match on token 3, tokens 2 and 3 are
    // kept.
    for (std::size_t i = 0; i < flags.size(); ++i)
        if ((groups[i] & queryGroups) != 0)
            flags[i] |= EXCERPT_KEEP;
}

void Summary::Excerpt::AddSentence(const Context& context,
                                   const std::map<std::uint32_t, TokenList::SentenceConstIterator>& textMap,
                                   const std::map<std::uint32_t, SentenceParams>& information,
                                   const Rhetoric::ClauseMap& clauses, std::uint32_t sentenceNumber,
                                   std::uint32_t windowBase)
{
    const auto sentence = textMap.find(sentenceNumber);
    // An unknown sentence number is passed over, so the excerpt may hold fewer sentences than
    // there were candidates.
    if (sentence == textMap.end())
        return;
    SentenceHandle handle(new ExcerptSentence);
    handle->tokens.SetLimits(context);
    for (auto token = sentence->second->TokensBegin(); token != sentence->second->TokensEnd(); ++token)
        handle->tokens.Add(*token);
    static const SentenceParams noFeatures;
    static const std::vector<Rhetoric::ClauseLikeUnit> noUnits;
    const auto features = information.find(sentenceNumber);
    const auto units = clauses.find(sentenceNumber);
    const std::vector<Rhetoric::ClauseLikeUnit>& unitList = units != clauses.end() ? units->second : noUnits;
    // Without units, the sentence's own first token is the base.
    const std::uint32_t base = !unitList.empty() ? unitList.front().GetStartToken()
                                                 : sentence->second->TokensBegin().Index() - windowBase;
    CreateExcerptMask(handle->tokens, features != information.end() ? features->second : noFeatures, unitList, base,
                      handle->flags);
    handle->visible.assign(handle->flags.size(), true);
    m_Sentences.push_back(std::move(handle));
}

void Summary::Excerpt::StripClauses(std::uint32_t strip, std::uint32_t keep)
{
    const auto stripped = [&](std::uint32_t f) { return (f & strip) != 0 && (f & keep) == 0; };
    for (SentenceHandle& sentence : m_Sentences) {
        const std::vector<std::uint32_t>& flags = sentence->flags;
        for (std::size_t i = 0; i < flags.size(); ++i) {
            // The test reads flags, not visible, so the result does not depend on what was hidden
            // before. A punctuation mark directly before a stripped token goes with it, even if
            // the mark itself carries a keep bit; otherwise a comma would be left hanging.
            if (stripped(flags[i]))
                sentence->visible[i] = false;
            else if ((flags[i] & EXCERPT_PUNCTUATION) != 0 && i + 1 < flags.size() && stripped(flags[i + 1]))
                sentence->visible[i] = false;
        }
    }
}

// One step of a scan; the caller carries previousVisible and stripping from token to token. Where
// a visible run begins, tokens are hidden until one has a bit of mask, and that one stays.
void Summary::Excerpt::StripWord(ExcerptSentence& sentence, std::size_t index, std::uint32_t mask,
                                 bool& previousVisible, bool& stripping)
{
    const bool visible = sentence.visible[index];
    if (!previousVisible && visible)
        stripping = true;
    if (stripping) {
        if ((sentence.flags[index] & mask) != 0)
            stripping = false;
        else
            sentence.visible[index] = false;
    }
    // Stores the visibility from before this step. With the new value, a token hidden just now
    // would make the next one look like the start of another run.
    previousVisible = visible;
}

void Summary::Excerpt::StripOuterWords(std::uint32_t mask)
{
    for (SentenceHandle& sentence : m_Sentences) {
        const std::size_t count = sentence->flags.size();
        if (count == 0)
            continue;
        bool previousVisible = false, stripping = false;
        for (std::size_t i = 0; i < count; ++i)
            StripWord(*sentence, i, mask, previousVisible, stripping);
        // The backward scan trims the other end of each run and needs fresh state. For a run of
        // three tokens where only the middle one matches mask, the forward scan hides the first
        // and this one the last.
        previousVisible = stripping = false;
        for (std::size_t i = count; i-- > 0;)
            StripWord(*sentence, i, mask, previousVisible, stripping);
    }
}

// A sentence becomes a candidate when it is the first in sorted order to match some query. If
// sentence 7 matches query 0, then 3 matches 0 and 1, then 9 matches 1, the result is 3 and 7.
void Summary::SummarizerMemory::FindExcerptCandidates(std::set<std::uint32_t>& candidates) const
{
    std::set<std::uint32_t> covered;
    for (const SentenceIndexElem& element : m_SortedSentences) {
        // Ends the search, so it relies on sentences with matches being sorted before those
        // without.
        if (element.queryMatches == 0)
            return;
        const auto information = m_SentenceInformation.find(element.sentenceNumber);
        if (information == m_SentenceInformation.end() || information->second.GetQueryIdVector() == nullptr)
            continue;
        for (const QueryId& match : *information->second.GetQueryIdVector())
            if (covered.insert(match.queryIndex).second)
                candidates.insert(element.sentenceNumber);
    }
}

void Summary::SummarizerMemory::ExtractExcerpt(std::uint32_t words, std::vector<std::u16string>& texts)
{
    // The set orders by sentence number, so the texts come out in that order and not by rank.
    std::set<std::uint32_t> candidates;
    FindExcerptCandidates(candidates);
    Excerpt excerpt;
    for (const std::uint32_t sentence : candidates)
        excerpt.AddSentence(m_Context, m_TextMap, m_SentenceInformation, m_Clauses, sentence,
                            m_Window.TokensBegin().Index());
    if (excerpt.CountWords() > words)
        excerpt.StripClauses(STATUS_MARKER_1 | STATUS_INCISE, Excerpt::EXCERPT_KEEP);
    // Counts again, as the first pass may have been enough. Tokens with EXCERPT_KEEP survive both
    // passes, so the result can still exceed words.
    if (excerpt.CountWords() > words)
        excerpt.StripClauses(STATUS_MARKER_2 | STATUS_DEFAULT, Excerpt::EXCERPT_KEEP);
    for (const auto* sentence = excerpt.Begin(); sentence != excerpt.End(); ++sentence) {
        std::u16string text;
        (*sentence)->tokens.TextMask(0, (*sentence)->tokens.TokenCount(), (*sentence)->visible, text, true);
        texts.push_back(std::move(text));
    }
}

} // namespace VorskLanguage::Quorin
