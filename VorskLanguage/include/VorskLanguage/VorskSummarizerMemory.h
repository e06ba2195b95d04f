#pragma once
// The summarizer memory of one window: the features and scores of every
// sentence marked for summarizing, ranked; summaries of several sizes and
// query excerpts drawn from the ranking; and Merge, which spreads one word
// budget over the memories of a document's windows.
//
// Ranking: sentences with more query matches first, then the greater
// combined score (model score + key-phrase credit / 2.08), then the later
// sentence. The memory re-ranks before the next draw when its query words or
// matching mode change. The window (and its token list) must outlive it.
//
// The context's stop flag ends every loop at its next test and leaves
// partial results, which the caller discards.

#include <VorskLanguage/VorskLanguageExport.h>
#include <VorskLanguage/VorskNounPhrase.h>
#include <VorskLanguage/VorskSummary.h>

#include <VorskBase/VorskRefCount.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VorskLanguage::Quorin {

// One summary sentence: its number, words, rank in the selection and text.
struct VORSKLANGUAGE_EXPORT Summary::SummarySentence {
    std::uint32_t sentenceNumber = 0;
    std::uint32_t wordCount = 0;
    std::uint32_t rank = 0;
    std::u16string text;
};

// The best sentence for each query, cut clause by clause to a word budget.
class VORSKLANGUAGE_EXPORT Summary::Excerpt {
public:
    enum ExcerptFlags : std::uint32_t {
        // Bits 1, 2, 4 and 8: the statuses of the clause-like units covering
        // the token.
        EXCERPT_KEEP = 0x10,         // in a clause group holding a query match
        EXCERPT_QUERY = 0x20,        // inside a query match
        EXCERPT_VERB = 0x40,         // a verb word
        EXCERPT_PUNCTUATION = 0x80,  // a punctuation token
    };

    class ExcerptSentence {
    public:
        TokenList tokens;             // copies of the sentence's tokens
        std::vector<std::uint32_t> flags;
        std::vector<bool> visible;
    };
    using SentenceHandle = Vorsk::RefCount<ExcerptSentence>;

    const SentenceHandle* Begin() const { return m_Sentences.data(); }
    const SentenceHandle* End() const { return m_Sentences.data() + m_Sentences.size(); }
    std::size_t Size() const { return m_Sentences.size(); }
    // Visible tokens that are not punctuation, over all sentences.
    std::uint32_t CountWords() const;

    // Appends sentence `sentenceNumber` of the text map (nothing when the map
    // lacks it) with its flags. `windowBase` is the list index of the
    // window's first token. Unit and match positions are counted from the
    // start of the sentence's first clause-like unit (from its own first
    // token when it has none); those before it cover nothing. A clause group
    // is a run of tokens with the same status bits; each group carries one
    // bit of a 32-bit value, so groups past the 32nd change carry none and
    // are never kept.
    void AddSentence(const Context& context, const std::map<std::uint32_t, TokenList::SentenceConstIterator>& textMap,
                     const std::map<std::uint32_t, SentenceParams>& information, const Rhetoric::ClauseMap& clauses,
                     std::uint32_t sentenceNumber, std::uint32_t windowBase);
    // Hides the tokens with a bit of `strip` and none of `keep`, and the
    // punctuation just before them.
    void StripClauses(std::uint32_t strip, std::uint32_t keep);
    // Hides the outer words of each visible run up to a token with a bit of
    // `mask`, from both ends.
    void StripOuterWords(std::uint32_t mask);

private:
    static void CreateExcerptMask(const TokenList& tokens, const SentenceParams& params,
                                  const std::vector<Rhetoric::ClauseLikeUnit>& units, std::uint32_t base,
                                  std::vector<std::uint32_t>& flags);
    static void StripWord(ExcerptSentence& sentence, std::size_t index, std::uint32_t mask, bool& previousVisible,
                          bool& stripping);

    std::vector<SentenceHandle> m_Sentences;
};

class VORSKLANGUAGE_EXPORT Summary::SummarizerMemory {
public:
    enum SummarySizeType : std::uint32_t {
        SUMMARY_SIZE_SENTENCE_COUNT = 1,
        SUMMARY_SIZE_WORD_COUNT = 2,
        SUMMARY_SIZE_PERCENT = 4,
        SUMMARY_SIZE_EXCERPT = 8,
    };

    struct SentenceIndexElem {
        std::uint32_t sentenceNumber = 0;
        double score = 0.0;            // the summarizer model's score
        double conceptualScore = 0.0;  // key-phrase credit
        std::uint32_t queryMatches = 0;
        double Combined() const { return score + conceptualScore / 2.08; }
    };
    struct MySentenceSort {
        bool operator()(const SentenceIndexElem& a, const SentenceIndexElem& b) const;
    };
    using SortedSentences = std::set<SentenceIndexElem, MySentenceSort>;
    using TextMap = std::map<std::uint32_t, TokenList::SentenceConstIterator>;
    using SentenceInformationMap = std::map<std::uint32_t, SentenceParams>;
    using SentenceIndexMap = std::map<std::uint32_t, SentenceIndexElem>;
    // (sentence number, rank) pairs in sentence-number order.
    using Selection = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    using Handle = Vorsk::RefCount<SummarizerMemory>;
    using HandleVector = Vorsk::RefCountVector<SummarizerMemory, Handle>;

