// The whole conversion step on real pages: python3.11-doc's HTML pages,
// each compressed as a crawler hands it over, converted by
// Tolvan::Converter::Convert from the document to its converted-document
// record: the converter chosen by content, the HTML converter's text and
// information, the summary, the fields and the record, and (second row)
// the compressed HTML stored copy as well; without the summary the step does
// what the peer does. In this process and through the
// conversion module program ("KytoConverter" beside the library, one
// module for the process), and through a converter host
// (COMConverterCallInterface and its KytoConverterHost, whose converter uses
// its own module).
//
// The peer: libxml2's HTML parser reading the same pages, the text of their
// body and title taken out, and Xapian's TermGenerator indexing it with
// positions, no stemming, and serialising the document (libxml2-dev and
// libxapian-dev, benchmark-only peers found quietly).
// Counters: documents per second and megabytes (10^6 bytes) of HTML per
// second.
//
// Run: build/bin/ConverterPassBench (as root the module runs as "nobody",
// or KYTO_BENCH_ACCOUNT)

#include "BenchRuntimeDirectory.h"

#include <Converter/Converter.h>
#include <Converter/ConverterConfig.h>
#include <Converter/ConvertersConfig.h>

#include <COMConverter/COMConverterCallInterface.h>

#include <Tolvan/Document.h>
#include <Tolvan/ExtensionSettings.h>

#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <VorskCore/VorskLogEntry.h>

#include <Platform/Accounts.h>
#include <Platform/Utf8.h>

#include <benchmark/benchmark.h>

#include <zlib.h>

#ifdef KYTO_BENCH_PEER
#include <libxml/HTMLparser.h>
#include <xapian.h>
#endif

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

const Tolvan::SourceKey SOURCE(1, 1, 1);

struct Page {
    std::u16string uri;
    std::string html;
    std::string compressed;
};

struct Corpus {
    std::vector<Page> pages;
    std::size_t htmlBytes = 0;
};

const Corpus& Pages()
{
    static const Corpus corpus = [] {
        Corpus loaded;
        std::vector<std::string> files;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it("/usr/share/doc/python3.11/html", error), end;
             !error && it != end; it.increment(error))
            if (it->is_regular_file() && it->path().extension() == ".html")
                files.push_back(it->path().string());
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) {
            std::ifstream in(file, std::ios::binary);
            Page page{u"file://" + Platform::WidenUtf8(file),
                      std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), {}};
            uLongf size = ::compressBound(static_cast<uLong>(page.html.size()));
            page.compressed.resize(size);
            ::compress2(reinterpret_cast<Bytef*>(page.compressed.data()), &size,
                        reinterpret_cast<const Bytef*>(page.html.data()), static_cast<uLong>(page.html.size()), 1);
            page.compressed.resize(size);
            loaded.htmlBytes += page.html.size();
            loaded.pages.push_back(std::move(page));
        }
        return loaded;
    }();
    return corpus;
}

// The documents' temporary folder and the pipes' runtime directory, open
// to the module's account.
struct Folders {
    Folders() : runtime("kyto-passbench")
    {
        ::chmod(runtime.path.c_str(), 0755);
        temporary = runtime.path + "/temp";
        std::filesystem::create_directory(temporary);
        Tolvan::Document::SetTemporaryPath(temporary);
        ::setenv("KYTO_RUNTIME_DIR", (runtime.path + "/run").c_str(), 1);
        std::filesystem::create_directory(runtime.path + "/run");
        const char* name = std::getenv("KYTO_BENCH_ACCOUNT");
        account = name != nullptr ? name : "nobody";
        Platform::UserAccount user;
        if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount() &&
            (Platform::FindUser(account, user) != 0 || ::chown(temporary.c_str(), user.uid, user.gid) != 0))
            std::fprintf(stderr, "the module's account %s is missing\n", account.c_str());
    }
    BenchPipes::RuntimeDirectory runtime;
    std::string temporary;
    std::string account;
};

Folders& TheFolders()
{
    static Folders folders;
    return folders;
}

Tolvan::ConvertersConfig Config()
{
    Tolvan::ConvertersConfig config;
    // A few pages are code listings whose language the detection cannot name.
    config.SetLangToleranceSize(0xFFFFFFFF);
    config.AddConverterConfig(SOURCE, Tolvan::ConverterConfigPtr(new Tolvan::ConverterConfig()));
    return config;
}

