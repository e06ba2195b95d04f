// The conversion step alone over folders of pages and text files, on one
// thread: each file becomes the crawled document the indexing benchmark
// hands over (tools/FileDocuments, the default source settings) and goes
// through one Tolvan::Converter, in this process (the default: one process
// for a profiler such as callgrind) or through the conversion module
// (--module). It prints documents and megabytes per second.
//
// With --leave each conversion leaves its converted-document record, which
// a second thread writes while the next document converts, as a local
// converting channel of the dispatcher does (the time is then the whole
// loop's).
//
// With --all every file whose extension the definitions bind to a converter
// is taken too (PDF, Word, Excel, RTF...), converted by that converter; by
// default only the HTML pages and text files.
//
// With --forms FILE it also writes, for every document in walk order, its
// address and its whole converted-document form (state, flags, title,
// clickable address, date, attachments, the converted-document record,
// the stored copy and the fields) to FILE: two builds that write the same
// bytes convert the corpus alike, summaries included (cmp the two files).
//
//   build/bin/ConversionFormsBench FOLDER... [--module] [--leave] [--summaries off] [--all]
//       [--every K] [--limit N] [--forms FILE] [--times FILE]
// (--every K: every K-th file of the walk only, a sample of the whole for a
// profiler; --limit N: the first N files taken; --times FILE: a line per
// document, its seconds converting, its bytes and its path)
// (make a folder with IndexingThroughputBench --run 99 --keep: it keeps the
// corpus it made)

#include <FileDocuments/ConversionSetup.h>
#include <FileDocuments/FileDocuments.h>
#include <FileDocuments/FileTypes.h>

#include <KeywordIndexCorpus/FolderWalk.h>

#include <Platform/Utf8.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const Tolvan::SourceKey KEY{1, 1, 1};

