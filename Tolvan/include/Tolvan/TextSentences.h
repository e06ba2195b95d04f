#pragma once
// The sentences of a document's text beside its summary, held in one text
// and read as views: a document keeps thousands of them, read only where
// its summary holds none of a query's words, and loading one should not
// cost an allocation a sentence. Each sentence keeps the word count it was
// stored with.

#include <Tolvan/TolvanExport.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tolvan {

class TOLVAN_EXPORT TextSentences {
public:
    std::size_t size() const { return m_Ends.size(); }
    bool empty() const { return m_Ends.empty(); }
    std::u16string_view operator[](std::size_t i) const
    {
        const std::uint32_t start = i == 0 ? 0 : m_Ends[i - 1];
        return std::u16string_view(m_Text).substr(start, m_Ends[i] - start);
    }
    std::uint16_t WordCount(std::size_t i) const { return m_WordCounts[i]; }
    // Characters over all sentences.
    std::size_t Characters() const { return m_Text.size(); }

    void Add(std::u16string_view sentence, std::uint16_t wordCount)
    {
        m_Text.append(sentence);
        m_Ends.push_back(static_cast<std::uint32_t>(m_Text.size()));
        m_WordCounts.push_back(wordCount);
    }
    void clear()
    {
        m_Text.clear();
        m_Ends.clear();
        m_WordCounts.clear();
    }

    friend bool operator==(const TextSentences&, const TextSentences&) = default;

private:
    std::u16string m_Text;
    std::vector<std::uint32_t> m_Ends;
    std::vector<std::uint16_t> m_WordCounts;
};

} // namespace Tolvan
