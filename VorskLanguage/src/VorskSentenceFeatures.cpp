// Sentence features, the segmenter, and text essence.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskSummary.h>

#include "VorskSummaryFilters.h"
#include "VorskWindowTokens.h"

#include <VorskCharset/VorskUnicode.h>

namespace VorskLanguage::Quorin {

using VorskCharset::Unicode;

namespace SentenceFeaturesDetail {

// These masks sort non-word tokens for GatherTokensInformation, which tests them in order and
// stops at the first match. A token that carries both a bracket flag and a comma flag therefore
// counts as a bracket only.
constexpr std::uint32_t BRACKET_KINDS = PUNCT_QUOTE | PUNCT_OPENBRACKET | PUNCT_CLOSEBRACKET;
constexpr std::uint32_t SENTENCE_PUNCTUATION_KINDS =
    PUNCT_COMMA | PUNCT_PERIOD | PUNCT_EXCLAMATION | PUNCT_QUESTION | PUNCT_COLON | PUNCT_SEMICOLON | PUNCT_OTHER;
constexpr std::uint32_t ARITHMETIC_KINDS = PUNCT_ARITHMETIC | PUNCT_ASTERISK | PUNCT_SLASH;
constexpr std::uint32_t EMAIL_URL_COPYRIGHT_KINDS = PUNCT_COPYRIGHT | PUNCT_TRADEMARK | PUNCT_COMMERCIALAT;
// PUNCT_ASTERISK is also in ARITHMETIC_KINDS, so a sentence that opens with a lone asterisk starts
// with a list mark and is flagged as arithmetic too.
constexpr std::uint32_t LIST_MARK_KINDS = PUNCT_ASTERISK | PUNCT_DASH | PUNCT_BULLET;
constexpr std::uint32_t FINAL_KINDS = PUNCT_PERIOD | PUNCT_EXCLAMATION | PUNCT_QUESTION;

// Scores below this count as 0 before smoothing; a smoothed score of at
// least STRONG is a strong sentence.
constexpr double NOISE = 0.04;
constexpr double STRONG = 0.08;
constexpr std::size_t STRONG_SENTENCES_NEEDED = 10;

// A token without raw text gives a null character, which is neither a digit nor upper case, so
// such a word adds no capital and StarterOf ends at SENTENCE_START_LOWER.
char16_t FirstRaw(const Token& token)
{
    return token.RawText() != nullptr ? token.RawText()[0] : u'\0';
}

} // namespace SentenceFeaturesDetail

// ---- SentenceParams -------------------------------------------------------------------------------

Summary::SentenceParams::SentenceParams(const SentenceParams& other)
    : m_SentenceStart(other.m_SentenceStart), m_WordCount(other.m_WordCount), m_ClauseCount(other.m_ClauseCount),
      m_BracketCount(other.m_BracketCount), m_PunctCount(other.m_PunctCount), m_Flags(other.m_Flags),
      m_ProseRatio(other.m_ProseRatio), m_CapitalRatio(other.m_CapitalRatio),
      m_Queries(other.m_Queries ? std::make_unique<std::vector<QueryId>>(*other.m_Queries) : nullptr)
{
}

// Builds the full copy before touching this object, so if allocating the query vector throws, the
// old values are still in place.
Summary::SentenceParams& Summary::SentenceParams::operator=(const SentenceParams& other)
{
    if (this != &other) {
        SentenceParams copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Summary::SentenceParams::~SentenceParams() = default;

void Summary::SentenceParams::QueryIdVectorAdd(const QueryId& id)
{
    // The vector is made on the first id. A null m_Queries therefore means that no id was added,
    // and the copy constructor keeps it null.
    if (!m_Queries)
        m_Queries = std::make_unique<std::vector<QueryId>>();
    m_Queries->push_back(id);
}

// ---- Gathering ----------------------------------------------------------------------------------------

void Summary::GatherTokensInformation(const TokenList::TokenConstIterator& it, std::uint32_t& capitals,
                                      std::uint32_t& nonWords, SentenceParams& params)
{
    using namespace SentenceFeaturesDetail;
    const Token& token = *it;
    // Words and other tokens are counted apart: words feed WordCount, capitals and the verb flag,
    // while the rest feed nonWords. SetRatios later needs both counts.
    if (token.IsType(TYPE_WORD)) {
        params.WordCount(params.WordCount() + 1);
        if (Unicode::IsUpperCase(FirstRaw(token)))
            ++capitals;
        if (token.IsPartOfSpeechType(POS_VERB))
            params.HasVerb(true);
        return;
    }
    // Counted before the kind is examined, so a token that fits none of the masks still raises the
    // non-word share.
    ++nonWords;
    const std::uint32_t kinds = token.GetPunctuationTypeFlags();
    if ((kinds & BRACKET_KINDS) != 0)
        params.BracketCount(params.BracketCount() + 1);
    else if ((kinds & SENTENCE_PUNCTUATION_KINDS) != 0)
        params.PunctCount(params.PunctCount() + 1);
    else if ((kinds & ARITHMETIC_KINDS) != 0)
        params.HasArithmetic(true);
    else if ((kinds & EMAIL_URL_COPYRIGHT_KINDS) != 0)
        params.HasEmailUrlCopyright(true);
}

// One unit is enough to mark the sentence as leaning on its surroundings: either its link is
// LINK_CONTEXT, or it has an early anaphore. An early anaphore whose link is LINK_FOLLOWING does
// not count.
bool Summary::HasExternalLink(const std::vector<Rhetoric::ClauseLikeUnit>& units)
{
    for (const Rhetoric::ClauseLikeUnit& unit : units)
        if (unit.GetLink() == LINK_CONTEXT ||
            (unit.GetAnaphore() == ANAPHORE_EARLY && unit.GetLink() != LINK_FOLLOWING))
            return true;
    return false;
}

void Summary::GatherSentenceInformation(std::uint32_t sentence, const Rhetoric::ClauseMap& clauses,
                                        SentenceParams& params)
{
    // A sentence missing from the clause map is an ordinary case: it gets zero clauses and no
    // external link rather than an error.
    const auto found = clauses.find(sentence);
    if (found == clauses.end()) {
        params.ClauseCount(0);
        params.HasExternalLink(false);
        return;
    }
    params.ClauseCount(static_cast<std::uint32_t>(std::min<std::size_t>(found->second.size(), 0xFFFFFFFF)));
    params.HasExternalLink(HasExternalLink(found->second));
}

// Classifies the sentence by its first token alone. The result picks a row of the start tables in
// both scoring models, so a change here shifts scores.
Summary::SentenceStarter Summary::StarterOf(const Token& first)
{
    using namespace SentenceFeaturesDetail;
    if (!first.IsType(TYPE_WORD))
        return (first.GetPunctuationTypeFlags() & LIST_MARK_KINDS) != 0 ? SENTENCE_START_LIST_MARK
                                                                        : SENTENCE_START_OTHER;
    const char16_t c = FirstRaw(first);
    if (Unicode::IsDigit(c))
        return SENTENCE_START_DIGIT;
    // A single upper-case letter counts as an initial, so a sentence beginning with the word "A"
    // falls in the same class as one beginning with "J".
    if (Unicode::IsUpperCase(c))
        return first.SourceLength() == 1 ? SENTENCE_START_INITIAL : SENTENCE_START_CAPITALIZED;
    return SENTENCE_START_LOWER;
}

// ProseRatio holds the share of non-word tokens, so a higher value means less running text. With
// 18 words, 2 other tokens and 3 capitals it is 2 / 20 = 0.1, and CapitalRatio is 3 / 18, about
// 0.167.
void Summary::SetRatios(std::uint32_t capitals, std::uint32_t nonWords, SentenceParams& params)
{
    const double words = params.WordCount();
    // Avoids dividing by zero. A sentence made only of punctuation thus reports a ratio of 0, the
    // same as one made only of words.
    if (words == 0) {
        params.ProseRatio(0);
        params.CapitalRatio(0);
        return;
    }
    params.ProseRatio(nonWords / (words + nonWords));
    params.CapitalRatio(capitals / words);
}

// Looks at the very last token, so a sentence that ends with a quote mark after its period has no
// final punctuation by this rule. TextEssenceFinalPunct is the laxer form.
bool Summary::SummarizerFinalPunct(const TokenList::Sentence& sentence)
{
    if (sentence.TokensBegin() == sentence.TokensEnd())
        return false;
    return AnalysisDetail::IsPunctuationWith(*(sentence.TokensEnd() - 1), SentenceFeaturesDetail::FINAL_KINDS);
}

bool Summary::TextEssenceFinalPunct(const TokenList::Sentence& sentence)
{
    if (sentence.TokensBegin() == sentence.TokensEnd())
        return false;
    auto last = sentence.TokensEnd() - 1;
    // Steps back over one closing quote, so a period followed by a quote mark still counts. The
    // second test keeps the iterator inside a sentence that is nothing but a quote.
    if (AnalysisDetail::IsPunctuationWith(*last, PUNCT_QUOTE) && last != sentence.TokensBegin())
        --last;
    return AnalysisDetail::IsPunctuationWith(*last, SentenceFeaturesDetail::FINAL_KINDS);
}

// Runs the gathering steps for one sentence. The token loop must finish before SetRatios, which
// needs the final word count as well as both counters. textEssenceRule only selects how final
// punctuation is judged.
Summary::SentenceParams Summary::SentenceFeatures(const TokenList::Sentence& sentence,
                                                  const Rhetoric::ClauseMap& clauses, bool textEssenceRule)
{
    SentenceParams params;
    // Returning here keeps the default params and protects the dereference of the first token
    // below.
    if (sentence.TokensBegin() == sentence.TokensEnd())
        return params;
    GatherSentenceInformation(sentence.SentenceNumber(), clauses, params);
    params.SentenceStart(StarterOf(*sentence.TokensBegin()));
    std::uint32_t capitals = 0, nonWords = 0;
    const auto end = sentence.TokensEnd();
    for (auto it = sentence.TokensBegin(); it != end; ++it)
        GatherTokensInformation(it, capitals, nonWords, params);
    params.HasFinalPunct(textEssenceRule ? TextEssenceFinalPunct(sentence) : SummarizerFinalPunct(sentence));
    SetRatios(capitals, nonWords, params);
    return params;
}

// ---- Text essence ------------------------------------------------------------------------------------------

void Summary::TextEssenceScores(const TokenListWindow& window, const Context& context,
                                const Rhetoric::ClauseMap& clauses, std::vector<SentenceScore>& scores)
{
    const auto sentencesEnd = window.SentencesEnd();
    for (auto sentence = window.SentencesBegin(); sentence != sentencesEnd; ++sentence) {
        // On a stop request the scores gathered so far stay in the vector, so it may cover only
        // the first sentences of the window.
        if (context.IsStopped())
            return;
        SentenceScore score{*sentence, SentenceFeatures(*sentence, clauses, true), 0.0};
        score.score = CalculateScoreTextEssence(score.params);
        scores.push_back(std::move(score));
    }
}

// Drops weak sentences from the summary by clearing STATE_TO_SUMMARIZE on their tokens. Each
// sentence is judged by its smoothed score, so strong neighbours can save a weak one and weak
// neighbours can sink a strong one.
void Summary::TextEssence(const TokenListWindow& window, const std::vector<SentenceScore>& scores)
{
    using namespace SentenceFeaturesDetail;
    // Kept apart from the smoothed values so that the filter reads unsmoothed scores at each
    // position. A score of 0.03 enters as 0, while 0.05 enters unchanged.
    std::vector<double> clipped;
    clipped.reserve(scores.size());
    for (const SentenceScore& score : scores)
        clipped.push_back(score.score < NOISE ? 0.0 : score.score);
    SummaryFilters::GaussianMeanFilter filter(5, 0.5);
    std::vector<double> smoothed(clipped.size());
    std::size_t strong = 0;
    for (std::size_t i = 0; i < clipped.size(); ++i) {
        smoothed[i] = SummaryFilters::ApplyFilter(clipped, i, filter);
        if (smoothed[i] >= STRONG)
            ++strong;
    }
    // With fewer than 10 strong sentences nothing is cleared, so a window of nine sentences or
    // fewer passes through unchanged whatever its scores.
    if (strong < STRONG_SENTENCES_NEEDED)
        return;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        if (smoothed[i] >= STRONG)
            continue;
        const TokenList::Sentence& sentence = scores[i].sentence;
        const auto end = sentence.TokensEnd();
        for (auto it = sentence.TokensBegin(); it != end; ++it) {
            // Tokens already outside the summary are skipped, so no update is requested for them.
            if (!it->IsState(STATE_TO_SUMMARIZE))
                continue;
            const TokenList::UpdatableTokenPtr token = window.UpdateToken(it);
            token->SetState(token->GetStateFlags() & ~std::uint32_t{STATE_TO_SUMMARIZE}, true);
        }
    }
}

// ---- Segmenter ------------------------------------------------------------------------------------------------

void Segmenter::Segment(TokenList& list, const Context& context, std::vector<TokenListWindow>& windows)
{
    // With another algorithm set, windows is left as it came in.
    if (context.SegmenterAlgorithm() != SEGMENTER_WORD_COUNT)
        return;
    const std::uint32_t wordCount = context.SegmenterWordCount();
    const std::uint32_t maxSegments = context.SegmenterMaxSegments();
    auto start = list.TokensBegin();
    for (auto sentence = list.SentencesBegin(); sentence != list.SentencesEnd(); ++sentence) {
        // The limit counts windows already in the vector too. Once it is reached, the remaining
        // sentences get no window.
        if (windows.size() >= maxSegments)
            return;
        const auto end = sentence->TokensEnd();
        // Must come before the word count test, which dereferences end. The last window is closed
        // here however short it is.
        if (end == list.TokensEnd()) {
            windows.emplace_back(list, start, end);
            return;
        }
        // A window closes at the first sentence end that passes the limit, never inside a
        // sentence. With a limit of 100 and sentence ends 60, 100 and 130 words from the start, it
        // closes at 130. The signed 64-bit casts keep the subtraction from wrapping.
        if (static_cast<std::int64_t>(end->WordPos()) - static_cast<std::int64_t>(start->WordPos()) > wordCount) {
            windows.emplace_back(list, start, end);
            start = end;
        }
    }
}

} // namespace VorskLanguage::Quorin