// The form of a converted document, behind its address and its length.
void WriteForm(std::ofstream& out, const fs::path& path, const Tolvan::Document& document, const char* failure)
{
    VorskFile::MemoryBuffer buffer(0x10000);
    {
        Vorsk::BinaryStream stream(buffer);
        if (failure == nullptr)
            document.StreamInConvertedDocument(stream);
        else
            stream << std::string(failure);
    }
    std::vector<char> bytes(buffer.Size());
    buffer.SeekG(0);
    if (!bytes.empty())
        buffer.Get(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const std::string name = path.string();
    out << name << '\n' << bytes.size() << '\n';
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<fs::path> roots;
    bool module = false;
    bool leave = false;
    bool summarize = true;
    bool all = false;
    std::size_t limit = 0;
    std::size_t every = 1;
    std::string forms;
    std::string times;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--module")
            module = true;
        else if (argument == "--leave")
            leave = true;
        else if (argument == "--all")
            all = true;
        else if (argument == "--summaries" && i + 1 < argc)
            summarize = std::strcmp(argv[++i], "off") != 0;
        else if (argument == "--limit" && i + 1 < argc)
            limit = std::strtoul(argv[++i], nullptr, 10);
        else if (argument == "--every" && i + 1 < argc)
            every = std::max<std::size_t>(1, std::strtoul(argv[++i], nullptr, 10));
        else if (argument == "--forms" && i + 1 < argc)
            forms = argv[++i];
        else if (argument == "--times" && i + 1 < argc)
            times = argv[++i];
        else
            roots.emplace_back(argument);
    }
    if (roots.empty()) {
        std::fprintf(stderr, "usage: ConversionFormsBench FOLDER... [--module] [--leave] [--summaries off] [--all] [--every K] "
                             "[--limit N] [--forms FILE] [--times FILE]\n");
        return 2;
    }
    try {
        Tolvan::Converter::UseInProcessConversion(!module);
        FileDocuments::ConversionSetup setup;
        const KeywordIndexCorpus::FolderWalk walk =
            KeywordIndexCorpus::WalkFolders(roots, KeywordIndexCorpus::CorpusKinds{true, true, all}, fs::path());
        // The converter of each file: by its kind, or for the other files by
        // the extension (files of no converter are left out).
        std::vector<KeywordIndexCorpus::WalkedFile> taken;
        std::vector<ZorvoConvertersNS::CONVERTER_TYPE_ENUM> converters;
        for (const KeywordIndexCorpus::WalkedFile& file : walk.Files) {
            ZorvoConvertersNS::CONVERTER_TYPE_ENUM type = FileDocuments::ConverterOfKind(file.Kind);
            if (file.Kind == KeywordIndexCorpus::PageKind::OTHER) {
                type = FileDocuments::ConverterOfExtension(file.Path.filename().string());
                if (type == ZorvoConvertersNS::CONVERTER_TYPE_NONE)
                    continue;
            }
            taken.push_back(file);
            converters.push_back(type);
        }
        std::vector<KeywordIndexCorpus::WalkedFile> files;
        std::vector<ZorvoConvertersNS::CONVERTER_TYPE_ENUM> types;
        for (std::size_t i = 0; i < taken.size(); i += every) {
            files.push_back(taken[i]);
            types.push_back(converters[i]);
        }
        if (limit != 0 && files.size() > limit)
            files.resize(limit);
        types.resize(files.size());
        Tolvan::Converter converter(FileDocuments::ConversionSetup::Config(KEY), VorskThread::ThreadPriority::NORMAL);
        setup.ConvertersMade();
        FileDocuments::SourceSettings source{KEY};
        source.Summarize = summarize;
        std::ofstream out;
        if (!forms.empty()) {
            out.open(forms, std::ios::binary | std::ios::trunc);
            if (!out)
                throw std::runtime_error("cannot write " + forms);
        }

        std::ofstream timing;
        if (!times.empty())
            timing.open(times, std::ios::trunc);
        std::uint64_t bytes = 0;
        std::size_t failed = 0;
        double seconds = 0;
        // A converted document, its record still to write when left.
        struct Converted {
            fs::path path;
            Vorsk::SmartPtr<Tolvan::Document> document;
            std::unique_ptr<Tolvan::PendingRecord> record;
            const char* failure = nullptr;
        };
        const auto finish = [&](Converted& converted) {
            if (converted.record) {
                try {
                    converted.record->Write();
                } catch (const std::exception&) {
                    converted.failure = "failed";
                }
                converted.record.reset();
            }
            if (converted.failure != nullptr)
                ++failed;
            if (out.is_open())
                WriteForm(out, converted.path, *converted.document, converted.failure);
        };
        std::thread writing;
        const auto loop = Clock::now();
        for (std::size_t f = 0; f < files.size(); ++f) {
            const KeywordIndexCorpus::WalkedFile& file = files[f];
            Converted converted;
            converted.path = file.Path;
            converted.document = FileDocuments::ReadFileDocument(file.Path, types[f], "", source);
            const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
            const auto start = Clock::now();
            try {
                if (leave)
                    converted.record = converter.ConvertLeavingRecord(converted.document, entry);
                else
                    converter.Convert(converted.document, entry);
            } catch (const std::exception&) {
                converted.failure = "failed";
            }
            bytes += file.Size;
            if (leave) {
                if (writing.joinable())
                    writing.join();
                writing = std::thread([&finish, left = std::make_shared<Converted>(std::move(converted))] {
                    finish(*left);
                });
                continue;
            }
            const double took = std::chrono::duration<double>(Clock::now() - start).count();
            seconds += took;
            if (timing.is_open())
                timing << took << ' ' << file.Size << ' ' << file.Path.string() << '\n';
            finish(converted);
        }
        if (writing.joinable())
            writing.join();
        if (leave)
            seconds = std::chrono::duration<double>(Clock::now() - loop).count();
        std::printf("ConversionFormsBench: %zu documents (%zu failed), %.1f MB, %s%s, summaries %s: %.2f s converting, "
                    "%.1f documents/s, %.2f MB/s\n",
                    files.size(), failed, bytes / 1e6, module ? "through the module" : "in process", leave ? ", records left to a second thread" : "",
                    summarize ? "on" : "off", seconds, files.size() / seconds, bytes / 1e6 / seconds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ConversionFormsBench: %s\n", error.what());
        return 1;
    }
    return 0;
}
