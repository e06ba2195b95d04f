#pragma once
// A slice's sample of the sentences common to its documents
// (CommonSentences), taken at the first page built and taken anew once the
// number of documents has grown or shrunk by half since. Queries read the
// current sample through a counted reference while one of them samples.

#include "../query/CommonSentences.h"

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <functional>
#include <mutex>

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT SliceCommonSentences {
public:
    // Loads a document by slice id (null: none there).
    using Loader = std::function<Vorsk::SmartPtrToConst<IndexedDocument>(std::uint32_t)>;

    // The current sample for a slice of `documents` documents whose ids
    // run below `idEnd`; sampled first when due, SAMPLE_SIZE ids spread
    // evenly over [0, idEnd). The sample is loaded on a few threads beside
    // the caller's: `load` is called from several at once. What it throws
    // is thrown here, and the slice samples again at the next call.
    Vorsk::SmartPtrToConst<CommonSentences> Current(std::uint32_t documents, std::uint32_t idEnd,
                                                    const Loader& load);
    void Clear();

private:
    std::mutex m_Lock;
    Vorsk::SmartPtrToConst<CommonSentences> m_Sample;
    std::uint32_t m_SampledAt = 0;
};

} // namespace Tolvan
