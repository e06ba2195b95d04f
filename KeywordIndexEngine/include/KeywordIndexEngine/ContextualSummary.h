#pragma once
// The steps of a slice query after ranking: pinned results placed at the
// head of the ranked list, the contextual summary of each returned document
// (its summary sentences scored and highlighted for the query, with the
// highlights of its title and address), exact-phrase matching over a text,
// and the near-duplicate test.
//
// Words are compared in query form: a stop word of the slice as it stands,
// any other word stemmed by the slice's stemmer. A text's word matches a
// query word when its query form, as written or folded as the index folds
// words (accents off, ligatures spelled out: "Müller" for "muller",
// "Straße" for "strasse"), equals it. A query phrase matches a run of words
// of a text when each of its words equals the text's word so or both are
// stop words, and at least one word is equal: stop words stand for each
// other, but a run of stop words alone is no match.
//
// A ContextualSummary holds references to the slice's language and stop
// words, which must outlive it; its operations are const and keep no
// state, so one object serves any number of threads.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <Tolvan/IndexedDocument.h>
#include <Tolvan/Sentence.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT ContextualSummary {
public:
    using Phrase = std::vector<std::u16string>;
    using Phrases = std::vector<Phrase>;
    using KeptDocuments = Vorsk::RefCountVector<IndexedDocument, Vorsk::SmartPtrToConst<IndexedDocument>>;

    // What a highlight adds to its sentence's score.
    static constexpr std::uint32_t WORD_SCORE = 10;
    static constexpr std::uint32_t STOP_WORD_SCORE = 1;
    static constexpr std::uint32_t PHRASE_SCORE = 25;
    // The fewest words of a sentence of the rest of the text that reads as
    // one (not a heading or a label).
    static constexpr std::uint32_t SENTENCE_WORDS = 4;

    ContextualSummary(const VorskLanguage::Language& language, const VorskLanguage::StopWords& stopWords);

    // Appends one Sentence per sentence of the document's stored summary,
    // in stored order, and appends the highlights of its title and address
    // to the two lists. With highlight words or phrases, every word of every
    // text is looked up: a highlight word gains WORD_SCORE; otherwise, with
    // `highlightStopWords`, one of `stopWordsToHighlight` (lower case)
    // gains STOP_WORD_SCORE; a phrase starting at the word gains
    // PHRASE_SCORE and is highlighted whole, replacing the highlights it
    // overlaps or touches, and the scan resumes after it. A document that
    // skips sentence scoring gets the scores n, n - 1, ..., 1 in stored
    // order and gains nothing.
    //
    // The document's sentences of the rest of its text (GetTextSentences)
    // are not listed, but where no sentence of the summary holds a query
    // word or phrase (a stop word to highlight is not enough; the title
    // and address are no sentences of the summary): then they are scored
    // the same way, and the best of those that hold one, are not common
    // and do not repeat the title (every word of it a word of the title)
    // follows the summary's sentences, highlighted, when it scores above
    // all of them. The best is the one that scores most among those of
    // SENTENCE_WORDS words or more (by their stored counts), else among
    // the shorter ones (headings, labels), the first of equals in text
    // order. So the best sentence holds the query where the text has one,
    // and is the summary's best otherwise.
    void Generate(const IndexedDocument& document, const std::vector<std::u16string>& highlightWords,
                  const Phrases& phrases, bool highlightStopWords,
                  const std::vector<std::u16string>& stopWordsToHighlight, SentenceList& sentences,
                  HighlightList& titleHighlights, HighlightList& uriHighlights) const;

    // Whether `phrase` matches the text from `word` (the text's word in
    // query form) on, the rest of the phrase being read from [current,
    // end). On success `matchEnd` is the position after the last word.
    bool MatchExactPhrase(const std::u16string& word, const char16_t* current, const char16_t* end,
                          const Phrase& phrase, const char16_t*& matchEnd) const;

    // A word in query form: a stop word as it stands, else its stem.
    std::u16string QueryForm(const std::u16string& word) const;
    // The same, written into `form` (its room reused).
    void QueryFormInto(const std::u16string& word, std::u16string& form) const;

    // Whether the candidate's shingle bag is similar, by `duplicateFactor`
    // percent, to that of one of the kept documents (the latest first).
    static bool FilterDuplicate(const KeptDocuments& kept, const IndexedDocument& candidate,
                                unsigned int duplicateFactor);

    // ---- Prepared documents ----------------------------------------------
    // A document's texts (summary sentences in stored order, title,
    // address) cut into words once, each word with the forms the summary
    // compares (query form, spelled-out form, the form a phrase's first
    // word compares, stop-word flag) as ids into the document's sorted
    // forms. Generating from it reads no character of those texts (the
    // rest of the text is read as Generate above reads it): it gives
    // exactly what Generate above gives for the same document, but that a
    // sentence marked common (repeated across documents: navigation,
    // footers) gains STOP_WORD_SCORE for each of its highlights and
    // phrases, so that the page's own text wins over it, does not count as
    // the summary holding the query, and is never listed from the rest of
    // the text. Immutable once made: any number
    // of queries may share one.
    class Prepared : public Vorsk::RefCounted {
    public:
        // What it takes in memory, for the caches that keep it (the index of
        // the rest of the text and the last choice in it, made later, not
        // counted).
        std::size_t Bytes() const;

    private:
        friend class ContextualSummary;
        static constexpr std::uint32_t NONE = 0xFFFFFFFF;
        struct Word {
            std::uint32_t Start;    // in its text
            std::uint32_t End;      // where the scanner left the text
            std::uint32_t Form;     // query form of the lower-cased word
            std::uint32_t Spelled;  // of the word folded (accents off, ligatures spelled out), NONE when the same
            std::uint32_t First;    // what a phrase's first word is compared with
            bool Stop;              // the query form is a stop word
        };
        struct Text {
            std::uint32_t FirstWord;
            std::uint32_t EndWord;
            bool Common;
        };
        // The forms the words of the rest of the text take (query form,
        // folded form, a phrase's first form), sorted, each with the
        // sentences that hold it (ascending): made the first time a query
        // reads the rest of the text, so that the next ones read only the
        // sentences that hold one of their words.
        struct TextIndex {
            std::vector<std::u16string> Forms;
            std::vector<std::uint32_t> Starts;  // into Sentences, one more than Forms
            std::vector<std::uint32_t> Sentences;
        };

        std::vector<std::u16string> m_Forms;  // sorted, unique
        std::vector<Word> m_Words;
        std::vector<Text> m_Texts;
        // Which sentences of the text beside the summary are common; they
        // are not cut into words here, but read where the summary holds
        // none of a query's words.
        std::vector<bool> m_TextCommon;
        mutable std::once_flag m_TextIndexMade;
        mutable std::unique_ptr<const TextIndex> m_TextIndex;
        // The sentence of the rest of the text the last query chose (or
        // that it chose none), with what the choice depends on: a query
        // asked again (a cached answer's page walked anew) takes it as it
        // is instead of scoring the text's sentences again.
        struct TextChoice {
            std::vector<std::u16string> HighlightWords;
            Phrases QueryPhrases;
            bool HighlightStopWords = false;
            std::vector<std::u16string> StopWordsToHighlight;
            std::uint32_t Best = 0;
            bool Found = false;
            Sentence Chosen;
        };
        mutable std::mutex m_LastChoiceLock;
        mutable std::unique_ptr<const TextChoice> m_LastChoice;
    };
    using PreparedPtr = Vorsk::SmartPtrToConst<Prepared>;
    // Which summary sentences are common (by their text); may be empty.
    using CommonTest = std::function<bool(const std::u16string&)>;

    PreparedPtr Prepare(const IndexedDocument& document, const CommonTest& isCommon) const;
    // Generate's results from the prepared words of `document`.
    void Generate(const IndexedDocument& document, const Prepared& prepared,
                  const std::vector<std::u16string>& highlightWords, const Phrases& phrases, bool highlightStopWords,
                  const std::vector<std::u16string>& stopWordsToHighlight, SentenceList& sentences,
                  HighlightList& titleHighlights, HighlightList& uriHighlights) const;

