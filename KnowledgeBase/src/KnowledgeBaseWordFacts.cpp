// The index of every list word's facts, over a flat word map.

#include <ZorvoKnowledgeBase/KnowledgeBaseWordFacts.h>

namespace VorskLanguage::Quorin::KnowledgeBaseImport {

void WordFactsIndex::Reserve(std::size_t words)
{
    m_Words.Reserve(words, 8);
}

void WordFactsIndex::AddLists(std::u16string_view word, std::uint64_t lists)
{
    m_Words.FindOrAdd(word).lists |= lists;
}

void WordFactsIndex::AddPartOfSpeech(std::u16string_view word, std::uint32_t partOfSpeech)
{
    m_Words.FindOrAdd(word).partOfSpeech |= partOfSpeech;
}

WordFacts WordFactsIndex::Find(std::u16string_view word) const
{
    const WordFacts* facts = m_Words.Find(word);
    return facts != nullptr ? *facts : WordFacts{};
}

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
