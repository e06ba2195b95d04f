#pragma once
// The file crawler's tests: a log that keeps its entries, file sources over
// a scratch tree, and the file URIs and paths of that tree.

#include "../RefreshTestSupport.h"
#include "../support/MemoryIndexDispatcher.h"

#include <Crawlers/FileCrawler.h>
#include <Crawlers/FileInformationSource.h>

#include <Platform/Utf8.h>
#include <Tolvan/Document.h>
#include <Tolvan/ExtensionMapping.h>
#include <Tolvan/ExtensionSettings.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskPath.h>
#include <VorskNetworkHelper/VorskURI.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan::FileTesting {

// Keeps every entry added to it and every entry closed, with the comment
// each had when it closed.
class RecordingLog : public Vorsk::LogCallInterface {
public:
    struct Closed {
        std::u16string Comment;
        Vorsk::LogEntryCallInterface::EntrySeverities Severity;
        Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> Entry;
    };

    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Closed.push_back({entry->GetComment(), entry->GetSeverity(), entry});
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_Cancelled;
    }
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

    std::vector<Closed> ClosedEntries() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Closed;
    }
    std::vector<std::u16string> Comments() const
    {
        std::vector<std::u16string> comments;
        for (const Closed& closed : ClosedEntries())
            comments.push_back(closed.Comment);
        return comments;
    }
    // Whether a closed entry's comment holds `part`.
    bool Saw(const std::u16string& part) const
    {
        for (const Closed& closed : ClosedEntries()) {
            if (closed.Comment.find(part) != std::u16string::npos)
                return true;
        }
        return false;
    }
    std::uint32_t Cancelled() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Cancelled;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Closed.clear();
        m_Cancelled = 0;
    }

private:
    mutable std::mutex m_Lock;
    std::vector<Closed> m_Closed;
    std::uint32_t m_Cancelled = 0;
};

// A path's wide form, its bytes kept (also for texts of UTF-8).
inline std::u16string Wide(const std::string& text)
{
    return Platform::WidenFileName(text);
}

inline std::string Narrow(const std::u16string& text)
{
    return Platform::NarrowToUtf8(text);
}

// The file URI of a path, as the crawler builds it.
inline std::u16string URIOf(const std::string& path)
{
    return VorskNetwork::URI(VorskFile::PathT<char16_t>(Wide(path)), true, true).GetUnescapedURI();
}

inline ExtensionSettingsPtr Settings(ExtensionSettings::ActionEnum action,
                                     ExtensionSettings::ActionOnErrorEnum onError = ExtensionSettings::IgnoreOnError)
{
    return ExtensionSettingsPtr(new ExtensionSettings(action, onError, true, ZorvoConvertersNS::CONVERTER_TYPE_NONE,
                                                      false, VorskCOM::ScriptFile()));
}

// ".txt" and files without extension retrieved, ".ref" referenced, ".tmp"
// ignored, anything else retrieved.
inline ExtensionMappingPtr FileTypes()
{
    const ExtensionMappingPtr mapping(new ExtensionMapping());
    mapping->AddExtension(u".txt", Settings(ExtensionSettings::Retrieve));
    mapping->AddExtension(u".ref", Settings(ExtensionSettings::Reference));
    mapping->AddExtension(u".tmp", Settings(ExtensionSettings::Ignore));
    mapping->EmptyExtensionSettings(Settings(ExtensionSettings::Retrieve, ExtensionSettings::ReferenceOnError));
    mapping->DefaultExtensionSettings(Settings(ExtensionSettings::Retrieve));
    return mapping;
}

// What a test source is made of.
struct SourceOptions {
    std::vector<std::u16string> StartingURIs;
    SourceKey Key{1, 2, 3};
    bool CaseSensitive = true;
    bool IndexSecurity = false;
    bool Recursive = true;
    bool Verbose = false;
    std::uint32_t CrawlingDepth = 0;
    FileInformationSource::Flags Flags;
    std::u16string Name = u"Share";
    // An allowed pattern "*": the address filter lets everything in.
    bool AllowAll = true;
};

