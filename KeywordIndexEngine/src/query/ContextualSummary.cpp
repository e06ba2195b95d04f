// Contextual summaries: the stored summary sentences, the title and the
// address of a returned document, scanned word by word for the query's
// words and phrases.

#include <KeywordIndexEngine/ContextualSummary.h>

#include <VorskBase/VorskString.h>
#include <VorskLanguage/VorskStemmingBase.h>

#include <Platform/Utf8.h>

#include <string_view>
#include <unordered_map>

namespace Tolvan {

namespace ContextualSummaryDetail {

// A linear search. The lists passed here are a query's words or a title's, short enough that a set
// would gain little.
bool Contains(const std::vector<std::u16string>& words, const std::u16string& word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Lower case as the slice's word tables have it: the language's character
// table below 256, the library's case table above. Written into `lower`,
// whose room is reused from sentence to sentence.
void LowerCased(std::u16string_view text, std::u16string& lower)
{
    // Each code unit gives one code unit, so an offset in `lower` is the same offset in `text`.
    // The highlights rely on this: they are measured on the lower-cased copy and applied to the
    // original.
    lower.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        lower[i] = c < 256 ? static_cast<char16_t>(VorskLanguage::Language::m_CharArray[c].lower) : Vorsk::ToLower(c);
    }
}

// Whether folding the word as the index folds its words (accents off the
// letters below U+0100, ligatures spelled out) changes it: a query word
// (folded) matches the text's "Müller" or "Straße" only in that form. Most
// words hold neither: their folded form is the word itself, and what the
// summary derives from it (its query form) need not be made a second time.
// The first accented letter is U+00C0, the first ligature U+00C6.
bool NeedsFolding(const std::u16string& word)
{
    // Units from U+00C0 to U+00FF answer true by the first test, so the map decides only from
    // U+0100 up. Plain ASCII words never reach the map, which keeps the common case to a few
    // comparisons per unit.
    for (const char16_t c : word)
        if ((c >= 0xC0 && c < 0x100) || (c >= 0xC6 && VorskLanguage::Language::m_msHighCharMap.Find(c) != nullptr))
            return true;
    return false;
}

// The word folded so, appended to `out`.
void Fold(const std::u16string& word, std::u16string& out)
{
    // Nothing is cleared here: a caller that reuses its buffer must empty it first, or the folded
    // word would be glued to the one before.
    VorskLanguage::Language::ToLowerBase(word, out, true);
}

// Adds the span [position, position + length) to the sentence, dropping
// first every highlight that overlaps or touches it.
void AddHighlight(Sentence& sentence, std::uint32_t position, std::uint32_t length)
{
    HighlightList& highlights = sentence.highlights;
    // Walks from the back so that an erase moves only entries already looked at. The bounds are
    // inclusive: with [0, 5) in the list, a new span at 5 drops it, while one at 6 leaves it. A
    // phrase found at a word just highlighted starts at the same position, so its longer span
    // takes the word's place.
    for (std::size_t i = highlights.size(); i-- > 0;) {
        const Highlight& existing = highlights[i];
        if (existing.position <= position + length && position <= existing.position + existing.length)
            highlights.erase(highlights.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The scans run from left to right, so adding at the end keeps the list in text order.
    highlights.push_back(Highlight{position, length});
}

// Scans `lower` (a lower-cased text) word by word: `visit(word,
// wordStart, current)` gets each word, where it starts in the text and
// where the scanner left the text; the visitor may move `current` on (past
// a phrase it matched).
template <class Visit>
void ScanWords(const VorskLanguage::Language& language, const std::u16string& lower, std::u16string& word,
               Visit&& visit)
{
    const char16_t* const end = lower.data() + lower.size();
    const char16_t* current = lower.data();
    while (current < end) {
        // FindWord moves `current` past the word it finds, so the place the search began is kept
        // to locate the word afterwards.
        const char16_t* const spanStart = current;
        language.FindWord(current, end, word);
        // An empty word means that the rest of the text holds no more words. Leaving here also
        // ends the scan when only spaces or punctuation remain before `end`.
        if (word.empty())
            break;
        // The word inside the span it came from; a word joined over a line
        // end is not there as it stands, and starts at the span's first
        // word character.
        const std::u16string_view span(spanStart, static_cast<std::size_t>(current - spanStart));
        // FindWord may skip separators before the word: for the span "  web" and the word "web",
        // `at` is 2 and the highlight starts at the "w".
        std::size_t at = span.find(word);
        if (at == std::u16string_view::npos) {
            at = 0;
            while (at < span.size() && !VorskLanguage::Language::IsWordCharacter(span[at], true))
                ++at;
        }
        // `word` is the caller's buffer, overwritten by the next FindWord, so a visitor that wants
        // to keep it must copy it.
        visit(word, spanStart + at, current);
    }
}

// Appends a Sentence per stored summary sentence (scored n, n - 1, ..., 1
// when the document skips scoring), then the title and the address as the
// last two; returns where the first one went.
std::size_t AppendTexts(const IndexedDocument& document, SentenceList& sentences)
{
    const bool skipScoring = document.GetSkipSentencesScoring();
    const std::vector<SummarySentence>& stored = document.GetSummarySentence();
    // The list may already hold sentences of other documents, so this document's part is addressed
    // from `first` and not from 0.
    const std::size_t first = sentences.size();
    const auto count = static_cast<std::uint32_t>(stored.size());
    // Room for the stored sentences, the title, the address and the one sentence AddTextSentence
    // may insert, so that this insertion needs no new allocation.
    sentences.reserve(first + count + 3);
    for (std::uint32_t i = 0; i < count; ++i) {
        Sentence& sentence = sentences.emplace_back();
        sentence.text = stored[i].Sentence();
        // With three stored sentences and scoring skipped the scores are 3, 2, 1, so ordering by
        // score keeps the stored order. Otherwise they start at 0 and grow with each hit.
        sentence.score = skipScoring ? count - i : 0;
    }
    sentences.emplace_back().text = document.GetTitle();
    // The address's highlights are offsets into this widened text. Prepare widens the address in
    // the same way, so its stored offsets fit here too.
    sentences.emplace_back().text = Platform::WidenUtf8(document.GetURI());
    return first;
}

// Takes the last two texts (title, then address) off the list, their
// highlights appended to the lists of their own.
void TakeTitleAndAddress(SentenceList& sentences, HighlightList& titleHighlights, HighlightList& uriHighlights)
{
    // The address was appended last and so comes off first. Whatever is inserted before this call
    // has to go in front of these two, or the wrong texts would be taken for them.
    for (const Highlight& highlight : sentences.back().highlights)
        uriHighlights.push_back(highlight);
    sentences.pop_back();
    for (const Highlight& highlight : sentences.back().highlights)
        titleHighlights.push_back(highlight);
    sentences.pop_back();
}

} // namespace ContextualSummaryDetail

ContextualSummary::ContextualSummary(const VorskLanguage::Language& language,
                                     const VorskLanguage::StopWords& stopWords)
    : m_Language(language), m_StopWords(stopWords)
{
}

std::u16string ContextualSummary::QueryForm(const std::u16string& word) const
{
    std::u16string form;
    QueryFormInto(word, form);
    return form;
}

// A stop word keeps its spelling, and so does every word when the language has no stemmer; the
// others become their stem. The results are compared for equality with the query's words, so those
// must have been through the same rule or nothing matches.
void ContextualSummary::QueryFormInto(const std::u16string& word, std::u16string& form) const
{
    const VorskLanguage::StemmingBase* stemmer = m_Language.GetStemmingAlgo();
    if (stemmer == nullptr || m_StopWords.IsStopWord(word))
        form.assign(word);
    else
        stemmer->StemWord(word, form);
}

// Stemming is done once per distinct word for the life of the scratch. Callers hold the returned
// reference while they ask for further forms, so the map behind it must keep its entries in place
// when it grows. The entries depend on the language and the stop words, so a scratch should not be
// shared between summaries built with different ones.
const std::u16string& ContextualSummary::CachedQueryForm(const std::u16string& word, PhraseScratch& scratch) const
{
    if (const auto at = scratch.Forms.find(word); at != scratch.Forms.end())
        return at->second;
    std::u16string form;
    QueryFormInto(word, form);
    return scratch.Forms.emplace(word, std::move(form)).first->second;
}

// For a single test: the scratch starts empty and is dropped on return, so no stem is reused.
// ScoreSentence calls the overload below with a scratch that lasts over many words.
bool ContextualSummary::MatchExactPhrase(const std::u16string& word, const char16_t* current, const char16_t* end,
                                         const Phrase& phrase, const char16_t*& matchEnd) const
{
    PhraseScratch scratch;
    return MatchExactPhrase(word, current, end, phrase, matchEnd, scratch);
}

// A word with no ligature is its own spelled-out form, so its query form
// is compared once.
bool ContextualSummary::MatchExactPhrase(const std::u16string& word, const char16_t* current, const char16_t* end,
                                         const Phrase& phrase, const char16_t*& matchEnd,
                                         PhraseScratch& scratch) const
{
    using ContextualSummaryDetail::NeedsFolding;
    // An empty phrase matches nowhere, and phrase[0] below needs at least one word.
    if (phrase.empty())
        return false;
    std::u16string& expanded = scratch.Expanded;
    // ScoreSentence passes a word already in its query form, so plain equality is tried before any
    // further stemming. When that fails, the query form of `word` is tried, or of its folded
    // spelling. Prepare stores the outcome of this same choice as Word::First, so the two must
    // change together.
    bool realMatch = word == phrase[0];
    if (!realMatch) {
        if (NeedsFolding(word)) {
            expanded.clear();
            ContextualSummaryDetail::Fold(word, expanded);
            realMatch = CachedQueryForm(expanded, scratch) == phrase[0];
        } else {
            realMatch = CachedQueryForm(word, scratch) == phrase[0];
        }
    }
    // The phrase's word is the same on every call: tested first.
    if (!realMatch && !(m_StopWords.IsStopWord(phrase[0]) && m_StopWords.IsStopWord(word)))
        return false;
    std::u16string& next = scratch.Next;
    for (std::size_t i = 1; i < phrase.size(); ++i) {
        // `current` is a copy of the caller's pointer, so a phrase that fails halfway leaves the
        // caller's scan where it was. Only `matchEnd` reports progress.
        m_Language.FindWord(current, end, next);
        // The text ran out before the phrase did.
        if (next.empty())
            return false;
        // This reference is still read after the folded form has been looked up below, so that
        // second lookup must not disturb it.
        const std::u16string& form = CachedQueryForm(next, scratch);
        bool equal = form == phrase[i];
        if (!equal && NeedsFolding(next)) {
            expanded.clear();
            ContextualSummaryDetail::Fold(next, expanded);
            equal = CachedQueryForm(expanded, scratch) == phrase[i];
        }
        if (equal)
            realMatch = true;
        else if (!(m_StopWords.IsStopWord(phrase[i]) && m_StopWords.IsStopWord(form)))
            return false;
    }
    // Set also when the result is false, which happens when stop words merely stood in for one
    // another, so a caller should read it only after a true result. For a phrase of one word it is
    // the end of that word.
    matchEnd = current;
    return realMatch;
}

// Returns whether the text holds a highlight word or a phrase. A highlighted stop word adds to the
// score but does not make the result true, since it says little about the query. Highlights are
// recorded even when scoring is skipped.
bool ContextualSummary::ScoreSentence(Sentence& sentence, const std::vector<std::u16string>& highlightWords,
                                      const Phrases& phrases, bool highlightStopWords,
                                      const std::vector<std::u16string>& stopWordsToHighlight, bool skipScoring,
                                      SentenceScratch& scratch) const
{
    using namespace ContextualSummaryDetail;
    std::u16string& lower = scratch.Lower;
    LowerCased(sentence.text, lower);
    const char16_t* const begin = lower.data();
    const char16_t* const end = begin + lower.size();
    bool holds = false;
    const auto gain = [&](std::uint32_t score) {
        if (!skipScoring)
            sentence.score += score;
    };
    std::u16string& expanded = scratch.WordExpanded;
    ScanWords(m_Language, lower, scratch.Word, [&](const std::u16string& word, const char16_t* wordStart,
                                                   const char16_t*& current) {
        const auto position = static_cast<std::uint32_t>(wordStart - begin);
        // `form` lives in the cache and not in a scratch buffer, so it stays intact while
        // MatchExactPhrase overwrites its own buffers.
        const std::u16string& form = CachedQueryForm(word, scratch.Phrase);
        bool highlighted = Contains(highlightWords, form);
        // The folded spelling is tried only when the word as written did not match, so that a
        // query word without accents still finds the accented word in the text.
        if (!highlighted && NeedsFolding(word)) {
            expanded.clear();
            ContextualSummaryDetail::Fold(word, expanded);
            highlighted = Contains(highlightWords, CachedQueryForm(expanded, scratch.Phrase));
        }
        if (highlighted) {
            // The length runs to where the scanner stopped and not over word.size(), so a word
            // joined over a line end is covered in full.
            AddHighlight(sentence, position, static_cast<std::uint32_t>(current - wordStart));
            gain(WORD_SCORE);
            holds = true;
        } else if (highlightStopWords && Contains(stopWordsToHighlight, form)) {
            AddHighlight(sentence, position, static_cast<std::uint32_t>(current - wordStart));
            gain(STOP_WORD_SCORE);
        }
        // Tried at every word, also at one just highlighted, so the first word of a phrase can
        // earn both WORD_SCORE and PHRASE_SCORE. The first phrase in the list that matches wins,
        // and the others are not tried at this word.
        for (const Phrase& phrase : phrases) {
            const char16_t* matchEnd = nullptr;
            if (phrase.empty() || !MatchExactPhrase(form, current, end, phrase, matchEnd, scratch.Phrase))
                continue;
            AddHighlight(sentence, position, static_cast<std::uint32_t>(matchEnd - wordStart));
            gain(PHRASE_SCORE);
            holds = true;
            // The scan goes on after the phrase, so its remaining words are neither scored nor
            // highlighted one by one. That would also break up the phrase's single highlight.
            current = matchEnd;
            break;
        }
    });
    return holds;
}

// True when each word of the text, by its query form, also stands in the title; order and repeats
// do not matter. With the title "Contact us today", "Contact today" repeats it and "Contact form"
// does not. The title may hold more words than the text.
bool ContextualSummary::RepeatsTitle(const std::u16string& text, const std::u16string& title,
                                     SentenceScratch& scratch) const
{
    using namespace ContextualSummaryDetail;
    const auto forms = [&](const std::u16string& of) {
        std::vector<std::u16string> out;
        // Overwrites the scratch's text and word buffers, so this must not be called from within a
        // scan that uses the same scratch.
        LowerCased(of, scratch.Lower);
        ScanWords(m_Language, scratch.Lower, scratch.Word,
                  [&](const std::u16string& word, const char16_t*, const char16_t*&) { out.push_back(QueryForm(word)); });
        return out;
    };
    const std::vector<std::u16string> words = forms(text);
    const std::vector<std::u16string> titleWords = forms(title);
    // all_of is true for an empty list, so a text without words is ruled out first: it repeats
    // nothing.
    return !words.empty() && std::all_of(words.begin(), words.end(), [&](const std::u16string& word) {
        return Contains(titleWords, word);
    });
}

const ContextualSummary::Prepared::TextIndex& ContextualSummary::TextIndexOf(const IndexedDocument& document,
                                                                            const Prepared& prepared) const
{
    // Built by the first query that needs the body text, not by Prepare. Queries arriving
    // meanwhile wait here and then read the same index, which does not change afterwards. If
    // building throws, the next caller tries again.
    std::call_once(prepared.m_TextIndexMade, [&] {
        using namespace ContextualSummaryDetail;
        const TextSentences& texts = document.GetTextSentences();
        std::unordered_map<std::u16string, std::uint32_t> ids;
        std::vector<std::u16string> forms;
        std::vector<std::vector<std::uint32_t>> holders;
        const auto id = [&](const std::u16string& form) {
            // The size is read before the push, so a new form gets the index it is about to take
            // in `forms`. `holders` grows in step: holders[id] lists the sentences of forms[id].
            const auto [at, added] = ids.emplace(form, static_cast<std::uint32_t>(forms.size()));
            if (added) {
                forms.push_back(form);
                holders.emplace_back();
            }
            return at->second;
        };
        // The forms the summary's tests compare, per word as the scan
        // finds it (lower-cased): the word's, its folded one's, and a
        // phrase's first. A text repeats its words many times over; each
        // is stemmed once.
        struct WordForms {
            // Three slots are enough because formsOf adds exactly three times at most: the word's
            // form, its folded form, and one of the two phrase-start forms. A further kind of form
            // needs a larger array.
            std::uint32_t Ids[3];
            std::uint32_t Count = 0;
        };
        std::unordered_map<std::u16string, WordForms> known;
        const auto formsOf = [&](const std::u16string& word) -> const WordForms& {
            if (const auto at = known.find(word); at != known.end())
                return at->second;
            WordForms entry;
            const auto add = [&](std::uint32_t form) {
                // The forms often coincide. A word whose stem is stable under stemming and that
                // needs no folding ends up with a single entry.
                if (std::find(entry.Ids, entry.Ids + entry.Count, form) == entry.Ids + entry.Count)
                    entry.Ids[entry.Count++] = form;
            };
            std::u16string form;
            std::u16string expanded;
            QueryFormInto(word, form);
            add(id(form));
            if (NeedsFolding(word)) {
                Fold(word, expanded);
                add(id(QueryForm(expanded)));
            }
            // The same choice as MatchExactPhrase makes for a phrase's first word. Without this
            // form, a sentence matching only in that way would be missing from the index and never
            // be read.
            if (NeedsFolding(form)) {
                expanded.clear();
                Fold(form, expanded);
                add(id(QueryForm(expanded)));
            } else {
                add(id(QueryForm(form)));
            }
            return known.emplace(word, entry).first->second;
        };
        SentenceScratch scratch;
        for (std::uint32_t sentence = 0; sentence < texts.size(); ++sentence) {
            const std::u16string_view text = texts[sentence];
            LowerCased(text, scratch.Lower);
            ScanWords(m_Language, scratch.Lower, scratch.Word,
                      [&](const std::u16string& word, const char16_t*, const char16_t*&) {
                          const WordForms& entry = formsOf(word);
                          for (std::uint32_t k = 0; k < entry.Count; ++k) {
                              std::vector<std::uint32_t>& list = holders[entry.Ids[k]];
                              // Sentences are visited in ascending order, so looking at the last
                              // entry is enough to list each one once: "web" twice in sentence 3
                              // adds one 3.
                              if (list.empty() || list.back() != sentence)
                                  list.push_back(sentence);
                          }
                      });
        }
        auto index = std::make_unique<Prepared::TextIndex>();
        std::vector<std::uint32_t> order(forms.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorts the numbers and not the strings, since `holders` is still addressed by the old
        // numbers. AddTextSentence's binary search needs the forms in this order.
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return forms[a] < forms[b]; });
        index->Forms.reserve(forms.size());
        index->Starts.reserve(forms.size() + 1);
        for (const std::uint32_t id : order) {
            index->Forms.push_back(std::move(forms[id]));
            // Taken before the insertion, so Starts[f] is where form f's sentences begin. With the
            // lists {0, 2} and {1}, Starts becomes 0, 2 and, after the loop, 3.
            index->Starts.push_back(static_cast<std::uint32_t>(index->Sentences.size()));
            index->Sentences.insert(index->Sentences.end(), holders[id].begin(), holders[id].end());
        }
        // One entry more than there are forms, so that Starts[f + 1] gives the end for the last
        // form too.
        index->Starts.push_back(static_cast<std::uint32_t>(index->Sentences.size()));
        prepared.m_TextIndex = std::move(index);
    });
    return *prepared.m_TextIndex;
}

// Adds at most one sentence of the body text, placed before the title and the address, which must
// still be the last two entries. It has to score above every summary sentence of this document and
// must not merely repeat the title. `prepared` may be null; then every sentence is read and
// nothing is remembered.
void ContextualSummary::AddTextSentence(const IndexedDocument& document, const Prepared* prepared,
                                        const std::vector<std::u16string>& highlightWords, const Phrases& phrases,
                                        bool highlightStopWords, const std::vector<std::u16string>& stopWordsToHighlight,
                                        SentenceList& sentences, std::size_t first) const
{
    const TextSentences& texts = document.GetTextSentences();
    // The summary sentences may have scored although none holds the query, through stop words or
    // as common text, so the score to beat is not always 0.
    std::uint32_t best = 0;
    // Written as i + 2 < size to leave out the title and the address without subtracting from an
    // unsigned size.
    for (std::size_t i = first; i + 2 < sentences.size(); ++i)
        best = std::max(best, sentences[i].score);
    // Covers what the choice depends on besides the document. `best` belongs to it: a sentence
    // chosen against a lower bar might not pass a higher one.
    const auto sameQuery = [&](const Prepared::TextChoice& choice) {
        return choice.Best == best && choice.HighlightStopWords == highlightStopWords &&
               choice.HighlightWords == highlightWords && choice.QueryPhrases == phrases &&
               choice.StopWordsToHighlight == stopWordsToHighlight;
    };
    if (prepared != nullptr) {
        // Queries on several threads may share the prepared document. The sentence is copied out
        // under the lock, since another query may replace the choice right after.
        const std::lock_guard<std::mutex> lock(prepared->m_LastChoiceLock);
        if (const Prepared::TextChoice* last = prepared->m_LastChoice.get(); last != nullptr && sameQuery(*last)) {
            // A search that found nothing is remembered as well, and so not repeated for the same
            // query.
            if (last->Found)
                sentences.insert(sentences.end() - 2, last->Chosen);
            return;
        }
    }
    // The sentences to read: with a prepared document, those that hold a
    // form of one of the query's words (no other can hold the query);
    // else all.
    std::vector<std::uint32_t> read;
    if (prepared != nullptr) {
        const Prepared::TextIndex& index = TextIndexOf(document, *prepared);
        const auto add = [&](const std::u16string& form) {
            const auto at = std::lower_bound(index.Forms.begin(), index.Forms.end(), form);
            if (at == index.Forms.end() || *at != form)
                return;
            const auto f = static_cast<std::size_t>(at - index.Forms.begin());
            read.insert(read.end(), index.Sentences.begin() + index.Starts[f],
                        index.Sentences.begin() + index.Starts[f + 1]);
        };
        // The words of stopWordsToHighlight are not looked up: they cannot make ScoreSentence
        // return true, so a sentence with nothing else would be rejected anyway.
        for (const std::u16string& word : highlightWords)
            add(word);
        for (const Phrase& phrase : phrases)
            for (const std::u16string& word : phrase)
                add(word);
        // A sentence listed under several words appears several times. Sorting restores the text
        // order as well, so that of two equal scores the earlier sentence wins, as it does when
        // all are read.
        std::sort(read.begin(), read.end());
        read.erase(std::unique(read.begin(), read.end()), read.end());
    } else {
        read.resize(texts.size());
        for (std::uint32_t i = 0; i < read.size(); ++i)
            read[i] = i;
    }
    SentenceScratch scratch;
    Sentence candidate;
    Sentence chosen;
    bool found = false;
    bool chosenReads = false;
    for (const std::uint32_t i : read) {
        // m_TextCommon is empty when Prepare was given no test for common text, hence the bounds
        // check: no sentence is skipped then.
        if (prepared != nullptr && i < prepared->m_TextCommon.size() && prepared->m_TextCommon[i])
            continue;
        // A heading or a label (a few words) shows less of the page than a
        // sentence that holds the query too: it is chosen only where no
        // such sentence is.
        const bool reads = texts.WordCount(i) >= SENTENCE_WORDS;
        // Once a full sentence is chosen no heading can replace it, so it is not even scanned.
        if (found && chosenReads && !reads)
            continue;
        candidate.text.assign(texts[i]);
        candidate.highlights.clear();
        candidate.score = 0;
        // Scores are compared only between two of a kind. With `best` at 0, a heading that scored
        // 9 gives way to a full sentence that scores 5. RepeatsTitle comes last because it scans
        // both the text and the title again.
        if (!ScoreSentence(candidate, highlightWords, phrases, highlightStopWords, stopWordsToHighlight, false,
                           scratch) ||
            candidate.score <= best || (found && reads == chosenReads && candidate.score <= chosen.score) ||
            RepeatsTitle(candidate.text, document.GetTitle(), scratch))
            continue;
        // Swapped and not copied: the former choice's buffers serve the next candidate, whose
        // text, highlights and score are reset at the top of the loop.
        std::swap(chosen, candidate);
        chosenReads = reads;
        found = true;
    }
    // The choice is filled in before the lock is taken, so the lock covers little more than the
    // change of pointer. When two queries finish together, the later one's choice stays.
    if (prepared != nullptr) {
        auto choice = std::make_unique<Prepared::TextChoice>();
        choice->HighlightWords = highlightWords;
        choice->QueryPhrases = phrases;
        choice->HighlightStopWords = highlightStopWords;
        choice->StopWordsToHighlight = stopWordsToHighlight;
        choice->Best = best;
        choice->Found = found;
        if (found)
            choice->Chosen = chosen;
        const std::lock_guard<std::mutex> lock(prepared->m_LastChoiceLock);
        prepared->m_LastChoice = std::move(choice);
    }
    // Moved only now, after the copy for the remembered choice has been made.
    if (found)
        sentences.insert(sentences.end() - 2, std::move(chosen));
}

void ContextualSummary::Generate(const IndexedDocument& document, const std::vector<std::u16string>& highlightWords,
                                 const Phrases& phrases, bool highlightStopWords,
                                 const std::vector<std::u16string>& stopWordsToHighlight, SentenceList& sentences,
                                 HighlightList& titleHighlights, HighlightList& uriHighlights) const
{
    using namespace ContextualSummaryDetail;
    const bool skipScoring = document.GetSkipSentencesScoring();
    const std::size_t first = AppendTexts(document, sentences);

    // Without a query the stored sentences are returned as they are, with no highlights.
    if (!highlightWords.empty() || !phrases.empty()) {
        SentenceScratch scratch;
        bool summaryHolds = false;
        // Runs over the title and the address too, for the sake of their highlights. The scores
        // they gain go when they are taken off the list.
        for (std::size_t i = first; i < sentences.size(); ++i) {
            const bool holds = ScoreSentence(sentences[i], highlightWords, phrases, highlightStopWords,
                                             stopWordsToHighlight, skipScoring, scratch);
            // A hit in the title or the address does not count: the body text is still searched
            // when no summary sentence holds the query.
            summaryHolds = summaryHolds || (holds && i + 2 < sentences.size());
        }
        if (!summaryHolds && !skipScoring && !document.GetTextSentences().empty())
            AddTextSentence(document, nullptr, highlightWords, phrases, highlightStopWords, stopWordsToHighlight,
                            sentences, first);
    }

    // Must come after AddTextSentence, which inserts in front of these two.
    TakeTitleAndAddress(sentences, titleHighlights, uriHighlights);
}

// ---- Prepared documents ----------------------------------------------------------------------

std::size_t ContextualSummary::Prepared::Bytes() const
{
    // Uses capacities because they are what is allocated, spare room included. m_TextCommon holds
    // one bit per sentence, hence the division by 8.
    std::size_t bytes = sizeof(*this) + m_Words.capacity() * sizeof(Word) + m_Texts.capacity() * sizeof(Text) +
                        m_Forms.capacity() * sizeof(std::u16string) + m_TextCommon.capacity() / 8;
    for (const std::u16string& form : m_Forms)
        bytes += form.capacity() * sizeof(char16_t);
    return bytes;
}

// The scan of a summary, once: every word with the forms its tests
// read, the forms numbered in order of first appearance, then renumbered
// in sorted order so that a query's words are found by binary search.
ContextualSummary::PreparedPtr ContextualSummary::Prepare(const IndexedDocument& document,
                                                          const CommonTest& isCommon) const
{
    using namespace ContextualSummaryDetail;
    Vorsk::SmartPtr<Prepared> prepared(new Prepared());
    std::vector<std::u16string> forms;
    std::unordered_map<std::u16string, std::uint32_t> ids;
    const auto id = [&](const std::u16string& form) {
        const auto [at, added] = ids.emplace(form, static_cast<std::uint32_t>(forms.size()));
        if (added)
            forms.push_back(form);
        return at->second;
    };
    const std::vector<SummarySentence>& stored = document.GetSummarySentence();
    const std::u16string uri = Platform::WidenUtf8(document.GetURI());
    SentenceScratch scratch;
    std::u16string first;
    prepared->m_Texts.reserve(stored.size() + 2);
    // Called for the stored sentences, the title and the address, in the order AppendTexts appends
    // them. Generate pairs text t here with sentence t there by position alone, so both orders
    // must stay the same.
    const auto prepare = [&](const std::u16string& text, bool common) {
        Prepared::Text& entry = prepared->m_Texts.emplace_back();
        // The words of all texts stand in one list; a text owns those from FirstWord up to, but
        // not including, EndWord.
        entry.FirstWord = static_cast<std::uint32_t>(prepared->m_Words.size());
        entry.Common = common;
        std::u16string& lower = scratch.Lower;
        LowerCased(text, lower);
        const char16_t* const begin = lower.data();
        std::u16string& form = scratch.WordForm;
        std::u16string& expanded = scratch.WordExpanded;
        ScanWords(m_Language, lower, scratch.Word, [&](const std::u16string& word, const char16_t* wordStart,
                                                       const char16_t* const& current) {
            Prepared::Word& item = prepared->m_Words.emplace_back();
            // Offsets into the text and not pointers: `lower` is overwritten by the next text.
            item.Start = static_cast<std::uint32_t>(wordStart - begin);
            item.End = static_cast<std::uint32_t>(current - begin);
            QueryFormInto(word, form);
            item.Form = id(form);
            // Tested on the form, as MatchExactPhrase does, so that both ways of summarizing treat
            // the same words as stop words.
            item.Stop = m_StopWords.IsStopWord(form);
            item.Spelled = Prepared::NONE;
            if (NeedsFolding(word)) {
                expanded.clear();
                ContextualSummaryDetail::Fold(word, expanded);
                item.Spelled = id(QueryForm(expanded));
            }
            // MatchExactPhrase compares the query form of the form (of its
            // spelled-out form when it holds a ligature) when the form
            // itself differs from the phrase's first word.
            if (NeedsFolding(form)) {
                expanded.clear();
                ContextualSummaryDetail::Fold(form, expanded);
                QueryFormInto(expanded, first);
            } else {
                QueryFormInto(form, first);
            }
            item.First = id(first);
        });
        entry.EndWord = static_cast<std::uint32_t>(prepared->m_Words.size());
    };
    // `isCommon` may be empty; then no sentence counts as common.
    for (const SummarySentence& sentence : stored)
        prepare(sentence.Sentence(), isCommon && isCommon(sentence.Sentence()));
    // The title and the address are not put to the test, so they are scored as ordinary text.
    prepare(document.GetTitle(), false);
    prepare(uri, false);
    if (isCommon) {
        const TextSentences& texts = document.GetTextSentences();
        prepared->m_TextCommon.resize(texts.size());
        std::u16string text;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // Copied into a string because the test takes one; the buffer's room is reused from
            // sentence to sentence.
            text.assign(texts[i]);
            prepared->m_TextCommon[i] = isCommon(text);
        }
    }