void Counters(benchmark::State& state, const Corpus& corpus)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.htmlBytes));
    state.counters["documents/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * corpus.pages.size()), benchmark::Counter::kIsRate);
}

enum class Where { IN_PROCESS, MODULE, HOST };

void Convert(benchmark::State& state, Where where, bool storedCopy, bool summarize)
{
    const Corpus& corpus = Pages();
    if (corpus.pages.empty()) {
        state.SkipWithError("python3.11-doc is not installed");
        return;
    }
    TheFolders();
    Tolvan::Converter::UseInProcessConversion(where == Where::IN_PROCESS);
    std::unique_ptr<Tolvan::ConverterCallInterface> made;
    if (where == Where::HOST) {
        ::setenv("KYTO_CONVERT_USER", TheFolders().account.c_str(), 1);
        made = std::make_unique<Tolvan::COMConverterCallInterface>(u"", Config(), VorskThread::ThreadPriority::NORMAL);
    } else {
        made = std::make_unique<Tolvan::Converter>(Config(), VorskThread::ThreadPriority::NORMAL);
        Tolvan::Converter::SharedProxyManager()->Account(TheFolders().account);
    }
    Tolvan::ConverterCallInterface& converter = *made;
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
    const Tolvan::ExtensionSettings settings(Tolvan::ExtensionSettings::Retrieve,
                                             Tolvan::ExtensionSettings::NoActionOnError, true,
                                             ZorvoConvertersNS::CONVERTER_TYPE_NONE, false, VorskCOM::ScriptFile());
    std::uint64_t recordBytes = 0;
    std::size_t failed = 0;
    for (auto _ : state) {
        for (const Page& page : corpus.pages) {
            Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document(page.uri, u"", Vorsk::DateTime(1700000000)));
            document->SetSourceKey(SOURCE);
            document->SetExtensionSettings(settings);
            document->GenerateHTML(storedCopy);
            document->Summarize(summarize);
            document->DocumentData().Put(page.compressed.data(), static_cast<std::uint32_t>(page.compressed.size()));
            try {
                converter.Convert(document, entry);
            } catch (const Vorsk::BaseException&) {
                ++failed;
            }
            recordBytes += document->PreProcessedData().Size() + document->DataToStore().Size();
        }
    }
    benchmark::DoNotOptimize(recordBytes);
    if (failed != 0)
        state.SkipWithError("some pages failed to convert");
    Counters(state, corpus);
}
BENCHMARK_CAPTURE(Convert, in_process, Where::IN_PROCESS, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Convert, in_process_without_summary, Where::IN_PROCESS, false, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Convert, in_process_with_stored_copy, Where::IN_PROCESS, true, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Convert, through_module, Where::MODULE, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Convert, through_module_with_stored_copy, Where::MODULE, true, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Convert, through_host, Where::HOST, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef KYTO_BENCH_PEER
// The text of the nodes under `node`, scripts and styles left out.
void AppendText(xmlNode* node, std::string& text)
{
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            const std::string name = reinterpret_cast<const char*>(node->name);
            if (name == "script" || name == "style")
                continue;
            AppendText(node->children, text);
        } else if (node->type == XML_TEXT_NODE && node->content != nullptr) {
            text += reinterpret_cast<const char*>(node->content);
            text += ' ';
        }
    }
}

void Libxml2ThenXapian(benchmark::State& state)
{
    const Corpus& corpus = Pages();
    if (corpus.pages.empty()) {
        state.SkipWithError("python3.11-doc is not installed");
        return;
    }
    Xapian::TermGenerator generator;
    generator.set_stemming_strategy(Xapian::TermGenerator::STEM_NONE);
    std::uint64_t recordBytes = 0;
    for (auto _ : state) {
        for (const Page& page : corpus.pages) {
            const htmlDocPtr tree =
                htmlReadMemory(page.html.data(), static_cast<int>(page.html.size()), nullptr, nullptr,
                               HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
            std::string text;
            if (tree != nullptr)
                AppendText(xmlDocGetRootElement(tree), text);
            xmlFreeDoc(tree);
            Xapian::Document document;
            generator.set_document(document);
            generator.index_text(text);
            recordBytes += document.serialise().size();
        }
    }
    benchmark::DoNotOptimize(recordBytes);
    Counters(state, corpus);
}
BENCHMARK(Libxml2ThenXapian)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

BENCHMARK_MAIN();
