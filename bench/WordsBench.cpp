// Word extraction speed on real text: the licence texts of
// /usr/share/common-licenses (UTF-8 on disk), each turned into its terms
// with positions. Ours: fold, then ExtractWords with the Porter stemmer,
// the built-in stop words and next-word pairs, from UTF-16 text. Xapian:
// TermGenerator with its English stemmer indexing the UTF-8 text with
// positions into a document (stemmed and unstemmed terms, as it does by
// default). The counters give megabytes of source text per second.
//
// Run: build/bin/WordsBench

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskWordsExtractor.h>
#include <VorskLanguage/VorskWordsExtractorPredicate.h>

#include <Platform/Utf8.h>

#include <benchmark/benchmark.h>

#ifdef VORSK_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Texts {
    std::vector<std::string> utf8;
    std::vector<std::u16string> utf16;
    std::size_t bytes = 0;
};

const Texts& LicenceTexts()
{
    static const Texts texts = [] {
        Texts loaded;
        const std::string folder = "/usr/share/common-licenses";
        if (DIR* directory = opendir(folder.c_str())) {
            while (dirent* entry = readdir(directory)) {
                if (entry->d_name[0] == '.')
                    continue;
                std::ifstream file(folder + "/" + entry->d_name, std::ios::binary);
                std::stringstream content;
                content << file.rdbuf();
                if (content.str().empty())
                    continue;
                loaded.utf8.push_back(content.str());
                loaded.utf16.push_back(Platform::WidenUtf8(content.str()));
                loaded.bytes += content.str().size();
            }
            closedir(directory);
        }
        return loaded;
    }();
    return texts;
}

void ExtractWords(benchmark::State& state)
{
    const Texts& texts = LicenceTexts();
    const VorskLanguage::Language language(VorskLanguage::Language::PORTER_STEMMING);
    const VorskLanguage::StopWords stopWords(true);
    const VorskLanguage::DefaultWordsExtractorPredicate predicate;
    std::size_t terms = 0;
    for (auto _ : state) {
        for (const std::u16string& text : texts.utf16) {
            std::u16string folded;
            VorskLanguage::Language::Fold(text, folded);
            VorskLanguage::WordsExtractor::WordsMap words;
            VorskLanguage::WordsExtractor::NextWordsMap next;
            std::u16string last;
            VorskLanguage::WordsExtractor::ExtractWords(words, &next, folded, &language, stopWords, 64, last, 0, 0,
                                                        predicate, 1, false);
            terms += words.size();
        }
    }
    benchmark::DoNotOptimize(terms);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texts.bytes));
}
BENCHMARK(ExtractWords)->Unit(benchmark::kMillisecond);

#ifdef VORSK_BENCH_XAPIAN
void XapianTermGenerator(benchmark::State& state)
{
    const Texts& texts = LicenceTexts();
    Xapian::TermGenerator generator;
    generator.set_stemmer(Xapian::Stem("english"));
    std::size_t terms = 0;
    for (auto _ : state) {
        for (const std::string& text : texts.utf8) {
            Xapian::Document document;
            generator.set_document(document);
            generator.index_text(text);
            terms += document.termlist_count();
        }
    }
    benchmark::DoNotOptimize(terms);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texts.bytes));
}
BENCHMARK(XapianTermGenerator)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
