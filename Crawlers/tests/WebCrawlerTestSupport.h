#pragma once
// What the web crawler's tests share: an index dispatcher double that also
// holds pending commands and records the source stops, web sources as the
// instance hands them over (their Data writes the web settings), a log that
// keeps its entries, and a crawler built in a scratch folder with a
// source-information database beside it.

#include <Crawlers/WebCrawler.h>
#include <Crawlers/WebDBAlias.h>
#include <Crawlers/WebDBInProcess.h>
#include <Crawlers/WebDBNotIndexed.h>
#include <Crawlers/WebDBToDownloadURIs.h>

#include "WebTestSource.h"
#include "support/MemoryIndexDispatcher.h"

#include <CrawlersEngine/SourceInfoDB.h>
#include <Tolvan/LoggingFields.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan::Testing {

// The in-memory index, with pending commands a test sets and a record of
// the dispatcher's source calls ("stop", "stopped").
class PendingIndexDispatcher : public MemoryIndexDispatcher {
public:
    void SetPending(const SourceKey& key, const std::vector<CommandPtr>& commands)
    {
        const std::lock_guard<std::mutex> lock(m_PendingLock);
        m_Pending[key] = commands;
    }
    void GetPendingCommands(const SourceKey& key, PendingCommands& commands) override
    {
        const std::lock_guard<std::mutex> lock(m_PendingLock);
        for (const CommandPtr& command : m_Pending[key])
            commands.push_back(command);
    }
    void StopSource(const SourceKey& key) override
    {
        MemoryIndexDispatcher::StopSource(key);
        Note("stop");
    }
    void SourceIsStopped(const SourceKey& key) override
    {
        MemoryIndexDispatcher::SourceIsStopped(key);
        Note("stopped");
    }
    std::vector<std::string> SourceCalls() const
    {
        const std::lock_guard<std::mutex> lock(m_PendingLock);
        return m_SourceCalls;
    }

private:
    void Note(const char* call)
    {
        const std::lock_guard<std::mutex> lock(m_PendingLock);
        m_SourceCalls.push_back(call);
    }

    mutable std::mutex m_PendingLock;
    std::map<SourceKey, std::vector<CommandPtr>> m_Pending;
    std::vector<std::string> m_SourceCalls;
};

// A log that keeps its entries.
class CollectingLog : public Vorsk::LogCallInterface {
public:
    using EntryPtr = Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>;

    void EntryAdded(EntryPtr) override {}
    void EntryClosed(EntryPtr entry) override
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Closed.push_back(entry);
    }
    void EntryCancelled(EntryPtr entry) override
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Cancelled.push_back(entry);
    }
    void EntryChanged(EntryPtr, EntryChanges) override {}

    std::vector<EntryPtr> Closed() const
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        return m_Closed;
    }
    std::vector<EntryPtr> Cancelled() const
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        return m_Cancelled;
    }
    // The closed entries whose comment holds `text`.
    std::vector<EntryPtr> WithComment(const std::u16string& text) const
    {
        std::vector<EntryPtr> found;
        for (const EntryPtr& entry : Closed()) {
            if (entry->GetComment().find(text) != std::u16string::npos)
                found.push_back(entry);
        }
        return found;
    }
    void Clear()
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Closed.clear();
        m_Cancelled.clear();
    }

private:
    mutable std::mutex m_Lock;
    std::vector<EntryPtr> m_Closed;
    std::vector<EntryPtr> m_Cancelled;
};

// A web source as the instance hands it over: Data writes its web settings.
class HandedWebSource : public InformationSource {
public:
    HandedWebSource(const SourceKey& key, const URIList& startingURIs, const WebSourceSettings& settings,
                    bool caseSensitive, std::uint32_t crawlingDepth, bool verbose)
        : InformationSource(key.GetSourceID(), u"Site", startingURIs, key.GetCollectionID(), key.GetPhysicalIndexID(),
                            u"Collection", "WebCrawler", true, false, true, caseSensitive, false, true, true,
                            static_cast<VorskLanguage::Language::StemmingType>(1), PRIORITY_NORMAL, crawlingDepth,
                            true, verbose),
          m_Settings(settings)
    {
    }
    void Data(Vorsk::BinaryStream& stream) const override { stream << m_Settings; }

private:
    WebSourceSettings m_Settings;
};

// How a test source is made.
struct SourceSpec {
    SourceSpec()
    {
        settings.MaxPathDepth = 10;
        settings.MaxPathRepetition = 3;
    }

    SourceKey key = SourceKey(1, 1, 1);
    std::vector<std::u16string> startingURIs = {u"http://127.0.0.1:1/start"};
    // Paths up to 10 segments deep, a segment at most 3 times.
    WebSourceSettings settings;
    // Wildcard patterns allowed and denied (key form).
    std::vector<std::u16string> allowed = {u"http://127.0.0.*"};
    std::vector<std::u16string> denied;
    bool caseSensitive = false;
    std::uint32_t crawlingDepth = 0;
    bool verbose = false;
    // Extensions the source does not crawl, and those indexed as references.
    std::vector<std::u16string> ignored;
    std::vector<std::u16string> references = {u".zip"};
    // Gives every document the "syslinks" field.
    bool linksField = false;
};

