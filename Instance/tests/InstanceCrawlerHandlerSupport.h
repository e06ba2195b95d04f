#pragma once
// What the tests of the crawler control, index maintenance and information
// requests share: an instance on its pipe with the components its start
// builds (an index container with one physical index, and a real crawlers
// engine over recording crawlers, the configured source routed to them), a
// commit participant that can hold a compaction, and the readers of the
// answers.

#include "InstanceSourceTestSupport.h"
#include "InstanceTestSupport.h"
#include "VorskOpenFiles.h"

#include "../../CrawlersEngine/tests/CrawlersEngineFakes.h"

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/ResultDefaultCommand.h>

#include <CommandDispatcher/CommandDispatcher.h>
#include <Converter/Converter.h>
#include <Crawlers/CrawlersFactory.h>
#include <CrawlersEngine/CrawlersEngine.h>
#include <CrawlersEngine/CrawlersEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>
#include <Tolvan/CommitWrapper.h>
#include <Tolvan/Document.h>

#include <Crawlers/CrawlerException.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tolvan::Testing {

// The one configured source: the file source 1 "Source 1" of collection 1
// of physical index 3, whose addresses lie below SHARE_ROOT.
inline const std::u16string SHARE_SOURCE = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1";
inline const std::u16string SHARE_ROOT = u"file:///srv/share/";
inline const SourceKey SHARE_KEY(3, 1, 1);

inline std::string KeyText(const SourceKey& key)
{
    return std::to_string(key.GetPhysicalIndexID()) + "/" + std::to_string(key.GetCollectionID()) + "/" +
           std::to_string(key.GetSourceID());
}

// The record's bytes as a client writes them.
template <class Record>
std::string Encoded(const Record& record)
{
    Vorsk::ByteStreamBuf bytes;
    Vorsk::BinaryStream stream(bytes);
    stream << record;
    return bytes.Bytes();
}

// The next answer, read whole with the result's own reader.
template <class Result>
bool ReadAnswer(RawInstanceClient& client, Result& result)
{
    std::string message;
    if (!client.ReadMessage(message))
        return false;
    Vorsk::ByteStreamBuf bytes(message);
    Vorsk::BinaryStream stream(bytes);
    try {
        stream >> result;
    } catch (const Vorsk::BinaryStreamException&) {
        return false;
    }
    return bytes.TellG() == message.size();
}

// Open descriptors of spill files in the user's private temporary
// directory: those of the requests' data (a document's own buffers spill
// into the instance's cache folder).
inline int OpenRequestSpillFiles()
{
    return static_cast<int>(Vorsk::Testing::OpenSpillFiles("/kyto-tmp-").size());
}

// The process's resident memory now.
inline std::uint64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// An account of this machine that is neither root nor the service.
constexpr std::uint32_t OTHER_ACCOUNT_UID = 61234;

inline void ExpectFailure(const ResultDefaultCommand& result, const std::u16string& text, std::int32_t code)
{
    EXPECT_TRUE(result.GetResultError().Error());
    EXPECT_EQ(result.GetResultError().ErrorMessage(), text);
    EXPECT_EQ(result.GetCode(), code);
}

inline void ExpectNoError(const ResultDefaultCommand& result)
{
    EXPECT_FALSE(result.GetResultError().Error()) << Vorsk::Testing::Utf8(result.GetResultError().ErrorMessage());
}

// Polls `done` generously; true once it holds.
inline bool WaitUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A document as the crawler received it, and the spill files of requests
// open while it did.
struct ReceivedDocument {
    SourceKey Key;
    std::u16string URI;
    std::string ContentType;
    bool Recursive = false;
    bool ForceAdd = false;
    bool Commit = false;
    std::int32_t Modified = 0;
    std::uint32_t OriginalSize = 0;
    std::uint32_t Depth = 0;
    std::string Data;
    int RequestSpillFiles = 0;
};

// What the crawlers were asked, shared by the fixture and its crawlers.
struct CrawlerCalls {
    Journal Calls;
    std::mutex Lock;
    std::vector<ReceivedDocument> Documents;
    // The addresses of SHARE_SOURCE in the index: only these are deleted.
    std::vector<std::u16string> Indexed = {SHARE_ROOT + u"indexed.txt"};

