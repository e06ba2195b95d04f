// The word predicates of word extraction.

#include <VorskLanguage/VorskWordsExtractorPredicate.h>

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguage.h>

#include <string_view>

namespace VorskLanguage {

// Decides which words extraction keeps: one predicate accepts anything, the other rejects words
// that look unlikely. The second fills its vowel and consonant tables on construction, then tests
// length, digits, long runs of one letter class and, last, looks up runs in the language's
// sequence lists. The first failed test ends the work. SplitWord cuts a word into runs as copies,
// while IsValid walks the same runs in place.
WordsExtractorPredicateBase::~WordsExtractorPredicateBase() = default;

bool DefaultWordsExtractorPredicate::IsValid(const std::u16string&, std::int32_t) const
{
    return true;
}

DidYouMeanPredicate::DidYouMeanPredicate(std::uint32_t minimumLength, bool rejectManyDigits,
                                         bool rejectConsonantStretch, bool rejectVowelStretch, bool useLanguageRules)
    : m_MinimumLength(minimumLength), m_RejectManyDigits(rejectManyDigits),
      m_RejectConsonantStretch(rejectConsonantStretch), m_RejectVowelStretch(rejectVowelStretch),
      m_UseLanguageRules(useLanguageRules)
{
    // Just lower-case letters are entered, and y counts as a vowel, so in "rhythm" it ends the run
    // "rh".
    for (char16_t c : std::u16string_view(u"aeiouy\u00E0\u00E1\u00E2\u00E3\u00E4\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED"
                                          u"\u00EE\u00EF\u00F2\u00F3\u00F4\u00F5\u00F6\u00F9\u00FA\u00FB\u00FC"))
        m_Vowels[c] = true;
    for (char16_t c : std::u16string_view(u"bcdfghjklmnpqrstvwxz\u00DF\u00E7\u00F1"))
        m_Consonants[c] = true;
}

void DidYouMeanPredicate::SplitWord(const std::u16string& word, std::vector<std::u16string>& vowelGroups,
                                    std::vector<std::u16string>& consonantGroups) const
{
    enum class State { START, VOWELS, CONSONANTS, OTHER } state = State::START;
    std::u16string group;
    // Files the finished run under the class still held in state, so it has to run before state
    // takes the new class. For "mouse" the vowel groups become "ou" and "e", the consonant groups
    // "m" and "s".
    auto close = [&] {
        if (state == State::VOWELS)
            vowelGroups.push_back(group);
        else if (state == State::CONSONANTS)
            consonantGroups.push_back(group);
        group.clear();
    };
    for (char16_t c : word) {
        const State kind = IsVowel(c) ? State::VOWELS : IsConsonant(c) ? State::CONSONANTS : State::OTHER;
        if (kind != state)
            close();
        state = kind;
        if (kind != State::OTHER)
            group.push_back(c);
    }
    // The last run has no following letter to close it. For an empty word the state is still START
    // and nothing is added.
    close();
}

bool DidYouMeanPredicate::IsValid(const std::u16string& word, std::int32_t language) const
{
    if (word.size() < m_MinimumLength)
        return false;
    if (m_RejectManyDigits) {
        std::size_t digits = 0;
        for (char16_t c : word)
            digits += IsNumber(c) ? 1 : 0;
        // Digits count wherever they stand, so "a1b2c3d4e5" fails just as "12345" does.
        if (digits >= 5)
            return false;
    }
    if (m_RejectConsonantStretch || m_RejectVowelStretch) {
        std::size_t consonants = 0, vowels = 0;
        for (char16_t c : word) {
            consonants = IsConsonant(c) ? consonants + 1 : 0;
            vowels = IsVowel(c) ? vowels + 1 : 0;
            if (m_RejectConsonantStretch && consonants >= 7)
                return false;
            if (m_RejectVowelStretch && vowels >= 6)
                return false;
        }
    }
    if (m_UseLanguageRules && (language == 1 || language == 2 || language == 4 || language == 5)) {
        using KnowledgeBase = Quorin::KnowledgeBaseImport::Language;
        const KnowledgeBase* knowledge = KnowledgeBase::GetLanguage(language);
        // Without language tables there is nothing to check against, so the word passes.
        if (knowledge == nullptr)
            return true;
        // Every group of two or more vowels (consonants) in a row, as
        // SplitWord cuts them, must be a sequence the language knows; the
        // groups are read in place.
        std::size_t i = 0;
        while (i < word.size()) {
            const bool vowel = IsVowel(word[i]);
            if (!vowel && !IsConsonant(word[i])) {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            // The vowel test comes first, as in SplitWord, so a character in both classes is cut
            // the same way in both places.
            while (j < word.size() && (vowel ? IsVowel(word[j]) : !IsVowel(word[j]) && IsConsonant(word[j])))
                ++j;
            // A lone letter needs no lookup: "strength" looks up "str" and "ngth" but not the
            // single "e".
            if (j - i >= 2) {
                const Quorin::KnowledgeBaseImport::WordFacts facts =
                    knowledge->Facts(std::u16string_view(word).substr(i, j - i));
                if (!facts.In(vowel ? Quorin::KnowledgeBaseImport::LIST_VOWEL_SEQUENCES
                                    : Quorin::KnowledgeBaseImport::LIST_CONSONANT_SEQUENCES))
                    return false;
            }
            i = j;
        }
    }
    return true;
}

} // namespace VorskLanguage
