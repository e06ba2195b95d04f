// Query texts through a started slice's PerformQuery, over a small index it
// indexed itself once per process (some documents near-duplicates, some
// pinned), each query asked twice so that the second answer comes from the
// slice's query cache. The first byte picks the options (duplicate
// filtering, optimize, wildcards, the sort order), the second the first
// result; the rest is the query as UTF-8. A page never exceeds its size,
// the total never exceeds the documents, every result holds its document,
// and the cached answer equals the computed one.

#include "../support/ConvertedDocumentWriter.h"
#include "../support/SliceQueryPage.h"

#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <Platform/Utf8.h>

#include <Tolvan/Document.h>
#include <Tolvan/IndexedDocumentWeight.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t SLICE_QUERY_FUZZ_DOCUMENTS = 40;
constexpr std::uint32_t SLICE_QUERY_FUZZ_PAGE = 5;

const char* const SLICE_QUERY_FUZZ_WORDS[] = {"alpha", "beta", "gamma", "delta", "the", "and", "report", "annual"};

struct SliceQueryFuzzIndex {
    SliceQueryFuzzIndex()
    {
        char pattern[] = "/tmp/SliceQueryFuzz-XXXXXX";
        folder = mkdtemp(pattern);
        Tolvan::KeywordIndexEngineConfig config(1, 2, 3);
        config.SetIndexFilesPath(Platform::WidenUtf8(folder + "/slice"));
        config.SetDocumentLevelSecurity(false);
        slice = std::make_unique<Tolvan::KeywordIndexEngine>(config, Tolvan::RankingEngineConfig());
        slice->AddSupportedCollection(1);
        slice->Start(false);
        slice->AddFixedResult(u"annual report", u"file:///fuzz/3", 1, 0xFFFFFFFF, 1, 1);
        for (std::uint32_t n = 0; n < SLICE_QUERY_FUZZ_DOCUMENTS; ++n) {
            Tolvan::Testing::ConvertedDocument converted;
            std::u16string text;
            for (std::uint32_t i = 0; i < 6; ++i) {
                const std::string word = SLICE_QUERY_FUZZ_WORDS[(n * 7 + i * 3) % 8];
                converted.Terms.push_back({word, 0x0001, {i}});
                converted.SpellingWords.emplace_back(Platform::WidenUtf8(word), 40);
                text += (text.empty() ? u"" : u" ") + Platform::WidenUtf8(word);
            }
            converted.Sentences.emplace_back(text + u".", 6, 1);
            // A third of the documents share one text: near-duplicates.
            converted.ShingleText = n % 3 == 0 ? u"one two three four five six seven" : text + u" " + text;
            Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document);
            document->URI(Platform::WidenUtf8("file:///fuzz/" + std::to_string(n)));
            document->Title(text);
            document->SetCollectionID(1);
            document->SetSourceID(1);
            document->State(Tolvan::Document::CONVERTED);
            document->IsFixedResult(n == 3);
            Tolvan::Testing::SetConvertedDocument(*document, converted);
            slice->AddDocument(Vorsk::SmartPtrToConst<Tolvan::Document>(document.Get()), 100 + n);
        }
        slice->PreCommit();
        slice->Commit();
        slice->Flush();
    }
    ~SliceQueryFuzzIndex()
    {
        slice.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    std::unique_ptr<Tolvan::KeywordIndexEngine> slice;
};

SliceTesting::SliceQueryPage SliceQueryFuzzAsk(const Tolvan::KeywordIndexEngine& slice, const std::u16string& text,
                                               std::uint8_t mode, std::uint32_t first)
{
    SliceTesting::SliceQueryPageOptions options;
    options.FilterDuplicates = mode & 1;
    options.Optimize = mode & 2;
    options.Sort = static_cast<Tolvan::SortCriteria>(1 + (mode >> 3) % 5);
    options.UseWildcards = mode & 4;
    return SliceTesting::AskSlicePage(slice, text, first, SLICE_QUERY_FUZZ_PAGE, options);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static SliceQueryFuzzIndex fixture;
    const std::uint8_t mode = data[0];
    const std::uint32_t first = data[1] % 50;
    const std::u16string text = Platform::WidenUtf8(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    const SliceTesting::SliceQueryPage computed = SliceQueryFuzzAsk(*fixture.slice, text, mode, first);
    if (computed.Results.size() > SLICE_QUERY_FUZZ_PAGE || computed.Total > SLICE_QUERY_FUZZ_DOCUMENTS)
        std::abort();
    for (const Tolvan::IndexedDocumentWeight& result : computed.Results)
        if (!result.GetDocument())
            std::abort();
    const SliceTesting::SliceQueryPage cached = SliceQueryFuzzAsk(*fixture.slice, text, mode, first);
    if (cached.Results.size() != computed.Results.size() || cached.Total != computed.Total ||
        cached.Filtered != computed.Filtered || cached.Duplicates != computed.Duplicates)
        std::abort();
    for (std::size_t i = 0; i < computed.Results.size(); ++i)
        if (cached.Results[i].GetDocument()->GetURI() != computed.Results[i].GetDocument()->GetURI() ||
            cached.Results[i].GetWeight() != computed.Results[i].GetWeight())
            std::abort();
    return 0;
}
