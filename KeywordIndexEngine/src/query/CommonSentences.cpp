#include "CommonSentences.h"

#include <algorithm>
#include <unordered_map>

namespace Tolvan {

std::uint64_t CommonSentences::Hash(std::u16string_view sentence)
{
    // FNV-1a over the code units.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char16_t c : sentence) {
        hash ^= static_cast<std::uint64_t>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

CommonSentences::CommonSentences(const std::vector<Vorsk::SmartPtrToConst<IndexedDocument>>& sample)
{
    std::unordered_map<std::uint64_t, std::uint32_t> documents;
    std::vector<std::uint64_t> seen;
    std::uint32_t sampled = 0;
    for (const Vorsk::SmartPtrToConst<IndexedDocument>& document : sample) {
        if (!document)
            continue;
        ++sampled;
        // Each sentence counts once per document.
        seen.clear();
        for (const SummarySentence& sentence : document->GetSummarySentence())
            seen.push_back(Hash(sentence.Sentence()));
        const TextSentences& texts = document->GetTextSentences();
        for (std::size_t i = 0; i < texts.size(); ++i)
            seen.push_back(Hash(texts[i]));
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        for (const std::uint64_t hash : seen)
            ++documents[hash];
    }
    const std::uint32_t needed = std::max(MIN_DOCUMENTS, (sampled + 7) / 8);
    for (const auto& [hash, count] : documents)
        if (count >= needed)
            m_Common.insert(hash);
}

bool CommonSentences::IsCommon(const std::u16string& sentence) const
{
    return !m_Common.empty() && m_Common.contains(Hash(sentence));
}

} // namespace Tolvan