    std::vector<ReceivedDocument> TakeDocuments()
    {
        std::lock_guard<std::mutex> hold(Lock);
        return std::exchange(Documents, {});
    }
};

// A crawler that records each source operation with its arguments, as
// "crawler:Operation key arguments", and answers as the crawler of sources
// rooted at SHARE_ROOT: an address elsewhere is not its source's, and only
// the indexed addresses can be deleted.
class RecordingCrawler : public FakeCrawler {
public:
    RecordingCrawler(const std::string& id, const std::string& config, CrawlerCalls& calls)
        : FakeCrawler(id, config, calls.Calls), m_Calls(calls)
    {
    }

    void RefreshSource(const SourceKey& key, bool force) override
    {
        Note("RefreshSource " + KeyText(key) + (force ? " forced" : ""));
    }
    void StopRefresh(const SourceKey& key) override { Note("StopRefresh " + KeyText(key)); }
    void PauseRefresh(const SourceKey& key) override { Note("PauseRefresh " + KeyText(key)); }
    void ResumeRefresh(const SourceKey& key) override { Note("ResumeRefresh " + KeyText(key)); }
    void EnableLiveIndexing(const SourceKey& key) override { Note("EnableLiveIndexing " + KeyText(key)); }
    void DisableLiveIndexing(const SourceKey& key) override { Note("DisableLiveIndexing " + KeyText(key)); }
    void RefreshURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool force, bool commit) override
    {
        Note("RefreshURI " + KeyText(key) + " " + Platform::NarrowToUtf8(uri) + Flags(recursive, force, commit));
        Belongs(uri);
    }
    bool DeleteURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool commit) override
    {
        Note("DeleteURI " + KeyText(key) + " " + Platform::NarrowToUtf8(uri) + Flags(recursive, false, commit));
        Belongs(uri);
        const std::lock_guard<std::mutex> hold(m_Calls.Lock);
        return std::find(m_Calls.Indexed.begin(), m_Calls.Indexed.end(), uri) != m_Calls.Indexed.end();
    }
    void AddDocument(const Vorsk::SmartPtr<Document>& document, const std::string& contentType, bool recursive,
                     bool forceAdd, bool commit) override
    {
        Note("AddDocument " + KeyText(document->GetSourceKey()) + " " + Platform::NarrowToUtf8(document->URI()));
        Belongs(document->URI());
        ReceivedDocument received;
        received.Key = document->GetSourceKey();
        received.URI = document->URI();
        received.ContentType = contentType;
        received.Recursive = recursive;
        received.ForceAdd = forceAdd;
        received.Commit = commit;
        received.Modified = document->ModifiedDate().UTCTime();
        received.OriginalSize = document->OriginalSize();
        received.Depth = document->Depth();
        Vorsk::BinaryStreamBuf& data = document->DocumentData();
        data.SeekG(0);
        received.Data.resize(data.Size());
        data.Get(received.Data.data(), static_cast<std::uint32_t>(received.Data.size()));
        received.RequestSpillFiles = OpenRequestSpillFiles();
        const std::lock_guard<std::mutex> hold(m_Calls.Lock);
        m_Calls.Documents.push_back(std::move(received));
    }

private:
    static std::string Flags(bool recursive, bool force, bool commit)
    {
        return std::string(recursive ? " recursive" : "") + (force ? " forced" : "") + (commit ? " commit" : "");
    }
    static void Belongs(const std::u16string& uri)
    {
        if (uri.compare(0, SHARE_ROOT.size(), SHARE_ROOT) != 0)
            throw URINotSupportedBySourceException();
    }
    void Note(const std::string& call) { m_Calls.Calls.Add(ID() + ":" + call); }

    CrawlerCalls& m_Calls;
};

// The three crawlers of a running instance, each a recording crawler.
class RecordingFactory : public CrawlersFactoryCallInterface {
public:
    explicit RecordingFactory(CrawlerCalls& calls) : m_Calls(calls) {}