inline InformationSourcePtr MakeHandedSource(const SourceSpec& spec, SourceInfoDB* db)
{
    Vorsk::SmartPtr<HandedWebSource> source(new HandedWebSource(spec.key, spec.startingURIs, spec.settings,
                                                                spec.caseSensitive, spec.crawlingDepth,
                                                                spec.verbose));
    Vorsk::SmartPtr<ExtensionMapping> mapping(new ExtensionMapping());
    const ExtensionSettingsPtr retrieve = TestExtensionRule(ExtensionSettings::Retrieve);
    mapping->DefaultExtensionSettings(retrieve);
    mapping->EmptyExtensionSettings(retrieve);
    for (const std::u16string& extension : spec.references)
        mapping->AddExtension(extension, TestExtensionRule(ExtensionSettings::Reference));
    for (const std::u16string& extension : spec.ignored)
        mapping->AddExtension(extension, TestExtensionRule(ExtensionSettings::Ignore));
    source->SetExtensionMapping(mapping);
    for (const std::u16string& pattern : spec.allowed)
        source->AddAddressPattern(pattern, WILDCARD_PATTERN, true);
    for (const std::u16string& pattern : spec.denied)
        source->AddAddressPattern(pattern, WILDCARD_PATTERN, false);
    if (spec.linksField)
        source->AddCustomField(CustomField::GetCustomFieldName(CustomField::SYSLINKS), "syslinks", 0,
                               std::string());
    if (db != nullptr) {
        db->LockDB();
        source->SetSourceInfo(db->CreateSourceInfo(spec.key));
        db->UnlockDB();
    }
    return InformationSourcePtr(source.Get());
}

inline WebDownloaderConfig TestDownloaderConfig(std::uint32_t threads = 1, std::uint32_t connections = 2,
                                                const std::string& tempDirectory = "")
{
    return WebDownloaderConfig(u"downloader", u"KytoTest", u"", 0, u"", u"", {}, 1, threads, connections,
                               tempDirectory, VorskThread::ThreadPriority::NORMAL);
}

inline WebCrawlerConfig TestCrawlerConfig(const std::string& dbPath, const WebDownloaderConfig& downloader,
                                          std::uint32_t retries = 2,
                                          WebCrawlerConfig::SiteCrawlingPriority priority =
                                              WebCrawlerConfig::REFRESH_FIRST)
{
    return WebCrawlerConfig(u"crawler", priority, retries, 4096, dbPath, downloader,
                            VorskThread::ThreadPriority::NORMAL);
}

// The settings record as a stream positioned at its start.
class ConfigStream {
public:
    explicit ConfigStream(const WebCrawlerConfig& config)
    {
        Vorsk::BinaryStream out(m_Buffer);
        out << config;
        m_Buffer.SeekG(0);
    }
    Vorsk::BinaryStream& Get() { return m_Stream; }

private:
    VorskFile::MemoryBuffer m_Buffer;
    Vorsk::BinaryStream m_Stream{m_Buffer};
};

inline Vorsk::SmartPtr<WebCrawler> MakeWebCrawler(CommandDispatcherCallInterface* dispatcher,
                                                  const WebCrawlerConfig& config,
                                                  const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                                                  const WebCrawlerLimits& limits = WebCrawlerLimits())
{
    ConfigStream stream(config);
    return Vorsk::SmartPtr<WebCrawler>(new WebCrawler(dispatcher, stream.Get(), log, {}, limits));
}

// Polls `done` every 10 ms for at most `seconds`; true when it held.
inline bool WaitUntil(const std::function<bool()>& done, int seconds = 30)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The two-phase commit, as the crawlers engine runs it.
inline void CommitCrawler(WebCrawler& crawler, SourceInfoDB* db, const ProcessedDocumentSet& processed = {})
{
    crawler.Lock();
    crawler.PreCommit(processed);
    if (db != nullptr) {
        db->LockDB();
        db->PreCommit();
        db->Commit();
        db->UnlockDB();
    }
    crawler.Commit();
    crawler.Unlock();
}

// A scratch folder with a source-information database in it, and a log
// that keeps its entries: what every crawler test starts from. The
// deriving fixture's crawler goes before them.
class CrawlerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_Scratch.File("info"));
        m_DB = std::make_unique<SourceInfoDB>(m_Scratch.File("info") + "/");
        m_Log = Vorsk::SmartPtr<CollectingLog>(new CollectingLog());
    }
    Vorsk::SmartPtr<Vorsk::LogCallInterface> Log() const
    {
        return Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get());
    }
    // The crawler's settings: its tables in the scratch folder.
    WebCrawlerConfig Config(std::uint32_t threads, std::uint32_t connections, std::uint32_t retries = 2,
                            WebCrawlerConfig::SiteCrawlingPriority priority = WebCrawlerConfig::REFRESH_FIRST) const
    {
        return TestCrawlerConfig(m_Scratch.File("db"), TestDownloaderConfig(threads, connections, m_Scratch.Path()),
                                 retries, priority);
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    std::unique_ptr<SourceInfoDB> m_DB;
    Vorsk::SmartPtr<CollectingLog> m_Log;
};

// The (source key, URI) records of each table, for comparing states.
struct TableRecords {
    std::vector<std::string> alias;
    std::vector<std::string> inProcess;
    std::vector<std::string> notIndexed;
    std::vector<std::string> toDownload;
    friend bool operator==(const TableRecords&, const TableRecords&) = default;
};

template <class Table>
std::vector<std::string> KeysOf(Table& table, const SourceKey& key)
{
    std::vector<std::string> keys;
    for (auto at = table.Begin(key); at != table.End(key); ++at)
        keys.push_back(at->first.URI);
    return keys;
}

inline TableRecords ReadTables(WebCrawler& crawler, const SourceKey& key)
{
    TableRecords records;
    crawler.VisitTables([&](WebDBAlias& alias, WebDBInProcess& inProcess, WebDBNotIndexed& notIndexed,
                            WebDBToDownloadURIs& toDownload) {
        records.alias = KeysOf(alias, key);
        records.inProcess = KeysOf(inProcess, key);
        records.notIndexed = KeysOf(notIndexed, key);
        records.toDownload = KeysOf(toDownload, key);
    });
    return records;
}

} // namespace Tolvan::Testing
