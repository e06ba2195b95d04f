#pragma once
// One sentence of a converted document's summary, as the summary step
// chose it: its text, its number of words and its score. Counted, so that
// lists of them are shared rather than copied; a sentence does not change
// once it is listed.

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

class SummarySentence : public Vorsk::RefCounted {
public:
    SummarySentence() = default;
    SummarySentence(const std::u16string& sentence, std::uint16_t wordCount, std::uint16_t score)
        : m_Sentence(sentence), m_WordCount(wordCount), m_Score(score)
    {
    }

    const std::u16string& Sentence() const { return m_Sentence; }
    std::uint16_t WordCount() const { return m_WordCount; }
    std::uint16_t Score() const { return m_Score; }

private:
    std::u16string m_Sentence;
    std::uint16_t m_WordCount = 0;
    std::uint16_t m_Score = 0;
};

} // namespace ZorvoConvertersNS