    void GetAllCrawlerID(std::vector<std::string>& ids) const override
    {
        ids.insert(ids.end(), {WEB_CRAWLER, FILE_CRAWLER, MAPI_CRAWLER});
    }
    CrawlerPtr CreateCrawler(const std::string& id, Vorsk::BinaryStreamT<unsigned int>& config,
                             CommandDispatcherCallInterface*, const Vorsk::SmartPtr<Vorsk::LogCallInterface>&,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>&) override
    {
        std::string bytes;
        config.GetBuffer().Copy(bytes, config.GetBuffer().Size());
        return CrawlerPtr(new RecordingCrawler(id, bytes, m_Calls));
    }

private:
    CrawlerCalls& m_Calls;
};

// A commit participant that counts the commits and, while closed, holds a
// compaction at its start: the compaction pauses every participant first,
// and is running (IsShrinking) from then on.
class CompactionGate : public CommitWrapper {
public:
    void Pause() override
    {
        std::unique_lock<std::mutex> hold(m_Lock);
        m_Paused = true;
        m_Changed.notify_all();
        m_Changed.wait(hold, [this] { return m_Open; });
    }
    void Resume() override {}
    void Lock() override {}
    void Unlock() override {}
    void PreCommit(const ProcessedDocumentSet&) override {}
    void Commit() override
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        ++m_Commits;
    }
    void Rollback() override {}

    void Close()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Open = false;
        m_Paused = false;
    }
    void Open()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Open = true;
        m_Changed.notify_all();
    }
    // Whether a compaction waits at the gate, after a generous wait.
    bool WaitForCompaction()
    {
        std::unique_lock<std::mutex> hold(m_Lock);
        return m_Changed.wait_for(hold, std::chrono::seconds(20), [this] { return m_Paused; });
    }
    int Commits()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Commits;
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Open = true;
    bool m_Paused = false;
    int m_Commits = 0;
};

// What InstanceHandlersTest::Start builds beside the instance.
struct Components {
    bool Crawlers = true;
    // The crawlers factory's own crawlers in place of recording ones.
    bool RealCrawlers = false;
    // Indexing started, with one converting thread converting in this
    // process, and the crawlers started.
    bool Indexing = false;
    // How the container is started: as the instance's mode, or read-write
    // whatever the mode.
    enum class ContainerMode { AS_INSTANCE, READ_WRITE } Container = ContainerMode::AS_INSTANCE;
    // The folders of the index files (Global value and slice); the scratch
    // folder's when empty.
    std::string IndexFolder;
    std::string SliceFolder;
    // Source 1 of collection 1; a file source below SHARE_ROOT by default.
    std::string Source = SourceXml().Xml();
};

