#include <Crawlers/MAPICrawler.h>

#include <Crawlers/CrawlerException.h>
#include <Crawlers/MAPIRefreshCommand.h>
#include <Crawlers/MAPIURIDepth.h>
#include <Crawlers/RefreshManagerException.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <CrawlersEngine/CrawlersFactoryCallInterface.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskWindows/VorskService.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Tolvan {

namespace {

// A "CRAWLERS" message raised by the crawler, with its parameters.
#define MAPI_CRAWLER_MESSAGE(messageId, ...)                                                                           \
    ::Vorsk::MakeMessage(CrawlersMessages::MODULE, (messageId), "Crawlers/src/MAPICrawler",                           \
                         __LINE__ __VA_OPT__(, ) __VA_ARGS__)

} // namespace

MAPICrawler::MAPICrawler(CommandDispatcherCallInterface* dispatcher, Vorsk::BinaryStreamT<unsigned int>& config,
                         const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                         const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog, std::uint32_t documentsToLoad)
    : m_Configuration(ReadConfiguration(config)), m_Dispatcher(dispatcher), m_Log(log), m_SecondLog(secondLog),
      m_RefreshManager(m_Configuration.threadPriority, m_Configuration.threadCount),
      m_NotInteractive(VorskWindows::Service::GetProcessType() != VorskWindows::Service::RUNS_INTERACTIVE),
      m_DocumentsToLoad(documentsToLoad)
{
    PrepareDirectory(m_Configuration.databaseDirectory);
    m_Cache = std::make_unique<MAPIURICache>(m_Configuration.databaseDirectory);
}

MAPICrawler::~MAPICrawler()
{
    Shutdown();
}

void MAPICrawler::UpdateDiskSpaceUsed()
{
    const std::uint64_t versionFile = MAPIURICache::VersionFileSize(GetConfiguration().databaseDirectory);
    const std::uint64_t cacheFile = m_Cache->FileSize();
    VorskThread::CriticalSectionLock lock(m_DiskSpaceLock);
    m_DiskSpaceUsed = versionFile + cacheFile;
}

void MAPICrawler::PrepareDirectory(const std::string& directory)
{
    std::error_code error;
    const auto status = std::filesystem::status(directory, error);
    bool usable = std::filesystem::is_directory(status);
    if (!usable && !std::filesystem::exists(status) && !directory.empty())
        usable = std::filesystem::create_directories(directory, error) || std::filesystem::is_directory(directory);
    if (!usable)
        throw VorskFile::FileNotCreatedException(MAPI_CRAWLER_MESSAGE(CrawlersMessages::INVALID_PATH, directory));
}

CrawlerPtr MAPICrawler::Create(Vorsk::BinaryStreamT<unsigned int>& config, CommandDispatcherCallInterface* dispatcher,
                               const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                               const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog)
{
    return CrawlerPtr(new MAPICrawler(dispatcher, config, log, secondLog, FACTORY_DOCUMENTS_TO_LOAD));
}

std::string MAPICrawler::CrawlerID()
{
    return CrawlersFactoryCallInterface::MAPI_CRAWLER;
}

MAPICrawler::Configuration MAPICrawler::ReadConfiguration(Vorsk::BinaryStreamT<unsigned int>& config)
{
    Configuration read;
    std::uint32_t priority = 0;
    config >> read.profile >> read.databaseDirectory >> priority >> read.threadCount;
    read.threadPriority = static_cast<VorskThread::ThreadPriority::Priority>(static_cast<std::int32_t>(priority));
    return read;
}

MAPICrawler::Configuration MAPICrawler::GetConfiguration()
{
    VorskThread::ReadLockScope lock(m_ConfigurationLock);
    return m_Configuration;
}

std::uint64_t MAPICrawler::GetDiskSpaceUsed()
{
    VorskThread::CriticalSectionLock lock(m_DiskSpaceLock);
    return m_DiskSpaceUsed;
}

void MAPICrawler::ConfigChanged(Vorsk::BinaryStreamT<unsigned int>& config)
{
    if (m_State == State::ShutDown)
        return;
    {
        VorskThread::WriteLockScope lock(m_ConfigurationLock);
        // A stream cut short leaves the settings as they were.
        m_Configuration = ReadConfiguration(config);
        PrepareDirectory(m_Configuration.databaseDirectory);
    }
    const Configuration configuration = GetConfiguration();
    m_RefreshManager.ConfigChanged(configuration.threadPriority, configuration.threadCount);
}

