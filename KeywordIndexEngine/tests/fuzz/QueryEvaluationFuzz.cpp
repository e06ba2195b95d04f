// Query texts through preprocessing, parsing and evaluation over a small
// index written through the stores once per process. The first byte picks
// the options (deferred checks, a word limit of 4, a wildcard limit of 1, a
// client 90 minutes east); the rest is the query as UTF-8. Every outcome
// must lie within the allowed documents.

#include "../support/EvaluationFixture.h"

#include <KeywordIndexEngine/QueryEvaluation.h>

#include <Platform/Utf8.h>

#include <VorskCore/VorskBitVector.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct QueryEvaluationFuzzIndex {
    QueryEvaluationFuzzIndex()
    {
        char pattern[] = "/tmp/QueryEvaluationFuzz-XXXXXX";
        folder = mkdtemp(pattern);
        index = std::make_unique<EvaluationFixture::Index>(folder + "/slice", EvaluationFixture::RandomModel(60, 5));
        allowed = Vorsk::BitVector(60, false);
        for (std::uint32_t i = 0; i < 60; i += 1 + i % 3)
            allowed.set(i, true);
    }
    ~QueryEvaluationFuzzIndex()
    {
        index.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    std::unique_ptr<EvaluationFixture::Index> index;
    Vorsk::BitVector allowed;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static QueryEvaluationFuzzIndex fixture;
    const std::uint8_t mode = data[0];
    Tolvan::QueryEvaluationOptions options;
    options.DeferPositionalChecks = mode & 1;
    options.MaxTerms = mode & 2 ? 4 : 0xFFFFFFFF;
    options.MaxWildcardTerms = mode & 4 ? 1 : 0xFFFFFFFF;
    options.TimeZoneBias = mode & 8 ? 90 : 0;
    options.MaxResults = mode >> 4;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    EvaluationFixture::Index& index = *fixture.index;
    const Tolvan::QueryEvaluationResult result =
        Tolvan::EvaluateQueryText(Platform::WidenUtf8(text), fixture.allowed, index.slice, index.lexicon,
                                  mode & 64 ? Vorsk::SmartPtrToConst<Tolvan::RotatedLexicon>() : index.rotated,
                                  index.ranking, options);
    for (std::uint32_t id : result.DocumentIDs)
        if (id >= fixture.allowed.size() || !fixture.allowed.at(id))
            std::abort();
    for (const Tolvan::DocumentIDWeight& entry : result.RankedDocuments)
        if (entry.DocumentID >= fixture.allowed.size() || !fixture.allowed.at(entry.DocumentID))
            std::abort();
    return 0;
}
