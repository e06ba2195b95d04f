#include "SliceCommonSentences.h"

#include <vector>

namespace Tolvan {

Vorsk::SmartPtrToConst<CommonSentences> SliceCommonSentences::Current(std::uint32_t documents, std::uint32_t idEnd,
                                                                      const Loader& load)
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    const bool due = !m_Sample || std::uint64_t{documents} * 2 > std::uint64_t{m_SampledAt} * 3 ||
                     std::uint64_t{documents} * 3 < std::uint64_t{m_SampledAt} * 2;
    if (due && documents != 0 && idEnd != 0) {
        std::vector<Vorsk::SmartPtrToConst<IndexedDocument>> sample;
        const std::uint32_t count = std::min(CommonSentences::SAMPLE_SIZE, idEnd);
        sample.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            sample.push_back(load(static_cast<std::uint32_t>(std::uint64_t{idEnd} * i / count)));
        m_Sample = new CommonSentences(sample);
        m_SampledAt = documents;
    }
    return m_Sample;
}

void SliceCommonSentences::Clear()
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    m_Sample = nullptr;
    m_SampledAt = 0;
}

} // namespace Tolvan
