#include "SliceCommonSentences.h"

#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThreadPool.h>

#include <atomic>
#include <exception>
#include <vector>

namespace Tolvan {

namespace SliceCommonSentencesDetail {

// Threads beside the caller's that load and hash the sampled documents:
// loading (reading and inflating a record with the rest of its text) is
// most of a first query's time on a slice, and the documents are
// independent of each other.
constexpr std::uint32_t HELPERS = 3;

} // namespace SliceCommonSentencesDetail

Vorsk::SmartPtrToConst<CommonSentences> SliceCommonSentences::Current(std::uint32_t documents, std::uint32_t idEnd,
                                                                      const Loader& load)
{
    using SliceCommonSentencesDetail::HELPERS;
    const std::lock_guard<std::mutex> lock(m_Lock);
    const bool due = !m_Sample || std::uint64_t{documents} * 2 > std::uint64_t{m_SampledAt} * 3 ||
                     std::uint64_t{documents} * 3 < std::uint64_t{m_SampledAt} * 2;
    if (due && documents != 0 && idEnd != 0) {
        const std::uint32_t count = std::min(CommonSentences::SAMPLE_SIZE, idEnd);
        // Per sampled id its sentences' hashes; a document not there
        // (deleted) is no entry of the sample.
        std::vector<std::vector<std::uint64_t>> hashes(count);
        std::vector<char> loaded(count, 0);
        std::atomic<std::uint32_t> next{0};
        std::mutex failureLock;
        std::exception_ptr failure;
        const auto work = [&] {
            try {
                for (std::uint32_t i; (i = next.fetch_add(1)) < count;) {
                    const Vorsk::SmartPtrToConst<IndexedDocument> document =
                        load(static_cast<std::uint32_t>(std::uint64_t{idEnd} * i / count));
                    if (!document)
                        continue;
                    hashes[i] = CommonSentences::SentenceHashes(*document);
                    loaded[i] = 1;
                }
            } catch (...) {
                // The others stop at their next document; the caller
                // throws the first failure.
                next.store(count);
                const std::lock_guard<std::mutex> guard(failureLock);
                if (!failure)
                    failure = std::current_exception();
            }
        };
        {
            VorskThread::ThreadPool helpers("Common sentences", HELPERS);
            // The pool's functions end before the pool does, with the
            // caller's work or without it.
            for (std::uint32_t h = 0; h < HELPERS && h + 1 < count; ++h)
                helpers.AddFunction(VorskThread::MakeCallable([&work](void*) { work(); }));
            work();
            helpers.Join();
        }
        if (failure)
            std::rethrow_exception(failure);
        std::vector<std::vector<std::uint64_t>> sampled;
        sampled.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            if (loaded[i] != 0)
                sampled.push_back(std::move(hashes[i]));
        m_Sample = new CommonSentences(sampled);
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
