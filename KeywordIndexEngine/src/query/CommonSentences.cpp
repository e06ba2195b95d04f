#include "CommonSentences.h"

#include <algorithm>
#include <functional>

namespace Tolvan {

std::uint64_t CommonSentences::Hash(std::u16string_view sentence)
{
    // The library's hash reads the text eight bytes at a step: a sample's
    // documents hold tens of thousands of sentences, and a hash per code
    // unit cost more than reading them. Held in memory only, never stored.
    return static_cast<std::uint64_t>(std::hash<std::u16string_view>{}(sentence));
}

std::vector<std::uint64_t> CommonSentences::SentenceHashes(const IndexedDocument& document)
{
    std::vector<std::uint64_t> hashes;
    const std::vector<SummarySentence>& summary = document.GetSummarySentence();
    const TextSentences& texts = document.GetTextSentences();
    hashes.reserve(summary.size() + texts.size());
    for (const SummarySentence& sentence : summary)
        hashes.push_back(Hash(sentence.Sentence()));
    for (std::size_t i = 0; i < texts.size(); ++i)
        hashes.push_back(Hash(texts[i]));
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return hashes;
}

CommonSentences::CommonSentences(const std::vector<Vorsk::SmartPtrToConst<IndexedDocument>>& sample)
    : CommonSentences([&] {
          std::vector<std::vector<std::uint64_t>> sampled;
          for (const Vorsk::SmartPtrToConst<IndexedDocument>& document : sample)
              if (document)
                  sampled.push_back(SentenceHashes(*document));
          return sampled;
      }())
{
}

CommonSentences::CommonSentences(const std::vector<std::vector<std::uint64_t>>& sampled)
{
    // Each document's hashes are unique: a hash's run in the sorted whole
    // is the number of documents that hold it.
    std::size_t total = 0;
    for (const std::vector<std::uint64_t>& hashes : sampled)
        total += hashes.size();
    std::vector<std::uint64_t> all;
    all.reserve(total);
    for (const std::vector<std::uint64_t>& hashes : sampled)
        all.insert(all.end(), hashes.begin(), hashes.end());
    std::sort(all.begin(), all.end());
    const auto documents = static_cast<std::uint32_t>(sampled.size());
    const std::uint32_t needed = std::max(MIN_DOCUMENTS, (documents + 7) / 8);
    for (std::size_t i = 0; i < all.size();) {
        std::size_t end = i + 1;
        while (end < all.size() && all[end] == all[i])
            ++end;
        if (end - i >= needed)
            m_Common.insert(all[i]);
        i = end;
    }
}

bool CommonSentences::IsCommon(std::u16string_view sentence) const
{
    return !m_Common.empty() && m_Common.contains(Hash(sentence));
}

} // namespace Tolvan