inline FileInformationSourcePtr MakeSource(const SourceOptions& options)
{
    const FileInformationSourcePtr source(new FileInformationSource(
        options.Key.GetSourceID(), options.Name, options.StartingURIs, options.Key.GetCollectionID(),
        options.Key.GetPhysicalIndexID(), u"Collection", false, false, false, options.CaseSensitive, false, false,
        options.IndexSecurity, options.Recursive, Document::DEFAULT_STEMMING, PRIORITY_NORMAL, options.CrawlingDepth,
        options.Flags.UseIndexContentFlag, options.Flags.IndexHiddenFiles, options.Flags.PreserveLastAccessDate,
        options.Verbose));
    source->SetExtensionMapping(FileTypes());
    if (options.AllowAll)
        source->AddAddressPattern(u"*", WILDCARD_PATTERN, true);
    return source;
}

// The settings stream of a crawler with `threads` refresh workers.
inline std::string ConfigBytes(std::uint32_t threads)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << FileCrawlerConfig(VorskThread::ThreadPriority::NORMAL, threads);
    return buffer.Bytes();
}

// The content a document carries, decompressed.
inline std::string ContentOf(Document& document)
{
    VorskCompression::ZLib zlib(1, 8, 15);
    document.DocumentData().SeekG(0);
    VorskCompression::ICompressedBufferT<unsigned int> reader(&document.DocumentData(), &zlib, 65536);
    std::string content;
    char piece[4096];
    for (std::uint32_t read; (read = reader.Get(piece, sizeof piece)) != 0;)
        content.append(piece, read);
    return content;
}

// Polls `done` every 10 ms for up to `seconds`.
inline bool WaitFor(const std::function<bool()>& done, int seconds = 30)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A crawler over the in-memory index with a scratch tree.
class CrawlerFixture : public ::testing::Test {
protected:
    explicit CrawlerFixture(std::uint32_t threads = 2)
    {
        const std::string bytes = ConfigBytes(threads);
        Vorsk::ByteStreamBuf buffer(bytes);
        Vorsk::BinaryStream stream(buffer);
        crawler = FileCrawlerPtr(new FileCrawler(&index, stream, log, log, 500));
    }
    ~CrawlerFixture() override
    {
        if (!crawler.IsNull())
            crawler->Shutdown();
    }

    // A file of the tree (folders made as needed); its path.
    std::string Write(const std::string& name, const std::string& content)
    {
        const std::string path = tree.File(name);
        for (std::size_t at = path.find('/', tree.Path().size() + 1); at != std::string::npos;
             at = path.find('/', at + 1))
            ::mkdir(path.substr(0, at).c_str(), 0755);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::u16string Root() const { return URIOf(tree.Path()); }
    // ProcessFile of one file of the tree.
    bool Process(const std::string& path, const FileInformationSource& source, bool force = false,
                 bool observer = false)
    {
        const VorskFile::PathT<char16_t> file(Wide(path));
        return crawler->ProcessFile(file, VorskNetwork::URI(file, true, true), source, force, observer, noStop,
                                    nullptr);
    }
    SourceOptions Options() const
    {
        SourceOptions options;
        options.StartingURIs = {Root()};
        return options;
    }

    Vorsk::Testing::ScratchDirectory tree;
    Testing::MemoryIndexDispatcher index;
    Vorsk::SmartPtr<RecordingLog> log{new RecordingLog()};
    FileCrawlerPtr crawler;
    std::atomic<bool> noStop{false};
};

// The same with a real source-information database: sources added through
// AddSource have their status records, so refreshes can be recorded.
class RecordedCrawlerFixture : public CrawlerFixture {
protected:
    explicit RecordedCrawlerFixture(std::uint32_t threads = 2) : CrawlerFixture(threads) {}
    // The crawler's threads use the store's records: they end before it goes.
    ~RecordedCrawlerFixture() override
    {
        if (!crawler.IsNull())
            crawler->Shutdown();
    }

    FileInformationSourcePtr AddSource(const SourceOptions& options)
    {
        const FileInformationSourcePtr source = MakeSource(options);
        store.DB().LockDB();
        source->SetSourceInfo(store.DB().CreateSourceInfo(options.Key));
        store.DB().UnlockDB();
        crawler->AddSource(source);
        return crawler->FindSource(options.Key);
    }
    // The URIs of the regular files below `root`, as the index should hold them.
    static std::vector<std::u16string> Disk(const std::string& root)
    {
        std::vector<std::u16string> uris;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.is_regular_file() && !entry.is_symlink())
                uris.push_back(URIOf(entry.path().string()));
        }
        std::sort(uris.begin(), uris.end());
        return uris;
    }

    Testing::RecordStore store;
};

} // namespace Tolvan::FileTesting
