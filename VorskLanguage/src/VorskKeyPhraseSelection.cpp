// Key-phrase selection: noun phrases grouped by stem, single words scored,
// represented by a better-scoring longer phrase, duplicates removed,
// filtered, and the best chosen.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskInformationExtraction.h>
#include <VorskLanguage/VorskStemmingBase.h>

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguage.h>

#include <VorskCharset/VorskUnicode.h>

#include <ZorvoKnowledgeBase/KnowledgeBaseFlatWordMap.h>

#include <algorithm>
#include <iterator>
#include <set>

namespace VorskLanguage::Quorin {

using VorskCharset::Unicode;

namespace KeyPhraseDetail {

// Turns the noun phrases of a token window into a short ranked list of key phrases and marks their
// tokens. Phrases are first merged under a key of stems; the one-word groups then enter a
// score-ordered working set, where a word can be taken over by a longer phrase that covers it.
// Duplicate removal also yields the average length that the filter needs, so those steps cannot be
// swapped. The working set holds iterators into the stem map, which therefore has to stay alive
// and keep its entries until the selection is finished.
constexpr std::uint32_t PREPARE_OPTIONS = 0x75;
constexpr std::size_t ALL_CAPITALS_LONGER_THAN = 5;

std::u16string Prepared(const std::u16string& text)
{
    std::u16string prepared;
    Unicode::PrepareString(text, prepared, PREPARE_OPTIONS);
    return prepared;
}

bool UpperCaseStart(const std::u16string& text)
{
    return !text.empty() && Unicode::IsUpperCase(text[0]);
}

} // namespace KeyPhraseDetail

// Higher scores sort first; on equal scores the stem that first occurs later in the text goes
// ahead. Only the stem is compared, not the expansion, so two elements with equal score and equal
// first occurrence count as equivalent.
bool InformationExtraction::MyStemSort::operator()(const StemExpansionElem& a, const StemExpansionElem& b) const
{
    if (a.score != b.score)
        return a.score > b.score;
    return a.stem->second.GetFirstOccurence() > b.stem->second.GetFirstOccurence();
}

void InformationExtraction::GroupNounPhrasesByStem(const NounPhraseMap& nounPhrases, const Context& context,
                                                   StemMap& stems)
{
    const StemmingBase& stemmer = context.Stemmer();
    // The phrases of a window share most of their words: each word is
    // stemmed once, its stem kept in one buffer.
    struct StemSpan {
        std::size_t offset;
        std::size_t length;
    };
    // Spans hold offsets rather than views because knownStems may reallocate as it grows.
    KnowledgeBaseImport::FlatWordMap<StemSpan> known;
    std::u16string knownStems;
    std::u16string word, stem, key;
    // The returned view points into knownStems or into the reused stem string, so it must be
    // consumed before the next call; the loop below appends it to the key at once.
    const auto stemOf = [&](std::u16string_view text) -> std::u16string_view {
        if (const StemSpan* span = known.Find(text))
            return std::u16string_view(knownStems).substr(span->offset, span->length);
        word.assign(text);
        stemmer.StemWord(word, stem);
        // The span is recorded before the stem is appended, while the buffer's size is still the
        // offset where this stem will begin.
        known.Insert(text, StemSpan{knownStems.size(), stem.size()});
        knownStems += stem;
        return stem;
    };
    for (const auto& [text, phrase] : nounPhrases) {
        key.clear();
        const std::u16string_view phraseText(text);
        std::size_t start = 0;
        // Splits at single spaces. For "new cars" the words are [0,3) and [4,8); start then
        // becomes 9, past the size of 8, and the loop ends. The key keeps one space between stems,
        // which the duplicate removal relies on to split it again.
        while (start <= phraseText.size()) {
            const std::size_t space = std::min(phraseText.find(u' ', start), phraseText.size());
            if (start != 0)
                key += u' ';
            key += stemOf(phraseText.substr(start, space - start));
            start = space + 1;
        }
        const std::u16string& best = phrase.GetBestCapitalization();
        const std::uint32_t firstOccurence = phrase.AliasCount() != 0 ? phrase[0].StartToken() : 0;
        auto entry = stems.find(key);
        // The first phrase to reach a key fixes the group's head flag, abbreviation flag and size.
        // Later phrases with the same stems can only improve the capitalization, lower the first
        // occurrence and add their aliases.
        if (entry == stems.end()) {
            StemmedNounPhrase grouped;
            grouped.SetBestCapitalization(best);
            grouped.SetHeadFlag(phrase.GetHeadFlag());
            grouped.SetAbbreviationFlag(phrase.GetAbbreviationFlag());
            // Size is the number of words, counted as white space plus one: "red sports car" has
            // two spaces and gets 3.
            grouped.SetSize(Unicode::CountCharType(best, Unicode::ROMAN_WHITE) + 1);
            grouped.SetFirstOccurence(firstOccurence);
            entry = stems.emplace(key, std::move(grouped)).first;
        } else {
            if (IsBestCapitalization(best, entry->second.GetBestCapitalization()))
                entry->second.SetBestCapitalization(best);
            entry->second.SetFirstOccurence(std::min(entry->second.GetFirstOccurence(), firstOccurence));
        }
        for (const auto* alias = phrase.AliasBegin(); alias != phrase.AliasEnd(); ++alias)
            entry->second.Add(*alias);
    }
}

// Starts from the number of occurrences and multiplies in each weight that applies. The early
// weight needs at least two occurrences: a phrase seen three times, first before earlyLimit,
// scores 3 * earlyWeight, while one seen once at the same place stays at 1.
double InformationExtraction::GetBasicScore(StemMap::const_iterator entry, const KeyPhraseParams& parameters,
                                            bool useHead)
{
    const StemmedNounPhrase& phrase = entry->second;
    const std::uint32_t occurrences = phrase.AliasCount();
    const std::uint32_t first = phrase.GetFirstOccurence();
    double score = occurrences;
    if (occurrences > 1 && first < parameters.earlyLimit)
        score *= parameters.earlyWeight;
    if (first > parameters.lateLimit)
        score *= parameters.lateWeight;
    if (phrase.GetHeadFlag() && useHead)
        score *= parameters.boostWeight;
    return score;
}

// The basic score without the head boost, times a weight for the word count. A three-word phrase
// seen twice, neither early nor late, scores 2 * threeWordWeight; a size below 2 leaves the score
// unchanged.
double InformationExtraction::GetBoostedScore(StemMap::const_iterator entry, const KeyPhraseParams& parameters)
{
    double score = GetBasicScore(entry, parameters, false);
    const std::uint32_t size = entry->second.GetSize();
    if (size == 2)
        score *= parameters.twoWordWeight;
    else if (size == 3)
        score *= parameters.threeWordWeight;
    else if (size >= 4)
        score *= parameters.longPhraseWeight;
    return score;
}

// Seeds the working set with one-word groups only, each standing as its own expansion until a
// longer phrase replaces it.
void InformationExtraction::KeyPhraseAlgorithmCreateSet(const Context& context, const StemMap& stems, WorkingSet& set,
                                                        const KeyPhraseParams& parameters)
{
    for (auto entry = stems.begin(); entry != stems.end(); ++entry) {
        if (entry->second.GetSize() != 1)
            continue;
        set.insert({entry, entry, GetBasicScore(entry, parameters, true)});
        // Trimming after each insertion drops the lowest-ranked element, so the set never stays
        // above the context's limit and a word cut here cannot return through an expansion.
        if (set.size() > context.NumWorkingNounPhrases())
            set.erase(std::prev(set.end()));
    }
}

// Lets a multi-word phrase represent the single words it covers. Only the phrase's alias 0
// supplies the span, but any alias of the word may fall inside it. A word can be taken over
// repeatedly as better phrases come along, and ends with the highest boosted score; on a tie the
// earlier phrase stays.
void InformationExtraction::KeyPhraseAlgorithmFindExpansions(const StemMap& stems, WorkingSet& set,
                                                             const KeyPhraseParams& parameters)
{
    for (auto phrase = stems.begin(); phrase != stems.end(); ++phrase) {
        if (phrase->second.GetSize() < 2 || phrase->second.AliasCount() == 0)
            continue;
        const std::uint32_t spanStart = phrase->second[0].StartToken();
        const std::uint32_t spanEnd = phrase->second[0].EndToken();
        const double boosted = GetBoostedScore(phrase, parameters);
        for (auto element = set.begin(); element != set.end();) {
            // Saved before the erase below, which invalidates element.
            const auto next = std::next(element);
            const StemmedNounPhrase& word = element->stem->second;
            bool inside = false;
            // The end token is exclusive: for a span from 10 to 13, a word starting at 12 is
            // inside and one starting at 13 is not.
            for (const auto* alias = word.AliasBegin(); alias != word.AliasEnd() && !inside; ++alias)
                inside = alias->StartToken() >= spanStart && alias->StartToken() < spanEnd;
            if (inside && boosted > element->score) {
                // The score is part of the sort order, so the element is copied, erased and
                // inserted anew instead of being edited in place. The new score is strictly
                // higher, which places it before the current position, and this pass does not meet
                // it again.
                const StemExpansionElem replaced{element->stem, phrase, boosted};
                set.erase(element);
                set.insert(replaced);
            }
            element = next;
        }
    }
}

// Walks from best to worst and drops an expansion that shares a stem with one already visited,
// ignoring the language's noun-phrase middle words. This also removes the repeats left when
// several words were taken over by the same phrase. Returns the average length, in UTF-16 units,
// of the best capitalizations that remain.
double InformationExtraction::KeyPhraseAlgorithmRemoveDuplicates(const Context& context, WorkingSet& set)
{
    const KnowledgeBaseImport::Language& knowledge = *context.LanguageSpecificKnowledge();
    std::set<std::u16string> seen;
    std::vector<std::u16string> words;
    double sum = 0;
    for (auto element = set.begin(); element != set.end();) {
        const std::u16string& key = element->expansion->first;
        words.clear();
        std::size_t start = 0;
        while (start <= key.size()) {
            const std::size_t space = std::min(key.find(u' ', start), key.size());
            std::u16string word = key.substr(start, space - start);
            if (!word.empty() && !knowledge.IsNounPhraseMiddleWord(word))
                words.push_back(std::move(word));
            start = space + 1;
        }
        bool duplicate = false;
        for (const std::u16string& word : words)
            duplicate = duplicate || seen.count(word) != 0;
        // Words are recorded even when the element is then dropped. With "red car", "car door" and
        // "door handle" in that order, the second falls because of "car" and the third because of
        // "door", although "car door" itself is gone. Inserting after the check keeps a phrase
        // from colliding with its own words.
        seen.insert(words.begin(), words.end());
        if (duplicate) {
            element = set.erase(element);
        } else {
            sum += static_cast<double>(element->expansion->second.GetBestCapitalization().size());
            ++element;
        }
    }
    // The 0 for an empty set is never used as a divisor, since the filter then has no element to
    // visit.
    return set.empty() ? 0.0 : sum / static_cast<double>(set.size());
}

// True means drop: a lone word without a capital that is a known adjective in prepared form, or
// whose unprepared text has an adjective suffix.
bool InformationExtraction::KeyPhraseAdjectiveTest(const Context& context, const std::u16string& text,
                                                   const std::u16string& prepared, std::uint32_t size)
{
    const KnowledgeBaseImport::Language& knowledge = *context.LanguageSpecificKnowledge();
    return !KeyPhraseDetail::UpperCaseStart(text) && size == 1 &&
           (knowledge.IsAdjective(prepared) || knowledge.IsAdjectiveSuffix(text));
}

// True means keep, the opposite of the other tests, so the filter negates it. A phrase fails only
// when it is no abbreviation, is short against the average and ranks past rankLimit. With an
// average of 12, a prepared length of 3 gives 0.25, which fails at a lengthRatio of 0.5 once the
// rank is too low.
bool InformationExtraction::KeyPhraseRankLengthTest(const std::u16string& prepared, double averageLength,
                                                    std::uint32_t rank, const KeyPhraseParams& parameters,
                                                    bool abbreviation)
{
    const bool shortAndLate = !abbreviation && static_cast<double>(prepared.size()) / averageLength <
                                                   parameters.lengthRatio &&
                              rank > parameters.rankLimit;
    return !shortAndLate;
}

bool InformationExtraction::KeyPhraseStopPhraseTest(const Context& context, const std::u16string& prepared)
{
    return context.LanguageSpecificKnowledge()->IsStopPhrase(prepared);
}

// When the context ignores entities, an upper-case first letter alone is enough to treat the
// phrase as a name and drop it.
bool InformationExtraction::KeyPhraseProperNameTest(const Context& context, const std::u16string& text)
{
    return context.IgnoreEntitiesInKeyPhrases() && KeyPhraseDetail::UpperCaseStart(text);
}

// White space counts towards the length and is allowed between capitals: "AB CDE" has six units
// and is dropped, while "ABCDE" has five and stays.
bool InformationExtraction::KeyPhraseAllCapTest(const std::u16string& text)
{
    if (text.size() <= KeyPhraseDetail::ALL_CAPITALS_LONGER_THAN)
        return false;
    for (const char16_t c : text)
        if (!Unicode::IsUpperCase(c) && !Unicode::IsRomanWhite(c))
            return false;
    return true;
}

void InformationExtraction::KeyPhraseAlgorithmFilterExpansions(const Context& context, double averageLength,
                                                               const KeyPhraseParams& parameters, WorkingSet& set)
{
    std::uint32_t rank = 1;
    for (auto element = set.begin(); element != set.end();) {
        const StemmedNounPhrase& expansion = element->expansion->second;
        const std::u16string& text = expansion.GetBestCapitalization();
        const std::u16string prepared = KeyPhraseDetail::Prepared(text);
        const bool drop = KeyPhraseAdjectiveTest(context, text, prepared, expansion.GetSize()) ||
                          !KeyPhraseRankLengthTest(prepared, averageLength, rank, parameters,
                                                   expansion.GetAbbreviationFlag()) ||
                          KeyPhraseStopPhraseTest(context, prepared) || KeyPhraseProperNameTest(context, text) ||
                          KeyPhraseAllCapTest(text);
        if (drop) {
            element = set.erase(element);
        } else {
            // Rank counts survivors, so a dropped phrase does not push the following ones closer
            // to rankLimit.
            ++rank;
            ++element;
        }
    }
}

// Takes the leading elements in score order, up to the context's number of key phrases, and copies
// all aliases of each expansion with the element's score.
void InformationExtraction::KeyPhraseAlgorithmSelect(const TokenListWindow& window, const Context& context,
                                                     const WorkingSet& set, std::vector<KeyPhrase>& keyPhrases)
{
    // Gathering tokens in a set means a token shared by several aliases is marked once.
    std::set<std::uint32_t> tokens;
    std::uint32_t chosen = 0;
    for (auto element = set.begin(); element != set.end() && chosen < context.NumKeyPhrases(); ++element, ++chosen) {
        const StemmedNounPhrase& expansion = element->expansion->second;
        KeyPhrase keyPhrase;
        keyPhrase.SetBestCapitalization(expansion.GetBestCapitalization());
        for (const auto* alias = expansion.AliasBegin(); alias != expansion.AliasEnd(); ++alias) {
            keyPhrase.Add(*alias);
            for (std::uint32_t token = alias->StartToken(); token < alias->EndToken(); ++token)
                tokens.insert(token);
        }
        keyPhrase.SetScore(element->score);
        keyPhrases.push_back(std::move(keyPhrase));
    }
    for (const std::uint32_t token : tokens)
        if (token < window.TokenCount())
            window.UpdateToken(token)->SetType(TYPE_KEYPHRASE, false);
}

// Runs the steps in their fixed order and checks for a stop request between them. Only the last
// step writes to keyPhrases and to the window, so a stop noticed earlier leaves both as they were.
void InformationExtraction::ExtractKeyPhrases(const TokenListWindow& window, const Context& context,
                                              const NounPhraseMap& nounPhrases, std::vector<KeyPhrase>& keyPhrases)
{
    if (nounPhrases.empty())
        return;
    const KeyPhraseParams& parameters = context.LanguageSpecificKnowledge()->KeyPhraseParameters();
    // Declared before the set, whose elements hold iterators into it, so that it is destroyed
    // after the set. Grouping completes the map before the first iterator is taken.
    StemMap stems;
    WorkingSet set;
    if (context.IsStopped())
        return;
    GroupNounPhrasesByStem(nounPhrases, context, stems);
    if (context.IsStopped())
        return;
    KeyPhraseAlgorithmCreateSet(context, stems, set, parameters);
    if (context.IsStopped())
        return;
    KeyPhraseAlgorithmFindExpansions(stems, set, parameters);
    double averageLength = 0.0;
    if (context.IsStopped())
        return;
    averageLength = KeyPhraseAlgorithmRemoveDuplicates(context, set);
    if (context.IsStopped())
        return;
    KeyPhraseAlgorithmFilterExpansions(context, averageLength, parameters, set);
    if (context.IsStopped())
        return;
    KeyPhraseAlgorithmSelect(window, context, set, keyPhrases);
}

// The new weights go into the language object itself, not into the context, so they reach every
// context that holds the same object.
void InformationExtraction::SetTrainingParameters(const Context& context, const KeyPhraseParams& parameters)
{
    // The knowledge base hands out its language objects for changing their
    // weights; the context only keeps a const view of its object.
    const_cast<KnowledgeBaseImport::Language*>(context.LanguageSpecificKnowledge())->KeyPhraseParameters(parameters);
}

} // namespace VorskLanguage::Quorin