std::vector<SourceKey> MAPICrawler::SourceKeys()
{
    VorskThread::ReadLockScope lock(m_SourceLock);
    std::vector<SourceKey> keys;
    keys.reserve(m_Sources.size());
    for (const auto& [key, source] : m_Sources)
        keys.push_back(key);
    return keys;
}

template <class Action>
void MAPICrawler::WithSourcesStopped(Action action)
{
    // The source lock is not held while the refresh manager runs: a command
    // that reads a source must be able to finish.
    const std::vector<SourceKey> keys = SourceKeys();
    for (const SourceKey& key : keys)
        m_Dispatcher->StopSource(key);
    action();
    for (const SourceKey& key : keys)
        m_Dispatcher->SourceIsStopped(key);
}

template <class Action>
void MAPICrawler::WithSourceStopped(const SourceKey& key, Action action)
{
    CheckSource(key);
    m_Dispatcher->StopSource(key);
    action();
    m_Dispatcher->SourceIsStopped(key);
}

void MAPICrawler::Start(bool paused)
{
    State expected = State::Created;
    if (!m_State.compare_exchange_strong(expected, paused ? State::Paused : State::Running))
        return;
    const auto startManager = [this, paused] {
        m_RefreshManager.Start(paused);
        VorskThread::CriticalSectionLock cache(m_CacheLock);
        UpdateDiskSpaceUsed();
    };
    // What the stopped process left, per source in key order, before any
    // command runs: the documents the dispatcher still held, then the
    // refreshes that did not finish. The sources are taken as they are now;
    // the source lock is not held while the dispatcher or the manager work.
    std::vector<MAPIInformationSourcePtr> sources;
    {
        VorskThread::ReadLockScope lock(m_SourceLock);
        for (const auto& [key, source] : m_Sources)
            sources.push_back(source);
    }
    try {
        bool handedBack = false;
        for (const MAPIInformationSourcePtr& source : sources) {
            handedBack = ExecutePendingDocumentCommands(*source) || handedBack;
            RestartRefreshCommand(*source);
        }
        // What the stopped process left is committed once it is all handed
        // over again, whether or not a refresh goes on to ask for it.
        if (handedBack)
            m_Dispatcher->CommitCurrentTransaction();
    } catch (...) {
        // The crawler is started all the same; the error reaches the caller.
        startManager();
        throw;
    }
    startManager();
}

void MAPICrawler::Pause()
{
    State expected = State::Running;
    if (!m_State.compare_exchange_strong(expected, State::Paused))
        return;
    WithSourcesStopped([this] { m_RefreshManager.Pause(); });
}

void MAPICrawler::Resume()
{
    State expected = State::Paused;
    if (!m_State.compare_exchange_strong(expected, State::Running))
        return;
    m_RefreshManager.Resume();
}

void MAPICrawler::Shutdown()
{
    if (m_State.exchange(State::ShutDown) == State::ShutDown)
        return;
    WithSourcesStopped([this] { m_RefreshManager.ShutDown(); });
    VorskThread::WriteLockScope lock(m_SourceLock);
    m_Sources.clear();
}

bool MAPICrawler::IsStarted() const
{
    const State state = m_State;
    return state == State::Running || state == State::Paused;
}

// ---- The index's two-phase commit ----

void MAPICrawler::Lock()
{
    m_CacheLock.Enter();
}

void MAPICrawler::Unlock()
{
    m_CacheLock.Leave();
}

void MAPICrawler::PreCommit(const ProcessedDocumentSet& /*documents*/)
{
    VorskThread::CriticalSectionLock cache(m_CacheLock);
    m_Cache->PreCommit();
}

void MAPICrawler::Commit()
{
    VorskThread::CriticalSectionLock cache(m_CacheLock);
    m_Cache->Commit();
    UpdateDiskSpaceUsed();
}

void MAPICrawler::Rollback()
{
    VorskThread::CriticalSectionLock cache(m_CacheLock);
    m_Cache->Rollback();
}

// ---- Sources ----

void MAPICrawler::AddDocument(const Vorsk::SmartPtr<Document>& /*document*/, const std::string& /*contentType*/,
                              bool /*recursive*/, bool /*forceAdd*/, bool /*commit*/)
{
}

void MAPICrawler::EnableLiveIndexing(const SourceKey& /*key*/) {}

void MAPICrawler::DisableLiveIndexing(const SourceKey& /*key*/) {}

