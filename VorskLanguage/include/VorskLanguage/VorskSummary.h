#pragma once
// The summarizer's sentence features and scoring:
//   - Summary::SentenceParams: the features of one sentence that both
//     scoring models read, filled from its tokens and clause-like units;
//   - the two fixed naive-Bayes models: SummarizerMemory::CalculateScore
//     (how well a sentence suits a summary) and
//     Summary::CalculateScoreTextEssence (whether it belongs to a window's
//     running text rather than to navigation, captions or lists);
//   - text essence: every sentence of a window rated, the ratings smoothed
//     along the window, and the summarize mark taken off the tokens of the
//     sentences that stay weak (only when the window has at least ten strong
//     sentences);
//   - query matching: query texts tokenized and compared with the tokens of
//     a sentence, by canonical text or by stem;
//   - Summary::SummarizerMemory: the ranking of a window's sentences (model
//     score, query matches, key-phrase credit, coherence), the summaries
//     drawn from it, one word budget spread over a document's windows, and
//     query excerpts cut clause by clause.

#include <VorskLanguage/VorskLanguageExport.h>
#include <VorskLanguage/VorskRhetoric.h>
#include <VorskLanguage/VorskTokenListWindow.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VorskLanguage::Quorin {

class Context;

// How a sentence's token matches a query token.
enum QueryMatchMutatorType : std::uint32_t {
    QUERY_MATCH_CANONICAL = 1,  // equal canonical texts (wins over QUERY_MATCH_STEM)
    QUERY_MATCH_STEM = 2,       // equal stems of the canonical texts without accents
};

class VORSKLANGUAGE_EXPORT Summary {
public:
    // The class of a sentence's first token.
    enum SentenceStarter : std::uint8_t {
        SENTENCE_START_OTHER = 0,
        SENTENCE_START_CAPITALIZED = 1,
        SENTENCE_START_INITIAL = 2,
        SENTENCE_START_LOWER = 3,
        SENTENCE_START_DIGIT = 4,
        SENTENCE_START_LIST_MARK = 5,
    };

    // A query matched in a sentence.
    struct QueryId {
        std::uint32_t queryIndex = 0;   // number of the query text, from 0
        std::uint32_t tokenOffset = 0;  // first matched token, relative to the window
        std::uint32_t length = 0;       // tokens of the query
        bool operator==(const QueryId&) const = default;
    };

    class SentenceParams {
    public:
        static constexpr std::uint32_t COUNT_LIMIT = 65535;

        SentenceParams() = default;
        // The query-match list is copied deeply.
        SentenceParams(const SentenceParams& other);
        SentenceParams& operator=(const SentenceParams& other);
        SentenceParams(SentenceParams&&) noexcept = default;
        SentenceParams& operator=(SentenceParams&&) noexcept = default;
        ~SentenceParams();

        SentenceStarter SentenceStart() const { return m_SentenceStart; }
        void SentenceStart(SentenceStarter value) { m_SentenceStart = value; }
        // The counts saturate at 65535.
        std::uint32_t WordCount() const { return m_WordCount; }
        void WordCount(std::uint32_t value) { m_WordCount = Saturated(value); }
        std::uint32_t ClauseCount() const { return m_ClauseCount; }
        void ClauseCount(std::uint32_t value) { m_ClauseCount = Saturated(value); }
        std::uint32_t BracketCount() const { return m_BracketCount; }
        void BracketCount(std::uint32_t value) { m_BracketCount = Saturated(value); }
        std::uint32_t PunctCount() const { return m_PunctCount; }
        void PunctCount(std::uint32_t value) { m_PunctCount = Saturated(value); }
        // The ratios are stored as 32-bit floats.
        double ProseRatio() const { return m_ProseRatio; }
        void ProseRatio(double value) { m_ProseRatio = static_cast<float>(value); }
        double CapitalRatio() const { return m_CapitalRatio; }
        void CapitalRatio(double value) { m_CapitalRatio = static_cast<float>(value); }
        bool HasFinalPunct() const { return Flag(FINAL_PUNCT); }
        void HasFinalPunct(bool value) { Flag(FINAL_PUNCT, value); }
        bool HasEmailUrlCopyright() const { return Flag(EMAIL_URL_COPYRIGHT); }
        void HasEmailUrlCopyright(bool value) { Flag(EMAIL_URL_COPYRIGHT, value); }
        bool HasArithmetic() const { return Flag(ARITHMETIC); }
        void HasArithmetic(bool value) { Flag(ARITHMETIC, value); }
        bool HasVerb() const { return Flag(VERB); }
        void HasVerb(bool value) { Flag(VERB, value); }
        bool HasExternalLink() const { return Flag(EXTERNAL_LINK); }
        void HasExternalLink(bool value) { Flag(EXTERNAL_LINK, value); }

