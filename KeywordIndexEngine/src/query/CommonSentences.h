#pragma once
// The sentences repeated across the documents of a slice (navigation links,
// page headers and footers): a sentence found in at least one eighth of a
// sample of the slice's documents, and in 4 of them at least, is common.
// Such text belongs to the site, not to the page: the contextual summary
// lets the page's own sentences win over it. A slice mixing sites (several
// collections) sees each site's boilerplate in that site's share of the
// documents only, hence a share well below one half.
//
// Immutable once sampled: queries share one through a counted reference
// while the slice samples anew beside them.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <Tolvan/IndexedDocument.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT CommonSentences : public Vorsk::RefCounted {
public:
    // How many documents a slice samples.
    static constexpr std::uint32_t SAMPLE_SIZE = 64;
    static constexpr std::uint32_t MIN_DOCUMENTS = 4;

    // Counts the summary sentences and the text's sentences of the sampled
    // documents (null entries stand for deleted ones and are not counted).
    explicit CommonSentences(const std::vector<Vorsk::SmartPtrToConst<IndexedDocument>>& sample);
    // The same from the SentenceHashes of each sampled document.
    explicit CommonSentences(const std::vector<std::vector<std::uint64_t>>& sampled);

    // What a document adds to a sample: the hashes of its summary's and
    // its text's sentences, each once, in ascending order. Documents may
    // be hashed on several threads at once.
    static std::vector<std::uint64_t> SentenceHashes(const IndexedDocument& document);

    bool IsCommon(std::u16string_view sentence) const;
    bool Empty() const { return m_Common.empty(); }

private:
    static std::uint64_t Hash(std::u16string_view sentence);

    std::unordered_set<std::uint64_t> m_Common;
};

} // namespace Tolvan
