// The converted-document record on real text: python3.11-doc's pages,
// converted once beforehand by the HTML converter (texts, summary
// sentences, concepts, shingles), then written as records by
// SaveDocumentText (the language check, the words of every text with
// their positions, the weights, the record compressed into the document),
// with the default configuration and with word pairs and spelling words
// on. The peer: Xapian's TermGenerator indexing the same main texts (UTF-8)
// with positions and no stemming, then serialising the document.
// Counters: records per second and megabytes of main text (UTF-8) per
// second.
//
// Run: build/bin/ConvertedRecordBench

#include "ConvertedRecordPages.h"
#include "ConvertedRecordTestSupport.h"

#include <Converter/DocumentLanguage.h>

#include <Tolvan/Document.h>

#include <VorskCore/VorskLogEntry.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>

#include <benchmark/benchmark.h>

#ifdef VORSK_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <memory>
#include <string>
#include <vector>

namespace {

struct BenchPage {
    const ConvertedRecordPages::Page* page;
    std::unique_ptr<Vorsk::ByteStreamBuf> main, underlined, bigFont, bold, hidden;
    std::string utf8;
};

struct Corpus {
    std::vector<ConvertedRecordPages::Page> pages;
    std::vector<BenchPage> bench;
    std::size_t utf8Bytes = 0;
};

Corpus& Pages()
{
    static Corpus corpus = [] {
        Corpus loaded;
        loaded.pages = ConvertedRecordPages::ConvertAll(ConvertedRecordPages::HtmlFiles());
        for (const ConvertedRecordPages::Page& page : loaded.pages) {
            BenchPage entry{&page,
                            std::make_unique<Vorsk::ByteStreamBuf>(page.Main),
                            std::make_unique<Vorsk::ByteStreamBuf>(page.Underlined),
                            std::make_unique<Vorsk::ByteStreamBuf>(page.BigFont),
                            std::make_unique<Vorsk::ByteStreamBuf>(page.Bold),
                            std::make_unique<Vorsk::ByteStreamBuf>(page.Hidden),
                            Platform::NarrowToUtf8(std::u16string_view(
                                reinterpret_cast<const char16_t*>(page.Main.data()), page.Main.size() / 2))};
            loaded.utf8Bytes += entry.utf8.size();
            loaded.bench.push_back(std::move(entry));
        }
        return loaded;
    }();
    return corpus;
}

void Counters(benchmark::State& state, const Corpus& corpus)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.utf8Bytes));
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(state.iterations() * corpus.bench.size()),
                                                     benchmark::Counter::kIsRate);
}

void SaveDocumentText(benchmark::State& state, bool pairsAndSpelling)
{
    Corpus& corpus = Pages();
    if (corpus.bench.empty()) {
        state.SkipWithError("python3.11-doc is not installed");
        return;
    }
    Tolvan::Testing::ConverterMembers converter;
    converter.Config.SetGenerateNextWords(pairsAndSpelling);
    converter.Config.SetGenerateWordCorrectorLexicon(pairsAndSpelling);
    // A few pages are code listings whose language the detection cannot name.
    converter.Config.SetLangToleranceSize(Tolvan::DocumentLanguage::ALWAYS_ACCEPT);
    const Tolvan::ConvertedRecordWriter writer = converter.Writer();
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
    std::uint64_t recordBytes = 0;
    for (auto _ : state) {
        for (BenchPage& page : corpus.bench) {
            Vorsk::SmartPtr<Tolvan::Document> document(
                new Tolvan::Document(page.page->URI, page.page->Title, Vorsk::DateTime(1700000000)));
            for (Vorsk::ByteStreamBuf* buffer :
                 {page.main.get(), page.underlined.get(), page.bigFont.get(), page.bold.get(), page.hidden.get()})
                buffer->SeekG(0);
            writer.SaveDocumentText(document, page.page->Information, *page.main, *page.underlined, *page.bigFont,
                                    *page.bold, *page.hidden, entry);
            recordBytes += document->PreProcessedData().Size();
        }
    }
    benchmark::DoNotOptimize(recordBytes);
    Counters(state, corpus);
}
BENCHMARK_CAPTURE(SaveDocumentText, defaults, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaveDocumentText, pairs_and_spelling, true)->Unit(benchmark::kMillisecond);

#ifdef VORSK_BENCH_XAPIAN
void XapianTermGeneratorSerialise(benchmark::State& state)
{
    const Corpus& corpus = Pages();
    if (corpus.bench.empty()) {
        state.SkipWithError("python3.11-doc is not installed");
        return;
    }
    Xapian::TermGenerator generator;
    generator.set_stemming_strategy(Xapian::TermGenerator::STEM_NONE);
    std::uint64_t recordBytes = 0;
    for (auto _ : state) {
        for (const BenchPage& page : corpus.bench) {
            Xapian::Document document;
            generator.set_document(document);
            generator.index_text(page.utf8);
            recordBytes += document.serialise().size();
        }
    }
    benchmark::DoNotOptimize(recordBytes);
    Counters(state, corpus);
}
BENCHMARK(XapianTermGeneratorSerialise)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