MAPIInformationSourcePtr MAPICrawler::FindSource(const SourceKey& key) const
{
    const auto found = m_Sources.find(key);
    if (found == m_Sources.end())
        throw InvalidInformationSourceException();
    return found->second;
}

MAPIInformationSourcePtr MAPICrawler::GetSource(const SourceKey& key)
{
    VorskThread::ReadLockScope lock(m_SourceLock);
    const auto found = m_Sources.find(key);
    return found != m_Sources.end() ? found->second : MAPIInformationSourcePtr();
}

void MAPICrawler::CheckSource(const SourceKey& key)
{
    VorskThread::ReadLockScope lock(m_SourceLock);
    FindSource(key);
}

void MAPICrawler::AddSource(const InformationSourcePtr& source)
{
    if (m_State == State::ShutDown)
        return;
    const MAPIInformationSourcePtr copy(new MAPIInformationSource(*source));
    {
        VorskThread::WriteLockScope lock(m_SourceLock);
        // Checked again under the lock: a Shutdown that emptied the table wins.
        if (m_State == State::ShutDown)
            return;
        if (!m_Sources.emplace(copy->GetSourceKey(), copy).second)
            throw InformationSourceAlreadyExistsException();
    }
    // Taken up after Start (a source the configuration's replay adds at
    // start): its unfinished refreshes, such as one the source-information
    // database gave back after a crash, are rebuilt as Start rebuilds them.
    if (IsStarted())
        RestartRefreshCommand(*copy);
}

void MAPICrawler::ModifySource(const InformationSourcePtr& source)
{
    if (m_State == State::ShutDown)
        return;
    const MAPIInformationSourcePtr copy(new MAPIInformationSource(*source));
    const SourceKey key = copy->GetSourceKey();
    {
        VorskThread::WriteLockScope lock(m_SourceLock);
        if (m_State == State::ShutDown)
            return;
        const MAPIInformationSourcePtr present = FindSource(key);
        const auto& kept = copy->StartingURIs();
        for (const std::u16string& uri : present->StartingURIs()) {
            if (std::find(kept.begin(), kept.end(), uri) == kept.end())
                DeleteURI(key, uri, present->Recursive(), true);
        }
        m_Sources[key] = copy;
    }
    m_RefreshManager.UpdateSource(key);
}

void MAPICrawler::RemoveSource(const SourceKey& key)
{
    if (m_State == State::ShutDown)
        return;
    WithSourceStopped(key, [this, &key] {
        DisableLiveIndexing(key);
        m_RefreshManager.StopSource(key);
    });
    VorskThread::WriteLockScope lock(m_SourceLock);
    const auto found = m_Sources.find(key);
    if (found == m_Sources.end())
        throw InvalidInformationSourceException();
    m_Sources.erase(found);
    // The documents of the source stay in the index: no removal is queued.
    VorskThread::CriticalSectionLock cache(m_CacheLock);
    m_Cache->EraseSource(key);
    UpdateDiskSpaceUsed();
    m_Dispatcher->CommitCurrentTransaction();
}

bool MAPICrawler::DeleteURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool commit)
{
    // Held for the whole operation (ModifySource calls it holding the write lock).
    VorskThread::ReadLockScope lock(m_SourceLock);
    const auto found = m_Sources.find(key);
    if (!IsStarted() || found == m_Sources.end())
        return false;
    const bool caseSensitive = found->second->CaseSensitive();
    std::u16string address = uri;
    if (!address.empty() && address.back() == u'/')
        address.pop_back();
    std::u16string identifierAddress;
    {
        VorskThread::CriticalSectionLock cache(m_CacheLock);
        std::u16string folder;
        if (!m_Cache->Lookup(key, address, folder))
            return false;
        m_Cache->GetCachedURI(key, folder, identifierAddress);
        if (!m_Dispatcher->HasChildren(key, identifierAddress + u"/", caseSensitive, true))
            return false;
    }
    const LogEntryPtr entry = LogMessage(CrawlersMessages::REMOVE_ALL_FROM, uri.empty() ? identifierAddress : uri,
                                         Vorsk::LogEntryCallInterface::NORMAL);
    m_Dispatcher->AddCommand(CommandPtr(new DeleteURICommand(key, identifierAddress, caseSensitive, recursive, entry)));
    if (commit)
        m_Dispatcher->CommitCurrentTransaction();
    return true;
}