// An instance started on its pipe with the components of a start, made in
// the start's order: the container over physical index 3 (one local slice,
// collection 1 "Docs" with source 1), and, for a read-write instance, the
// command dispatcher and the crawlers engine (recording crawlers unless
// asked otherwise) as the container's commit participant; then the
// container started and the source handed to the crawlers engine.
class InstanceHandlersTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        Converter::UseInProcessConversion(true);
    }
    void TearDown() override
    {
        StopComponents();
        InstanceTest::TearDown();
        Converter::UseInProcessConversion(false);
    }

    Instance& Start(const std::map<std::u16string, std::string>& values = {}, const Components& components = {})
    {
        StopComponents();
        if (m_StopWordsFile.empty()) {
            m_StopWordsFile = m_Files.File("instance.stp");
            Vorsk::Testing::WriteFile(m_StopWordsFile, "the\n");
        }
        std::map<std::u16string, std::string> global = values;
        if (!components.IndexFolder.empty())
            global[ConfigHelpers::INDEX_FILES_PATH_NAME] = components.IndexFolder;
        const std::string slices = components.SliceFolder.empty() ? m_Files.File("slice") : components.SliceFolder;
        Instance& instance =
            Open(global, SourcePieces::SourceIndexes(components.Source, "nostemming", slices,
                                                    SourcePieces::Value("DocumentLevelSecurity", "false")));
        InstanceTesting::AddCustomConverter(instance, u"", "", u"");
        const bool readOnly = (instance.GetState() & Instance::STATE_READ_WRITE) == 0;

        KeywordIndexEngineContainerConfig settings = InstanceTesting::GetKIECConfig(instance);
        KeywordIndexEngineContainer& container = InstanceTesting::MakeContainer(instance);
        const std::u16string index = ConfigHelpers::SECTION_PHYSICAL_INDEXES + u"/3";
        InstanceTesting::StartPhysicalIndex(instance, InstanceTesting::Section(instance, index), settings);
        InstanceTesting::StartMirror(instance, InstanceTesting::Section(instance, index),
                                     InstanceTesting::Section(instance, index + u"/Mirrors/1"));
        InstanceTesting::StartCollection(instance, InstanceTesting::Section(instance, index),
                                         InstanceTesting::Section(instance, index + u"/Collections/1"));
        container.AddCommitWrapper(Vorsk::SmartPtr<CommitWrapper>(m_Gate.Get()));
        m_Components = true;

        const bool crawlers = components.Crawlers && !readOnly;
        if (crawlers) {
            InstanceTesting::RefreshConvertersConfig(instance);
            InstanceTesting::SetConverterConfig(instance, SHARE_KEY);
            const std::string spool = m_Files.File("spool");
            std::filesystem::create_directories(spool);
            m_Dispatcher = new CommandDispatcher(spool, Vorsk::SmartPtr<KeywordIndexEngineContainer>(&container),
                                                 InstanceTesting::Converters(instance),
                                                 InstanceTesting::CrawlersLog(instance),
                                                 InstanceTesting::SystemLog(instance), 16);
            const Vorsk::RefCount<CommandDispatcherCallInterface> dispatcher(m_Dispatcher);
            InstanceTesting::SetCommandDispatcher(instance, dispatcher);
            const Vorsk::RefCount<CrawlersFactoryCallInterface> factory(
                components.RealCrawlers ? static_cast<CrawlersFactoryCallInterface*>(new CrawlersFactory)
                                        : new RecordingFactory(m_Crawlers));
            const Vorsk::SmartPtr<CrawlersEngine> engine(
                new CrawlersEngine(factory, InstanceTesting::GetCrawlersEngineConfig(instance), dispatcher,
                                   InstanceTesting::CrawlersLog(instance), InstanceTesting::SystemLog(instance)));
            InstanceTesting::SetCrawlersEngine(instance, engine);
            m_Engine = engine.Get();
            container.AddCommitWrapper(Vorsk::SmartPtr<CommitWrapper>(new CommitWrapperT<CrawlersEngine>(m_Engine)));
        }
        container.Start(readOnly && components.Container == Components::ContainerMode::AS_INSTANCE);
        if (crawlers) {
            // The source as the start hands it over.
            InstanceTesting::StartSource(instance, SHARE_KEY);
            if (components.Indexing) {
                m_Dispatcher->AddConverter(1, u"localhost", "", 1, VorskThread::ThreadPriority::NORMAL);
                m_Dispatcher->StartIndexing();
                m_Engine->Start(true);
            }
        }
        m_Crawlers.Calls.Take();
        m_Log->Clear();
        return instance;
    }

    // What the instance's stop does with the components, in its order:
    // the crawlers shut down, indexing stopped, the container stopped and
    // its participants cleared, the crawlers engine shut down.
    void StopComponents()
    {
        m_Gate->Open();
        if (!m_Instance || !m_Components) {
            m_Instance.Reset();
            return;
        }
        m_Components = false;
        if (m_Engine != nullptr)
            m_Engine->ShutdownCrawlers();
        if (m_Dispatcher != nullptr)
            m_Dispatcher->StopIndexing();
        KeywordIndexEngineContainer& container = Container();
        if (container.IsStarted())
            container.Stop(true);
        container.ClearCommitWrappers();
        if (m_Engine != nullptr)
            m_Engine->Shutdown();
        m_Engine = nullptr;
        m_Dispatcher = nullptr;
        // The components are stopped: the instance's own stop has nothing
        // left to do.
        InstanceTesting::SetState(*m_Instance, Instance::STATE_STOPPED);
        m_Instance.Reset();
    }

    KeywordIndexEngineContainer& Container() { return InstanceTesting::Container(*m_Instance); }

    CrawlerCalls m_Crawlers;
    Vorsk::SmartPtr<CompactionGate> m_Gate{new CompactionGate};
    // The instance's command dispatcher and crawlers engine (the instance
    // holds them).
    CommandDispatcher* m_Dispatcher = nullptr;
    CrawlersEngine* m_Engine = nullptr;
    // Whether the instance has the components of Start.
    bool m_Components = false;
};

} // namespace Tolvan::Testing