    // Copies the key phrases and the clause map, maps the sentences whose
    // first token is marked for summarizing, and ranks them.
    SummarizerMemory(const TokenListWindow& window, const Context& context, const std::vector<KeyPhrase>& keyPhrases,
                     const Rhetoric::ClauseMap& clauses, bool pruneKeyPhrases);
    SummarizerMemory(const SummarizerMemory&) = delete;
    SummarizerMemory& operator=(const SummarizerMemory&) = delete;

    void AddQueryWord(const std::u16string& word);
    void ClearQueryWord();
    void SetQueryMatchType(std::uint32_t type);

    std::uint32_t GetTotalSentenceCount() const { return static_cast<std::uint32_t>(m_SortedSentences.size()); }
    const std::vector<KeyPhrase>& PrunedKeyPhraseVector() const { return m_KeyPhrases; }
    SentenceInformationMap GetSentenceInformationMap() const { return m_SentenceInformation; }
    const SortedSentences& Ranking() const { return m_SortedSentences; }
    const SentenceIndexMap& SentenceIndex() const { return m_SentenceIndex; }
    const Rhetoric::ClauseMap& Clauses() const { return m_Clauses; }
    bool IsScored() const { return m_Scored; }

    // The selection by a size rule (sentence count, word count, percentage).
    void CreateSummary(SummarySizeType type, std::uint32_t n, Selection& selection);
    // The texts of the selection, or the query excerpt for SUMMARY_SIZE_EXCERPT.
    void CreateSummary(SummarySizeType type, std::uint32_t n, std::vector<std::u16string>& texts);
    // The records of the selection (emptied first).
    void CreateSummary(SummarySizeType type, std::uint32_t n, std::vector<SummarySentence>& sentences);

    // Spreads `budget` words over the memories' rankings in turn (each best
    // sentence first, two on a window's first turn when they fit) and
    // appends each window's sentences in document order.
    static void Merge(std::uint32_t budget, const HandleVector& memories, std::vector<SummarySentence>& output,
                      const Context& context);

    // The CRC-24 (RFC 4880) of the first seven canonical characters of each
    // word of a sentence, accents removed; of a text.
    static std::int32_t UniqueKey(const TokenList::Sentence& sentence);
    static std::int32_t UniqueKey(const std::u16string& text);

    // The summarizer model's score of a sentence, in [0, 1].
    static double CalculateScore(const SentenceParams& params);
    // Whether the sentence has features and more than length + 2 words.
    static bool LongerThanKeyPhrase(std::uint32_t sentence, const SentenceInformationMap& information,
                                    std::uint32_t length);

    // Steps of the ranking, in the order they run.
    // Removes, from the front, the phrases none of whose aliases lies in a
    // sentence scoring at least 0.15, until no more than NumKeyPhrases remain.
    static void PruneKeyPhraseVector(const Context& context, const SentenceIndexMap& index,
                                     std::vector<KeyPhrase>& keyPhrases);
    // Credits 1/rank to the first alias of each phrase that lies in a
    // sentence longer than the phrase and scoring above 0.15, and
    // 1/((sentence + rank) / 2) to each later one.
    static void ComputeConceptualScores(const Context& context, const std::vector<KeyPhrase>& keyPhrases,
                                        const SentenceInformationMap& information, SentenceIndexMap& index);
    // Lifts a sentence's credit just above its successor's when the
    // successor leans on what precedes it.
    static void HandleCoherence(const Context& context, const SentenceInformationMap& information,
                                SentenceIndexMap& index);

    // The matching form of a text: itself (QUERY_MATCH_CANONICAL), its stem
    // without accents (QUERY_MATCH_STEM), or `out` unchanged.
    static void MutateQuery(const Context& context, const std::u16string& text, std::uint32_t type,
                            std::u16string& out);
    // Tokenizes each text and appends its Query.
    static void PrepareQueries(const Context& context, const std::vector<std::u16string>& texts, std::uint32_t type,
                               std::vector<Query>& queries);
    // Whether the query's tokens match the tokens from `start` on, one after
    // the other, before `limit`. A query without tokens never matches.
    static bool IsQueryMatch(const Context& context, const Query& query, const TokenList::TokenConstIterator& start,
                             const TokenList::TokenConstIterator& limit, std::uint32_t type);

private:
    void CreateTextMap();
    void SentenceScoring();
    void ComputeGrammaticalScores();
    void Rescore();
    void ExtractSentences(std::uint32_t count, Selection& selection);
    std::uint32_t WordsOf(std::uint32_t sentence) const;
    std::uint32_t NumWord2numSentence(std::uint32_t words) const;
    std::uint32_t PctText2numSentence(std::uint32_t percent) const;
    void SentenceText(std::uint32_t sentence, std::u16string& text) const;
    void FindExcerptCandidates(std::set<std::uint32_t>& candidates) const;
    void ExtractExcerpt(std::uint32_t words, std::vector<std::u16string>& texts);

    TokenListWindow m_Window;
    const Context& m_Context;
    std::vector<KeyPhrase> m_KeyPhrases;
    bool m_PruneKeyPhrases;
    Rhetoric::ClauseMap m_Clauses;
    SortedSentences m_SortedSentences;
    TextMap m_TextMap;
    SentenceInformationMap m_SentenceInformation;
    SentenceIndexMap m_SentenceIndex;
    std::uint32_t m_QueryMatchType = QUERY_MATCH_CANONICAL;
    std::vector<std::u16string> m_QueryWords;
    bool m_Scored = false;
};

} // namespace VorskLanguage::Quorin
