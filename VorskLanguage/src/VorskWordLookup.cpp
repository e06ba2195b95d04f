// The dictionary of normalised words.

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStemmingBase.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskWordLookup.h>

#include <VorskFile/VorskFastBufferedStreamInput.h>

namespace VorskLanguage {

WordLookup::WordLookup(const std::u16string& text, const Language* language, const StopWords& stopWords,
                       std::uint32_t maximumLength, bool fold)
    : m_Language(language), m_StopWords(&stopWords)
{
    Add(text, fold, maximumLength, 0);
}

WordLookup::WordLookup(Vorsk::BinaryStreamBuf& buffer, const Language* language, const StopWords& stopWords,
                       std::uint32_t maximumLength, bool fold)
    : m_Language(language), m_StopWords(&stopWords)
{
    Add(buffer, fold, maximumLength);
}

// Each word gets the index of its string as its value. A string may hold several words: if
// words[2] is "red blue", both are entered with 2.
WordLookup::WordLookup(const std::vector<std::u16string>& words, const Language* language,
                       const StopWords& stopWords, std::uint32_t maximumLength, bool fold)
    : m_Language(language), m_StopWords(&stopWords)
{
    for (std::size_t i = 0; i < words.size(); ++i)
        Add(words[i], fold, maximumLength, static_cast<std::uint32_t>(i));
}

// Folds first, so that the stop word test and the stemmer both see the folded form. Stop words are
// entered unstemmed. The scratch members m_Folded and m_Stem are overwritten by each call, so one
// object must not run two insertions at once.
void WordLookup::Insert(const std::u16string& word, bool fold, std::uint32_t value)
{
    if (fold) {
        m_Folded.clear();
        Language::Fold(word, m_Folded);
    }
    const std::u16string& normal = fold ? m_Folded : word;
    if (m_StopWords->IsStopWord(normal)) {
        m_Words.emplace(normal, value);
        return;
    }
    // A language without stemmer keeps the words as they are.
    const StemmingBase* stemmer = m_Language->GetStemmingAlgo();
    if (stemmer == nullptr) {
        m_Words.emplace(normal, value);
        return;
    }
    // The stem needs its own buffer, since `normal` may refer to m_Folded, which is still being
    // read here.
    m_Stem.clear();
    stemmer->StemWord(normal, m_Stem);
    m_Words.emplace(m_Stem, value);
}

// FindWord moves `current` forward, and an empty word ends the loop. The length is measured before
// folding and stemming, and a longer word is left out rather than shortened.
void WordLookup::Add(const std::u16string& text, bool fold, std::uint32_t maximumLength, std::uint32_t value)
{
    const char16_t* current = text.data();
    const char16_t* end = current + text.size();
    std::u16string word;
    while (current < end) {
        m_Language->FindWord(current, end, word);
        if (word.empty())
            break;
        if (word.size() <= maximumLength)
            Insert(word, fold, value);
    }
}

void WordLookup::Add(Vorsk::BinaryStreamBuf& buffer, bool fold, std::uint32_t maximumLength)
{
    VorskFile::FastBufferedStreamInput input(buffer);
    std::u16string word;
    for (;;) {
        // A word that is too long is reported by the flag and still comes back non-empty if
        // reading is to go on, because only an empty word ends the loop.
        const bool tooLong = m_Language->FindWord(input, word, maximumLength);
        if (word.empty())
            break;
        if (!tooLong)
            Insert(word, fold, 0);
    }
}

// The word is compared as given, without folding or stemming, so the caller has to pass it in the
// form that Insert stored.
std::uint32_t WordLookup::Lookup(const std::u16string& word) const
{
    const auto found = m_Words.find(word);
    return found != m_Words.end() ? found->second : NOT_FOUND;
}

} // namespace VorskLanguage
