// Word sets: a hash set for short lists, sorted compiled blocks for long ones.

#include <ZorvoKnowledgeBase/KnowledgeBaseWordSet.h>

#include <algorithm>
#include <numeric>

namespace VorskLanguage::Quorin::KnowledgeBaseImport {

WordSet::WordSet()
{
    m_Words.reserve(100);
}

WordSet::WordSet(const WordSet&) = default;
WordSet& WordSet::operator=(const WordSet&) = default;
WordSet::~WordSet() = default;

void WordSet::Insert(std::u16string_view word)
{
    if (!Contains(word))
        m_Words.emplace(word);
}

void WordSet::Insert(const char16_t* const* words, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i)
        Insert(std::u16string_view(words[i]));
}

void WordSet::Insert(const WordBlock& block)
{
    if (block.count == 0)
        return;
    SortedBlock sorted;
    sorted.text = block.words;
    sorted.starts.reserve(block.count);
    sorted.lengths.reserve(block.count);
    std::uint32_t at = 0;
    for (std::uint32_t i = 0; i < block.count; ++i) {
        const auto length = static_cast<std::uint32_t>(std::char_traits<char16_t>::length(block.words + at));
        sorted.starts.push_back(at);
        sorted.lengths.push_back(length);
        at += length + 1;
    }
    // The generator sorts by code point, which is code-unit order for every
    // character below U+10000; anything else is put in order here.
    bool ordered = true;
    for (std::size_t i = 1; i < block.count && ordered; ++i)
        ordered = sorted.Word(i - 1) < sorted.Word(i);
    if (!ordered) {
        std::vector<std::uint32_t> order(block.count);
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return sorted.Word(a) < sorted.Word(b); });
        SortedBlock reordered{sorted.text, {}, {}};
        for (std::uint32_t i : order) {
            reordered.starts.push_back(sorted.starts[i]);
            reordered.lengths.push_back(sorted.lengths[i]);
        }
        sorted = std::move(reordered);
    }
    m_Blocks.push_back(std::move(sorted));
}

bool WordSet::SortedBlock::Contains(std::u16string_view word) const
{
    std::size_t low = 0, high = starts.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const int order = Word(middle).compare(word);
        if (order == 0)
            return true;
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return false;
}

bool WordSet::Contains(std::u16string_view word) const
{
    if (m_Words.find(word) != m_Words.end())
        return true;
    for (const SortedBlock& block : m_Blocks)
        if (block.Contains(word))
            return true;
    return false;
}

std::size_t WordSet::Size() const
{
    std::size_t size = m_Words.size();
    for (const SortedBlock& block : m_Blocks)
        size += block.starts.size();
    return size;
}

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
