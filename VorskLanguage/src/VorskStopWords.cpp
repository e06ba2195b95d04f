// Stop-word lists: the built-in list, lists loaded from files, and their
// binary form.

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>

#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskFileExceptions.h>

#include <VorskBase/VorskBinaryStream.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace VorskLanguage {

namespace StopWordsDetail {

// Answers whether a word is a stop word, from either the built-in set or words read from a file or
// a stream. One flag, m_UseDefaultList, picks the set, and lookups, comparison and streaming all
// go by it. The built-in words sit in a function-local static made at the first call, so default
// lists share one copy. Lookups match exactly and do not fold their argument, while loading stores
// folded words.
const StopWords::WordSet& DefaultWords()
{
    static const StopWords::WordSet words = {
        u"all", u"also", u"am",   u"an",    u"and",   u"any",  u"are", u"as",    u"at",   u"be",  u"by",
        u"en",  u"et",   u"for",  u"from",  u"get",   u"have", u"he",  u"her",   u"if",   u"il",  u"in",
        u"is",  u"it",   u"its",  u"la",    u"le",    u"les",  u"like", u"me",   u"my",   u"no",  u"not",
        u"of",  u"on",   u"or",   u"ou",    u"our",   u"que",  u"qui", u"quoi",  u"she",  u"si",  u"so",
        u"that", u"the", u"then", u"there", u"this",  u"to",   u"tous", u"tout", u"un",   u"une", u"up",
        u"was", u"we",   u"what", u"when",  u"with",  u"why",  u"you", u"your",
    };
    return words;
}

// Built when the library loads, before any caller.
const StopWords::WordSet& g_DefaultWordsAtLoad = DefaultWords();

} // namespace StopWordsDetail

StopWords::StopWords() = default;

StopWords::StopWords(bool useDefaultList) : m_UseDefaultList(useDefaultList) {}

StopWords::StopWords(const std::string& path)
{
    LoadFromFile(path);
}

void StopWords::LoadFromFile(const std::string& path)
{
    // The old list goes before the file is opened, so a failed open leaves an empty list that no
    // longer uses the built-in words.
    m_UseDefaultList = false;
    m_Words.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw VorskFile::FileNotFoundException(u"");
    const Language scanner(Language::NO_STEMMING);
    std::string line;
    std::u16string wide, folded, word;
    while (std::getline(file, line)) {
        wide.clear();
        VorskCharset::Conv::ConvertToWide(1252, line, wide);
        folded.clear();
        Language::Fold(wide, folded);
        const char16_t* current = folded.data();
        // FindWord runs once per line, so a line adds at most one word.
        scanner.FindWord(current, folded.data() + folded.size(), word);
        if (!word.empty())
            m_Words.insert(word);
    }
    // The loop ends at the end of the file and on a read error alike; bad() tells them apart.
    // Words read before the error stay in the list.
    if (file.bad())
        throw VorskFile::FileNotFoundException(u"");
}

bool StopWords::IsStopWord(const std::u16string& word) const
{
    return Words().count(word) != 0;
}

bool StopWords::IsDefaultStopWord(const std::u16string& word)
{
    return StopWordsDetail::DefaultWords().count(word) != 0;
}

const StopWords::WordSet& StopWords::Words() const
{
    return m_UseDefaultList ? StopWordsDetail::DefaultWords() : m_Words;
}

bool StopWords::operator==(const StopWords& other) const
{
    // Two default lists need no comparison; a default and a loaded list are still equal when their
    // words are.
    if (m_UseDefaultList && other.m_UseDefaultList)
        return true;
    return Words() == other.Words();
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const StopWords& list)
{
    // The flag goes first because the reader needs it to know whether words follow.
    stream << list.m_UseDefaultList;
    if (!list.m_UseDefaultList)
        stream << list.m_Words;
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, StopWords& list)
{
    stream >> list.m_UseDefaultList;
    // Cleared for a default list too, so no earlier words linger behind the flag.
    list.m_Words.clear();
    if (!list.m_UseDefaultList)
        stream >> list.m_Words;
    return stream;
}

} // namespace VorskLanguage