void MAPICrawler::RefreshURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool forceRefresh,
                             bool commit)
{
    if (!IsStarted())
        return;
    MAPIInformationSourcePtr source;
    {
        VorskThread::ReadLockScope lock(m_SourceLock);
        source = FindSource(key);
    }
    const InformationSource::URIList& starts = source->StartingURIs();
    std::uint32_t depth = 0;
    const auto covering = MAPIStartingURIs::GetFolderDepth(uri, starts, source->Recursive(), source->CrawlingDepth(),
                                                           depth, source->CaseSensitive());
    if (covering == starts.end())
        throw URINotSupportedBySourceException();
    const SourceInfoDB::RefreshInfoRecordPtr record = AddRefreshInfo(*source, RefreshInfo::REFRESH_URI);
    AddRefreshInfoCustomData(record, uri, *covering, recursive, forceRefresh);
    // A command already queued for the address: the error reaches the
    // caller, and the record stays to be taken up at the next start.
    m_RefreshManager.AddCommand(
        RefreshCommandPtr(new MAPIRefreshCommand(RefreshCommand::URI_REFRESH, *source, uri, depth, m_DocumentsToLoad,
                                                 MAPIStartingURIs::Others(starts, covering), recursive, forceRefresh,
                                                 commit, this, record, MAPIRefreshCommand::RECORD_INTERVAL)),
        false);
}

void MAPICrawler::RefreshSource(const SourceKey& key, bool forceRefresh)
{
    if (!IsStarted())
        return;
    MAPIInformationSourcePtr source;
    {
        VorskThread::ReadLockScope lock(m_SourceLock);
        source = FindSource(key);
    }
    if (m_RefreshManager.SourceExists(key)) {
        LogError(CatalogueText(CrawlersMessages::SOURCE_ALREADY_REFRESHING, source->Name()),
                 Vorsk::LogEntryCallInterface::WARNING);
        return;
    }
    const InformationSource::URIList& starts = source->StartingURIs();
    for (auto start = starts.begin(); start != starts.end(); ++start) {
        const SourceInfoDB::RefreshInfoRecordPtr record = AddRefreshInfo(
            *source, forceRefresh ? RefreshInfo::REFRESH_SOURCE_FORCED : RefreshInfo::REFRESH_SOURCE);
        AddRefreshInfoCustomData(record, *start, std::u16string(), source->Recursive(), forceRefresh);
        try {
            m_RefreshManager.AddCommand(
                RefreshCommandPtr(new MAPIRefreshCommand(
                    RefreshCommand::SOURCE_REFRESH, *source, *start, 1, m_DocumentsToLoad,
                    MAPIStartingURIs::Others(starts, start), source->Recursive(), forceRefresh, true, this, record,
                    MAPIRefreshCommand::RECORD_INTERVAL)),
                false);
        } catch (const RefreshCommandAlreadyExistsException&) {
            RemoveRefreshInfo(*source, record);
        }
    }
}

void MAPICrawler::StopRefresh(const SourceKey& key)
{
    if (!IsStarted())
        return;
    WithSourceStopped(key, [this, &key] { m_RefreshManager.StopSource(key); });
}

void MAPICrawler::PauseRefresh(const SourceKey& key)
{
    if (!IsStarted())
        return;
    WithSourceStopped(key, [this, &key] { m_RefreshManager.PauseSource(key); });
}

void MAPICrawler::ResumeRefresh(const SourceKey& key)
{
    if (!IsStarted())
        return;
    CheckSource(key);
    m_RefreshManager.ResumeSource(key);
}

// ---- Mail sessions ----

VorskMAPI::SessionPtr MAPICrawler::OpenMAPISession()
{
    VorskThread::ReadLockScope configuration(m_ConfigurationLock);
    if (m_Configuration.profile.empty())
        throw VorskMAPI::MAPIException(MAPI_CRAWLER_MESSAGE(CrawlersMessages::MAPI_PROFILE_EMPTY));
    VorskThread::CriticalSectionLock creation(m_SessionLock);
    try {
        VorskMAPI::SessionPtr session(new VorskMAPI::Session(m_NotInteractive));
        session->Logon(m_Configuration.profile);
        return session;
    } catch (const VorskMAPI::MAPICOMException& error) {
        if (error.Error() == Platform::E_FAIL)
            throw VorskMAPI::MAPIException(
                MAPI_CRAWLER_MESSAGE(CrawlersMessages::MAPI_SESSION_INIT_FAILED));
        throw;
    }
}

} // namespace Tolvan