    // Sorted ids: old id -> place in the sorted list.
    std::vector<std::uint32_t> order(forms.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return forms[a] < forms[b]; });
    std::vector<std::uint32_t> renumbered(forms.size());
    prepared->m_Forms.reserve(forms.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        // With "web" as 0 and "map" as 1, the sorted order is 1, 0: "map" gets the new number 0
        // and "web" the new number 1.
        renumbered[order[i]] = i;
        prepared->m_Forms.push_back(std::move(forms[order[i]]));
    }
    for (Prepared::Word& word : prepared->m_Words) {
        word.Form = renumbered[word.Form];
        word.First = renumbered[word.First];
        // NONE marks a word without a folded form. It is no index and must stay as it is.
        if (word.Spelled != Prepared::NONE)
            word.Spelled = renumbered[word.Spelled];
    }
    return PreparedPtr(prepared);
}

// Gives highlights by comparing form numbers in place of strings, with no scanning or stemming of
// the summary. `prepared` must come from this same document, since its offsets and the order of
// its texts are applied without a check. The rules for words, phrases and stop words are those of
// ScoreSentence and MatchExactPhrase, and a change there is needed here too.
void ContextualSummary::Generate(const IndexedDocument& document, const Prepared& prepared,
                                 const std::vector<std::u16string>& highlightWords, const Phrases& phrases,
                                 bool highlightStopWords, const std::vector<std::u16string>& stopWordsToHighlight,
                                 SentenceList& sentences, HighlightList& titleHighlights,
                                 HighlightList& uriHighlights) const
{
    using namespace ContextualSummaryDetail;
    using Word = Prepared::Word;
    // Separate bits, because a form can be both a highlight word and a stop word to highlight. The
    // loop below tests HIGHLIGHT first, so such a word earns WORD_SCORE only.
    constexpr std::uint8_t HIGHLIGHT = 1;
    constexpr std::uint8_t STOP_HIGHLIGHT = 2;
    const std::vector<std::u16string>& forms = prepared.m_Forms;
    const auto find = [&](const std::u16string& form) {
        const auto at = std::lower_bound(forms.begin(), forms.end(), form);
        return at != forms.end() && *at == form ? static_cast<std::uint32_t>(at - forms.begin()) : Prepared::NONE;
    };
    // Per form of the document, what the query makes of it; kept from
    // query to query on the thread, so that it allocates only while it
    // grows. Read through a plain pointer: the compiler looks the
    // thread's own vector up again at each use of it.
    thread_local std::vector<std::uint8_t> threadFlags;
    // Sets every flag to zero, also those left by the previous document, whose numbers stood for
    // other words. The pointer below stays valid because the vector is not resized after this.
    threadFlags.assign(forms.size(), 0);
    std::uint8_t* const flags = threadFlags.data();
    bool any = false;
    for (const std::u16string& word : highlightWords)
        if (const std::uint32_t at = find(word); at != Prepared::NONE) {
            flags[at] |= HIGHLIGHT;
            any = true;
        }
    if (highlightStopWords)
        for (const std::u16string& word : stopWordsToHighlight)
            if (const std::uint32_t at = find(word); at != Prepared::NONE) {
                flags[at] |= STOP_HIGHLIGHT;
                any = true;
            }
    // Each phrase as form ids (NONE: no word of the document) and the
    // stop-word flags of its words.
    struct PhraseIDs {
        // Both lists have one entry per word of the phrase. The stop flag is kept even for a word
        // the document lacks: the phrase "the house" can still match "a house" in a document
        // without "the".
        std::vector<std::uint32_t> ids;
        std::vector<bool> stop;
    };
    std::vector<PhraseIDs> phraseIDs;
    phraseIDs.reserve(phrases.size());
    for (const Phrase& phrase : phrases) {
        PhraseIDs& entry = phraseIDs.emplace_back();
        for (const std::u16string& word : phrase) {
            entry.ids.push_back(find(word));
            entry.stop.push_back(m_StopWords.IsStopWord(word));
        }
    }

    const bool skipScoring = document.GetSkipSentencesScoring();
    const std::size_t base = AppendTexts(document, sentences);

    const bool query = !highlightWords.empty() || !phrases.empty();
    bool summaryHolds = false;
    // If no query word occurs in these texts and there is no phrase, the scan could find nothing
    // and is left out. The body text is still tried below.
    if (query && (any || !phrases.empty())) {
        const std::vector<Word>& words = prepared.m_Words;
        const std::size_t texts = std::min(prepared.m_Texts.size(), sentences.size() - base);
        for (std::size_t t = 0; t < texts; ++t) {
            const Prepared::Text& text = prepared.m_Texts[t];
            Sentence& sentence = sentences[base + t];
            // The summary's own sentences, not the title and the address,
            // nor the common text (navigation, footers).
            const bool summary = t + 2 < texts && !text.Common;
            // A common sentence gains the least a highlight gives.
            const auto gain = [&](std::uint32_t score) {
                // However many words or phrases a common sentence holds, each hit adds just
                // STOP_WORD_SCORE, so that the page's own sentences can outscore it.
                if (!skipScoring)
                    sentence.score += text.Common ? STOP_WORD_SCORE : score;
            };
            for (std::uint32_t i = text.FirstWord; i < text.EndWord; ++i) {
                const Word& word = words[i];
                const bool highlighted =
                    (flags[word.Form] & HIGHLIGHT) != 0 ||
                    (word.Spelled != Prepared::NONE && (flags[word.Spelled] & HIGHLIGHT) != 0);
                if (highlighted) {
                    AddHighlight(sentence, word.Start, word.End - word.Start);
                    gain(WORD_SCORE);
                    // Set only by a highlight word or a phrase in a summary sentence that is not
                    // common. Otherwise the body text gets its chance.
                    summaryHolds = summaryHolds || summary;
                } else if ((flags[word.Form] & STOP_HIGHLIGHT) != 0) {
                    AddHighlight(sentence, word.Start, word.End - word.Start);
                    gain(STOP_WORD_SCORE);
                }
                for (const PhraseIDs& phrase : phraseIDs) {
                    const std::size_t length = phrase.ids.size();
                    if (length == 0)
                        continue;
                    bool realMatch = phrase.ids[0] != Prepared::NONE &&
                                     (word.Form == phrase.ids[0] || word.First == phrase.ids[0]);
                    if (!realMatch && !(word.Stop && phrase.stop[0]))
                        continue;
                    bool matched = true;
                    for (std::size_t k = 1; k < length; ++k) {
                        // The word list runs on into the next text, so the limit is this text's
                        // EndWord and not the size of the list. A phrase cannot begin in one
                        // sentence and end in the next.
                        if (i + k >= text.EndWord) {
                            matched = false;
                            break;
                        }
                        const Word& next = words[i + k];
                        const std::uint32_t wanted = phrase.ids[k];
                        // The test for NONE is essential: a phrase word missing from the document
                        // and a text word without a folded form both carry NONE and would
                        // otherwise count as equal.
                        const bool equal = wanted != Prepared::NONE &&
                                           (next.Form == wanted || next.Spelled == wanted);
                        if (equal) {
                            realMatch = true;
                        } else if (!(next.Stop && phrase.stop[k])) {
                            matched = false;
                            break;
                        }
                    }
                    // A phrase matched by stop words standing in for one another, with no word
                    // truly equal, is not a match.
                    if (!matched || !realMatch)
                        continue;
                    const std::uint32_t last = i + static_cast<std::uint32_t>(length) - 1;
                    AddHighlight(sentence, word.Start, words[last].End - word.Start);
                    gain(PHRASE_SCORE);
                    summaryHolds = summaryHolds || summary;
                    // The loop's own ++i then moves past the phrase: three words matched from word
                    // 5 give `last` 7, and the scan goes on at word 8.
                    i = last;
                    break;
                }
            }
        }
    }
    // The query's words may stand only in the rest of the text.
    if (query && !summaryHolds && !skipScoring && !document.GetTextSentences().empty())
        AddTextSentence(document, &prepared, highlightWords, phrases, highlightStopWords, stopWordsToHighlight,
                        sentences, base);

    // Runs on every path, also without a query, since AppendTexts has always added the two texts.
    TakeTitleAndAddress(sentences, titleHighlights, uriHighlights);
}

bool ContextualSummary::FilterDuplicate(const KeptDocuments& kept, const IndexedDocument& candidate,
                                        unsigned int duplicateFactor)
{
    // Compares the candidate with the documents already kept, the latest first, and stops at the
    // first similar one. With nothing kept yet the candidate is no duplicate. The list must hold
    // no null entries.
    for (std::size_t i = kept.size(); i-- > 0;)
        if (kept[i]->GetShingleBag().IsSimilar(candidate.GetShingleBag(), duplicateFactor))
            return true;
    return false;
}

} // namespace Tolvan