        // Creates the list when there is none, then appends.
        void QueryIdVectorAdd(const QueryId& id);
        // The list, or null when the sentence has no query match.
        const std::vector<QueryId>* GetQueryIdVector() const { return m_Queries.get(); }

    private:
        enum FlagBits : std::uint8_t {
            FINAL_PUNCT = 0x1,
            EMAIL_URL_COPYRIGHT = 0x2,
            ARITHMETIC = 0x4,
            VERB = 0x8,
            EXTERNAL_LINK = 0x10,
        };
        static std::uint16_t Saturated(std::uint32_t value)
        {
            return static_cast<std::uint16_t>(value >= COUNT_LIMIT ? COUNT_LIMIT : value);
        }
        bool Flag(FlagBits bit) const { return (m_Flags & bit) != 0; }
        void Flag(FlagBits bit, bool value)
        {
            m_Flags = static_cast<std::uint8_t>(value ? m_Flags | bit : m_Flags & ~bit);
        }

        SentenceStarter m_SentenceStart = SENTENCE_START_OTHER;
        std::uint16_t m_WordCount = 0;
        std::uint16_t m_ClauseCount = 0;
        std::uint16_t m_BracketCount = 0;
        std::uint16_t m_PunctCount = 0;
        std::uint8_t m_Flags = 0;
        float m_ProseRatio = 0;
        float m_CapitalRatio = 0;
        std::unique_ptr<std::vector<QueryId>> m_Queries;
    };

    // The tokens of one query text in their matching form.
    class Query {
    public:
        struct QueryToken {
            std::u16string text;
            std::uint32_t typeFlags = 0;
        };

        Query() = default;
        // One query token per token of the list.
        Query(const TokenList& list, const Context& context, std::uint32_t type);

        const QueryToken* Begin() const { return m_Tokens.data(); }
        const QueryToken* End() const { return m_Tokens.data() + m_Tokens.size(); }
        std::size_t Size() const { return m_Tokens.size(); }

    private:
        std::vector<QueryToken> m_Tokens;
    };

    // A sentence of a window with its features and text-essence score.
    struct SentenceScore {
        TokenList::Sentence sentence;
        SentenceParams params;
        double score = 0.0;
    };

    class SummarizerMemory;
    class Excerpt;
    struct SummarySentence;

    Summary() = delete;

    // Adds one token to a sentence's record: words, capitals and verbs, or
    // brackets, punctuation, arithmetic and e-mail/URL/copyright signs.
    static void GatherTokensInformation(const TokenList::TokenConstIterator& token, std::uint32_t& capitals,
                                        std::uint32_t& nonWords, SentenceParams& params);
    // ClauseCount and HasExternalLink from the clause map's units of the
    // sentence (0 and false without an entry).
    static void GatherSentenceInformation(std::uint32_t sentence, const Rhetoric::ClauseMap& clauses,
                                          SentenceParams& params);
    // A unit with link 4, or with anaphore 1 and a link other than 2.
    static bool HasExternalLink(const std::vector<Rhetoric::ClauseLikeUnit>& units);
    // The class of a sentence's first token.
    static SentenceStarter StarterOf(const Token& first);
    // The ratios from the gathered counts.
    static void SetRatios(std::uint32_t capitals, std::uint32_t nonWords, SentenceParams& params);
    // The final-punctuation rules: the summarizer's takes the last token,
    // the text essence's looks past a closing quote.
    static bool SummarizerFinalPunct(const TokenList::Sentence& sentence);
    static bool TextEssenceFinalPunct(const TokenList::Sentence& sentence);
    // The features of a sentence, with the summarizer's (false) or the text
    // essence's (true) final-punctuation rule.
    static SentenceParams SentenceFeatures(const TokenList::Sentence& sentence, const Rhetoric::ClauseMap& clauses,
                                           bool textEssenceRule);

    static double CalculateScoreTextEssence(const SentenceParams& params);

    // Rates every sentence of the window (the stop flag ends the loop).
    static void TextEssenceScores(const TokenListWindow& window, const Context& context,
                                  const Rhetoric::ClauseMap& clauses, std::vector<SentenceScore>& scores);
    // Smooths the scores; with ten or more strong sentences, takes the
    // summarize mark off the tokens of the weak ones.
    static void TextEssence(const TokenListWindow& window, const std::vector<SentenceScore>& scores);
};

// Cuts a token list into windows of whole sentences of about
// SegmenterWordCount words, at most SegmenterMaxSegments of them (counted
// with the windows the vector already holds); any algorithm but 0 makes none.
class VORSKLANGUAGE_EXPORT Segmenter {
public:
    Segmenter() = delete;
    static void Segment(TokenList& list, const Context& context, std::vector<TokenListWindow>& windows);
};

} // namespace VorskLanguage::Quorin