private:
    // Working strings of one scan, kept from word to word and sentence to
    // sentence so that the scan allocates only while they grow.
    struct PhraseScratch {
        std::u16string Expanded;
        std::u16string Next;
        // Query forms of the words met so far: a text repeats its words,
        // and each is stemmed (and looked up as a stop word) once.
        std::unordered_map<std::u16string, std::u16string> Forms;
    };
    struct SentenceScratch {
        std::u16string Lower;
        std::u16string Word;
        std::u16string WordForm;
        std::u16string WordExpanded;
        PhraseScratch Phrase;
    };

    bool MatchExactPhrase(const std::u16string& word, const char16_t* current, const char16_t* end,
                          const Phrase& phrase, const char16_t*& matchEnd, PhraseScratch& scratch) const;
    // QueryForm(word), kept in `scratch` for the next time.
    const std::u16string& CachedQueryForm(const std::u16string& word, PhraseScratch& scratch) const;
    // Scores and highlights one text; whether a query word or phrase (not
    // a stop word to highlight) is in it.
    bool ScoreSentence(Sentence& sentence, const std::vector<std::u16string>& highlightWords, const Phrases& phrases,
                       bool highlightStopWords, const std::vector<std::u16string>& stopWordsToHighlight,
                       bool skipScoring, SentenceScratch& scratch) const;
    // The index of the rest of the text of `document`, made once.
    const Prepared::TextIndex& TextIndexOf(const IndexedDocument& document, const Prepared& prepared) const;
    // Whether every word of `text` is a word of `title`.
    bool RepeatsTitle(const std::u16string& text, const std::u16string& title, SentenceScratch& scratch) const;
    // Inserts before the title and address (the last two of `sentences`,
    // the summary's from `first` on) the best sentence of the text beside
    // the summary that holds a query word or phrase, is not common (as
    // `prepared` marks them, when given) and does not repeat the title,
    // when it scores above the summary's sentences.
    void AddTextSentence(const IndexedDocument& document, const Prepared* prepared,
                         const std::vector<std::u16string>& highlightWords, const Phrases& phrases,
                         bool highlightStopWords, const std::vector<std::u16string>& stopWordsToHighlight,
                         SentenceList& sentences, std::size_t first) const;

    const VorskLanguage::Language& m_Language;
    const VorskLanguage::StopWords& m_StopWords;
};

// Pinned results ------------------------------------------------------------

// A pinned result ranks before every match: the first gets the largest
// final sort weight, each next one less.
inline constexpr std::int32_t PINNED_FIRST_SORT_WEIGHT = 2147483647;
inline constexpr std::uint32_t PINNED_RAW_WEIGHT = 1000000;
inline constexpr float PINNED_PERCENTAGE = 100.0f;

// Puts the pinned documents, in pinned order, in front of the ranked list,
// whose own order is kept. A pinned document the query matched is taken
// out of its place; one it did not match gets a new entry. Either way it
// carries the pinned weight, percentage, final sort weight and flag.
// Entry is the slice's ranked entry (document id, raw weight, percentage,
// final sort weight, fixed-result flag among its fields).
template <class Entry>
void PlacePinnedResults(const Vorsk::FastVector<std::uint32_t>& pinned, Vorsk::FastVector<Entry>& ranked)
{
    Vorsk::FastVector<Entry> placed;
    placed.reserve(ranked.size() + pinned.size());
    std::int32_t sortWeight = PINNED_FIRST_SORT_WEIGHT;
    for (const std::uint32_t id : pinned) {
        Entry entry{};
        const auto found =
            std::find_if(ranked.begin(), ranked.end(), [id](const Entry& candidate) { return candidate.DocumentID == id; });
        if (found != ranked.end()) {
            entry = *found;
            ranked.erase(found);
        } else {
            entry.DocumentID = id;
        }
        entry.Weight = PINNED_RAW_WEIGHT;
        entry.PctScore = PINNED_PERCENTAGE;
        entry.FinalSortWeight = sortWeight--;
        entry.Fixed = true;
        placed.push_back(entry);
    }
    for (const Entry& entry : ranked)
        placed.push_back(entry);
    ranked = std::move(placed);
}

// The slice's step: asks its pinned results (GetFixedResultsForQuery with
// the query expression and the documents the caller may see) and places
// them. The ranked list is untouched when nothing is pinned for the query.
template <class PinnedResults, class Entry>
bool ConsiderFixedResults(const PinnedResults& pinnedResults, const std::u16string& expression,
                          const Vorsk::BitVector& allowed, Vorsk::FastVector<Entry>& ranked)
{
    Vorsk::FastVector<std::uint32_t> pinned;
    if (!pinnedResults.GetFixedResultsForQuery(expression, allowed, pinned))
        return false;
    PlacePinnedResults(pinned, ranked);
    return true;
}

} // namespace Tolvan
