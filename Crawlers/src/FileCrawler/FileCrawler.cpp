// The file crawler's object: settings, sources, life cycle and threads, the
// start pass, removals on request and log entries.

#include <Crawlers/FileCrawler.h>

#include <Crawlers/CrawlerException.h>
#include <Crawlers/FileObserver.h>

#include <CommandDispatcher/AddAttachmentCommand.h>
#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <CommandDispatcher/InternalAddCommand.h>
#include <CrawlersEngine/CrawlersFactoryCallInterface.h>
#include <Tolvan/LoggingFields.h>
#include <VorskBase/VorskMessages.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskPath.h>
#include <VorskNetworkHelper/VorskURI.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace Tolvan {

namespace FileCrawling {
namespace {

// An indexed folder, as GetIndexedDocumentType answers.
constexpr std::uint32_t INDEXED_FOLDER = 2;

// The file a pending command stands for: an add command's own URI, an
// internal add command's parent, an attachment's URI before its "?".
bool PendingFileURI(const Command& command, std::u16string& uri)
{
    // The switch covers the three command types that can be traced back to one file. Each type
    // keeps that file's URI in a different place, so a new type of add command needs its own case
    // here.
    switch (command.GetType()) {
    case Command::ADD: uri = command.GetOriginalCasingURI(); return true;
    case Command::INTERNAL_ADD: uri = static_cast<const InternalAddCommand&>(command).GetParentURI(); return true;
    case Command::ADD_ATTACHMENT: {
        // The original casing is taken because the result is turned into a path that is opened on
        // a case-sensitive file system.
        uri = command.GetOriginalCasingURI();
        const std::size_t query = uri.find(u'?');
        // For an attachment "a/mail.eml?2" the "?" is at index 10, so ten characters stay and the
        // result is "a/mail.eml". A URI without "?" is kept whole.
        if (query != std::u16string::npos)
            uri.resize(query);
        return true;
    }
    // For the other command types the caller's string is left as it was, and
    // ExecutePendingDocumentCommands passes over the command.
    default: return false;
    }
}

} // namespace
} // namespace FileCrawling


// ---- Missed-file records ----

MissedFileRecord::MissedFileRecord(const std::u16string& path, const FileInformationSource& source,
                                   const ExtensionSettings& settings, const SecurityAccess& rights,
                                   bool quietAccessDenial, bool indexed)
    : Path(path), Source(new FileInformationSource(source)), Settings(settings), Rights(rights),
      QuietAccessDenial(quietAccessDenial), Indexed(indexed)
{
}

MissedFileRecord::~MissedFileRecord() = default;

// Tells AddMissedFile and RetryMissedFiles whether a file is listed already. Settings, rights and
// retry times are not compared, so a second record for the same path and source counts as a
// duplicate even when those differ. The same path under two sources gives two records.
bool MissedFileRecord::SameFile(const MissedFileRecord& other) const
{
    return Path == other.Path && Source->ID() == other.Source->ID();
}

// ---- Construction and settings ----

FileCrawler::FileCrawler(CommandDispatcherCallInterface* dispatcher, Vorsk::BinaryStreamT<unsigned int>& config,
                         const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                         const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog, std::uint32_t documentsPerBatch)
    : FileCrawler(dispatcher, FileCrawlerConfig(config), log, secondLog, documentsPerBatch)
{
}

// The refresh manager takes its priority and thread count from the parameter, not from m_Config,
// so the result does not depend on the order in which the members are declared. The crawler's own
// threads are made later, by InternalStart.
FileCrawler::FileCrawler(CommandDispatcherCallInterface* dispatcher, const FileCrawlerConfig& config,
                         const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                         const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog, std::uint32_t documentsPerBatch)
    : m_Config(config), m_RefreshManager(config.RefreshThreadPriority(), config.NbRefreshThreads()),
      m_Dispatcher(dispatcher), m_Log(log), m_SecondLog(secondLog), m_Observer(new FileObserver(this)),
      m_DocumentsPerBatch(documentsPerBatch)
{
}

FileCrawler::~FileCrawler()
{
    // Shutdown joins the threads that run this object's methods, so it must be done before any
    // member is destroyed. After an earlier Shutdown it returns at once.
    Shutdown();
    // The observer was given a pointer to this object and is shut down while the object is still
    // whole.
    m_Observer->ShutDown();
}

CrawlerPtr FileCrawler::Create(Vorsk::BinaryStreamT<unsigned int>& config, CommandDispatcherCallInterface* dispatcher,
                               const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                               const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog)
{
    // The stream constructor is used, so the settings are read from `config` here, and an
    // exception from reading them leaves no crawler behind.
    return CrawlerPtr(new FileCrawler(dispatcher, config, log, secondLog, FACTORY_DOCUMENTS_TO_LOAD));
}

std::string FileCrawler::CrawlerID()
{
    return CrawlersFactoryCallInterface::FILE_CRAWLER;
}

FileCrawlerConfig FileCrawler::GetConfig()
{
    // The settings are copied out under the lock, so a caller never sees a mix of old and new
    // values while ConfigChanged replaces them.
    VorskThread::ReadLockScope lock(m_ConfigLock);
    return m_Config;
}

void FileCrawler::ConfigChanged(Vorsk::BinaryStreamT<unsigned int>& config)
{
    if (m_State == SHUT_DOWN)
        return;
    // Read whole first: a stream cut short leaves the settings as they were.
    const FileCrawlerConfig read(config);
    {
        // The write lock covers only the assignment. Reading the stream before it and telling the
        // refresh manager after it keep GetConfig from waiting on either.
        VorskThread::WriteLockScope lock(m_ConfigLock);
        m_Config = read;
    }
    // The local copy is passed on, not m_Config, which another ConfigChanged may have replaced
    // since the lock was let go.
    m_RefreshManager.ConfigChanged(read.RefreshThreadPriority(), read.NbRefreshThreads());
}

void FileCrawler::SetClock(Clock clock)
{
    // Now calls the clock under this same lock, so once SetClock returns, no other thread is still
    // inside the clock it replaced.
    VorskThread::CriticalSectionLock lock(m_ClockLock);
    m_Clock = std::move(clock);
}

Vorsk::DateTime FileCrawler::Now() const
{
    VorskThread::CriticalSectionLock lock(m_ClockLock);
    // Without a clock set, the current time of the system is used. RetryMissedFiles takes its due
    // times from here, so a clock that is set also decides when missed files are tried again.
    return m_Clock ? m_Clock() : Vorsk::DateTime::GetCurrentDateTime();
}

// ---- Sources ----

FileInformationSourcePtr FileCrawler::FindSourceLocked(const SourceKey& key) const
{
    // The caller must hold m_SourceLock, for reading or writing. The method does not take it, so
    // that callers can look up and act under one lock. An unknown key gives a null pointer.
    const auto found = m_Sources.find(key);
    return found != m_Sources.end() ? found->second : FileInformationSourcePtr();
}

FileInformationSourcePtr FileCrawler::FindSource(const SourceKey& key) const
{
    // The lock ends with the call, but the pointer returned keeps its source. ModifySource puts a
    // new object in the table instead of changing the old one, so a holder goes on with the
    // settings it found.
    VorskThread::ReadLockScope lock(m_SourceLock);
    return FindSourceLocked(key);
}

bool FileCrawler::GetSource(const SourceKey& key, FileInformationSource& out) const
{
    VorskThread::ReadLockScope lock(m_SourceLock);
    const FileInformationSourcePtr found = FindSourceLocked(key);
    if (found.IsNull())
        return false;
    // The source is copied while the lock is held. When the key is unknown, `out` keeps what it
    // had.
    out = *found;
    return true;
}

void FileCrawler::CheckSource(const SourceKey& key) const
{
    // The answer holds only for the moment of the call. RemoveSource looks the key up again under
    // the write lock before it erases anything.
    if (FindSource(key).IsNull())
        throw InvalidInformationSourceException();
}

std::vector<SourceKey> FileCrawler::SourceKeys() const
{
    // A copy of the keys lets Pause and InternalStop make long dispatcher calls for each source
    // without holding the source lock.
    VorskThread::ReadLockScope lock(m_SourceLock);
    std::vector<SourceKey> keys;
    keys.reserve(m_Sources.size());
    for (const auto& [key, source] : m_Sources)
        keys.push_back(key);
    return keys;
}

void FileCrawler::AddSource(const InformationSourcePtr& source)
{
    if (m_State == SHUT_DOWN)
        return;
    // The crawler keeps its own copy, so later changes to the caller's object do not reach the
    // table.
    const FileInformationSourcePtr copy(new FileInformationSource(*source));
    // Held to the end of the method, this lock keeps AddSource, RemoveSource, Start and Shutdown
    // from overlapping, so the choice to start or stop the threads matches the number of sources.
    VorskThread::CriticalSectionLock change(m_SourceChangeLock);
    bool empty;
    {
        VorskThread::ReadLockScope lock(m_SourceLock);
        if (m_Sources.count(copy->GetSourceKey()) != 0)
            throw InformationSourceAlreadyExistsException();
        empty = m_Sources.empty();
    }
    // The state is read once, so that both comparisons below judge the same value.
    const State state = m_State;
    // The threads run only while there are sources, so the first source added to a running or
    // paused crawler starts them. A crawler still in CREATED only stores the source, and Start
    // does the rest.
    if (empty && (state == RUNNING || state == PAUSED) && !m_Started)
        InternalStart();
    {
        VorskThread::WriteLockScope lock(m_SourceLock);
        // A Shutdown that emptied the table meanwhile wins.
        if (m_State == SHUT_DOWN)
            return;
        if (!m_Sources.emplace(copy->GetSourceKey(), copy).second)
            throw InformationSourceAlreadyExistsException();
    }
    if (!m_Started)
        return;
    // The start pass may have run before the source was held.
    VorskThread::CriticalSectionLock startStop(m_StartStopLock);
    // The start/stop lock is taken before the source lock, the same order as in StartThread, Pause
    // and InternalStop. Taking them the other way round here could deadlock with those.
    VorskThread::ReadLockScope lock(m_SourceLock);
    const FileInformationSourcePtr held = FindSourceLocked(copy->GetSourceKey());
    // m_Started is tested again because the test above was made without the start/stop lock. The
    // source is looked up again because it may have been replaced since it was stored.
    if (m_Started && !held.IsNull())
        RestartRefreshesOnce(*held);
}

void FileCrawler::ModifySource(const InformationSourcePtr& source)
{
    if (m_State == SHUT_DOWN)
        return;
    const FileInformationSourcePtr copy(new FileInformationSource(*source));
    const SourceKey key = copy->GetSourceKey();
    {
        // The write lock covers both the comparison and the replacement, so no reader sees the new
        // settings while the starting URIs that were dropped are still being worked out.
        VorskThread::WriteLockScope lock(m_SourceLock);
        const FileInformationSourcePtr present = FindSourceLocked(key);
        if (present.IsNull())
            throw InvalidInformationSourceException();
        const auto& kept = copy->StartingURIs();
        // With old starting URIs A and B and new ones B and C, only A is removed from the index. C
        // needs nothing here. The old Recursive setting is passed because it describes how A's
        // documents came to be indexed.
        for (const std::u16string& uri : present->StartingURIs()) {
            if (std::find(kept.begin(), kept.end(), uri) == kept.end())
                DeleteURI(key, uri, present->Recursive(), true);
        }
        m_Sources[key] = copy;
    }
    // The refresh manager is told after the write lock has ended and the new source is in the
    // table.
    m_RefreshManager.UpdateSource(key);
}

void FileCrawler::RemoveSource(const SourceKey& key)
{
    if (m_State == SHUT_DOWN)
        return;
    // An unknown key raises the exception here, before anything has been stopped for it.
    CheckSource(key);
    // StopSource comes first and SourceIsStopped last, with the producers of new commands halted
    // in between. Pause and InternalStop keep the same order.
    m_Dispatcher->StopSource(key);
    DisableLiveIndexing(key);
    m_RefreshManager.StopSource(key);
    m_Dispatcher->SourceIsStopped(key);

    VorskThread::CriticalSectionLock change(m_SourceChangeLock);
    bool empty;
    {
        VorskThread::WriteLockScope lock(m_SourceLock);
        // The source is looked up again because another RemoveSource may have erased it after the
        // check at the top.
        const auto found = m_Sources.find(key);
        if (found == m_Sources.end())
            throw InvalidInformationSourceException();
        m_Sources.erase(found);
        empty = m_Sources.empty();
    }
    {
        // Taken up again, if it comes back, with what its records hold then.
        VorskThread::CriticalSectionLock startStop(m_StartStopLock);
        m_RefreshesRebuilt.erase(key);
    }
    // This comes after the erase. The drop is also counted, which keeps a retry pass already under
    // way from putting back records of this source.
    DropMissedFiles(key);
    // The documents of the source stay in the index.
    m_Dispatcher->CommitCurrentTransaction();
    // The change lock is still held, so no AddSource can come between seeing the table empty and
    // stopping the threads.
    if (empty && m_Started)
        InternalStop();
}

// ---- Life cycle ----

void FileCrawler::Start(bool paused)
{
    bool any;
    {
        VorskThread::ReadLockScope lock(m_SourceLock);
        any = !m_Sources.empty();
    }
    VorskThread::CriticalSectionLock change(m_SourceChangeLock);
    State expected = CREATED;
    // The exchange succeeds only from CREATED, so a second Start, or one after Shutdown, changes
    // nothing.
    if (!m_State.compare_exchange_strong(expected, paused ? PAUSED : RUNNING))
        return;
    // With no sources the state alone changes, and the first AddSource starts the threads later.
    if (any)
        InternalStart();
}

void FileCrawler::Pause()
{
    State expected = RUNNING;
    // Only a running crawler can be paused. The new state stays even when no threads run yet, and
    // InternalStart then starts the refresh manager paused.
    if (!m_State.compare_exchange_strong(expected, PAUSED))
        return;
    // StartThread holds this lock for its whole pass, so a Pause that comes during the pass waits
    // for it to end.
    VorskThread::CriticalSectionLock startStop(m_StartStopLock);
    if (!m_Started)
        return;
    const std::vector<SourceKey> keys = SourceKeys();
    for (const SourceKey& key : keys)
        m_Dispatcher->StopSource(key);
    m_RefreshManager.Pause();
    StopObservingLiveSources();
    for (const SourceKey& key : keys)
        m_Dispatcher->SourceIsStopped(key);
}

void FileCrawler::Resume()
{
    State expected = PAUSED;
    if (!m_State.compare_exchange_strong(expected, RUNNING))
        return;
    VorskThread::CriticalSectionLock startStop(m_StartStopLock);
    if (!m_Started)
        return;
    // The refreshes go on first, then live observation. Nothing is resumed when the threads were
    // never started, and InternalStart will then read RUNNING from the state.
    m_RefreshManager.Resume();
    StartObservingLiveSources();
}

void FileCrawler::Shutdown()
{
    VorskThread::CriticalSectionLock change(m_SourceChangeLock);
    // This test makes a second Shutdown harmless, including the one made by the destructor.
    if (m_State == SHUT_DOWN)
        return;
    if (m_Started)
        InternalStop();
    VorskThread::WriteLockScope lock(m_SourceLock);
    // The table is emptied only after InternalStop, which still needs the keys to tell the
    // dispatcher about each source. The state changes under the same write lock, so AddSource sees
    // SHUT_DOWN before it can store anything.
    m_Sources.clear();
    m_State = SHUT_DOWN;
}

void FileCrawler::InternalStart()
{
    VorskThread::CriticalSectionLock startStop(m_StartStopLock);
    if (m_Started)
        return;
    m_Started = true;
    // The flag must be down before the threads run, because IndexMissedFile returns for good when
    // it finds it raised.
    m_Stop = false;
    m_MissedFileThread = Vorsk::RefCount<VorskThread::Thread>(new VorskThread::Thread(
        "FileCrawler: IndexMissedFile", VorskThread::MakeFunction(this, &FileCrawler::IndexMissedFile)));
    m_MissedFileThread->Run();
    StartObserver();
    // The state decides whether the refreshes begin paused, so a Pause made before the first
    // source was added still counts.
    m_RefreshManager.Start(m_State == PAUSED);
    m_StartThread = Vorsk::RefCount<VorskThread::Thread>(new VorskThread::Thread(
        "FileCrawler: StartCrawler", VorskThread::MakeFunction(this, &FileCrawler::StartThread)));
    // The new thread first asks for the start/stop lock held here, so its pass begins only after
    // this method has returned.
    m_StartThread->Run();
}

void FileCrawler::InternalStop()
{
    // Raised before the start/stop lock is asked for: a start pass holding
    // it sees the flag and ends.
    m_Stop = true;
    // The join must come before the start/stop lock is taken. The start thread needs that lock for
    // its pass, and waiting for it with the lock held would never end.
    if (!m_StartThread.IsNull())
        m_StartThread->Join(VorskThread::INFINITE);
    VorskThread::CriticalSectionLock startStop(m_StartStopLock);
    if (!m_Started)
        return;
    m_Started = false;
    const std::vector<SourceKey> keys = SourceKeys();
    for (const SourceKey& key : keys)
        m_Dispatcher->StopSource(key);
    // After a later InternalStart each source has its refreshes rebuilt once more.
    m_RefreshesRebuilt.clear();
    ShutDownObserver();
    m_RefreshManager.ShutDown();
    // The post wakes the missed-file thread from its timed wait. It finds m_Stop raised and ends,
    // where it would otherwise sleep out the rest of its period.
    m_MissedFileEvent.Post();
    // The last reference waits for the thread to end.
    m_MissedFileThread = Vorsk::RefCount<VorskThread::Thread>();
    m_StartThread = Vorsk::RefCount<VorskThread::Thread>();
    for (const SourceKey& key : keys)
        m_Dispatcher->SourceIsStopped(key);
}

void FileCrawler::WaitRefresh()
{
    // The queue is polled every two seconds, so the return may come up to about that long after
    // the last refresh ended. With nothing queued it returns at once.
    while (!m_RefreshManager.Empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
}

void* FileCrawler::StartThread(void*)
{
    // Both locks are held for the whole pass. The set of sources cannot change while it is walked,
    // and a stop gets through by raising m_Stop and joining this thread.
    VorskThread::CriticalSectionLock startStop(m_StartStopLock);
    VorskThread::ReadLockScope lock(m_SourceLock);
    bool handedBack = false;
    try {
        for (const auto& [key, source] : m_Sources) {
            if (m_Stop)
                break;
            // The call stands on the left of ||, so it is made for each source. With the operands
            // swapped, the first true result would skip the pending commands of the sources after
            // it.
            handedBack = ExecutePendingDocumentCommands(*source) || handedBack;
            RestartRefreshesOnce(*source);
        }
    } catch (const Vorsk::Exception& error) {
        // An exception ends the loop but not the method. What was handed back before it is still
        // committed below.
        Log(error.What(), Vorsk::LogEntryCallInterface::ERROR);
    }
    // What the stopped process left is committed once it is all handed over
    // again: no refresh need end to ask for it, and the dispatcher's own
    // commit of what it read back may have come before the last of it.
    if (handedBack)
        m_Dispatcher->CommitCurrentTransaction();
    return nullptr;
}

void FileCrawler::RestartRefreshesOnce(const FileInformationSource& source)
{
    // The caller holds m_StartStopLock, which guards the set. insert reports true only for a key
    // not yet present, so AddSource and StartThread may both ask for one source and its refreshes
    // are rebuilt once.
    if (m_RefreshesRebuilt.insert(source.GetSourceKey()).second)
        RestartRefreshCommand(source);
}

bool FileCrawler::ExecutePendingDocumentCommands(const FileInformationSource& source)
{
    CommandDispatcherCallInterface::PendingCommands commands;
    m_Dispatcher->GetPendingCommands(source.GetSourceKey(), commands);
    for (const Vorsk::SmartPtr<Command>& command : commands) {
        if (m_Stop)
            break;
        std::u16string text;
        if (!FileCrawling::PendingFileURI(*command, text))
            continue;
        const VorskNetwork::URI uri(text, true, true);
        VorskFile::PathT<char16_t> path;
        uri.GetPath(path);
        // The refresh is forced, because an unchanged date would otherwise end the work while the
        // earlier command was never finished. The null compressor makes IndexFile build one of its
        // own.
        ProcessFile(path, uri, source, true, false, m_Stop, nullptr);
    }
    // True means that commands were found, even when none of them led to a file being queued.
    // StartThread uses it to decide on its commit.
    return !commands.empty();
}

// ---- Removals on request ----

bool FileCrawler::DeleteURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool commit)
{
    const State state = m_State;
    if (state != RUNNING && state != PAUSED)
        return false;
    // Held for the whole operation (ModifySource calls it holding the write lock).
    VorskThread::ReadLockScope lock(m_SourceLock);
    const FileInformationSourcePtr source = FindSourceLocked(key);
    if (source.IsNull())
        return false;
    const bool caseSensitive = source->CaseSensitive();
    bool queued = false;
    // A URI indexed as a document is removed alone. Only when it is not indexed is it taken as a
    // folder whose children may be.
    if (m_Dispatcher->DocumentIsIndexed(key, uri, caseSensitive)) {
        m_Dispatcher->AddCommand(CommandPtr(new RemoveDocumentCommand(
            key, uri, caseSensitive, LogMessage(CrawlersMessages::REMOVE_DOCUMENT, uri, Severity::NORMAL))));
        queued = true;
    } else {
        // "a/b" and "a/b/" both ask for the children of "a/b/". The test for an empty string comes
        // first because back() on one is undefined.
        const std::u16string folder = !uri.empty() && uri.back() == u'/' ? uri : uri + u"/";
        if (m_Dispatcher->HasChildren(key, folder, caseSensitive, recursive)) {
            DeleteURIs(uri, key, recursive, caseSensitive);
            queued = true;
        }
    }
    // One commit follows the queued command, and none when nothing was queued. A caller with
    // several removals can pass false and commit once itself.
    if (queued && commit)
        m_Dispatcher->CommitCurrentTransaction();
    return queued;
}

void FileCrawler::DeleteURIs(const std::u16string& uri, const SourceKey& key, bool recursive, bool caseSensitive)
{
    // No crawler lock: the refresh workers call this while Pause or a stop
    // may hold the start/stop lock and wait for them.
    if (static_cast<std::uint32_t>(m_Dispatcher->GetIndexedDocumentType(key, uri, caseSensitive)) != FileCrawling::INDEXED_FOLDER)
        return;
    m_Dispatcher->AddCommand(CommandPtr(new DeleteURICommand(
        key, uri, caseSensitive, recursive, LogMessage(CrawlersMessages::REMOVE_ALL_FROM, uri, Severity::NORMAL))));
}

void FileCrawler::RemoveDocument(const std::u16string& uri, const FileInformationSource& source)
{
    // The command is only queued here, without a commit. This lets the indexing code remove many
    // documents in one transaction.
    m_Dispatcher->AddCommand(
        CommandPtr(new RemoveDocumentCommand(source.GetSourceKey(), uri, source.CaseSensitive(),
                                             LogMessage(CrawlersMessages::REMOVE_DOCUMENT, uri, Severity::NORMAL))));
}

// ---- Log entries ----

std::u16string FileCrawler::CatalogueText(std::int32_t messageId, const std::vector<std::u16string>& parameters)
{
    const std::u16string text = Vorsk::VorskMessages::ReadMessage(CrawlersMessages::MODULE, messageId);
    std::u16string result;
    result.reserve(text.size());
    // With one parameter "x", "Open %1" becomes "Open x", while "%2" stays as written because no
    // second parameter exists. "%12" is the first parameter followed by "2", since only one digit
    // is read.
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t next = at + 1 < text.size() ? text[at + 1] : u'\0';
        if (text[at] == u'%' && next >= u'1' && next <= u'9' &&
            static_cast<std::size_t>(next - u'1') < parameters.size()) {
            // The parameter goes straight to the result and is not scanned again, so a file name
            // that contains "%1" comes out unchanged.
            result += parameters[static_cast<std::size_t>(next - u'1')];
            ++at;
        } else {
            result += text[at];
        }
    }
    return result;
}

std::u16string FileCrawler::CatalogueText(std::int32_t messageId, const std::u16string& parameter)
{
    return CatalogueText(messageId, std::vector<std::u16string>{parameter});
}

Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> FileCrawler::LogMessage(std::int32_t messageId,
                                                                      const std::u16string& text,
                                                                      Severity severity) const
{
    // The entry belongs to the command it is passed to. The URI is both put into the text and
    // stored as a field, so it can be found without parsing the message.
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(
        new Vorsk::LogEntry(m_Log, CatalogueText(messageId, text), severity));
    entry->SetField(LoggingFields::FIELD_CRAWLER_URI, text);
    return entry;
}

void FileCrawler::Log(const std::u16string& text, Severity severity) const
{
    // A crawler may be made without a log, in which case the text is dropped.
    if (!m_Log.IsNull())
        m_Log->AddEntry(text, severity);
}

} // namespace Tolvan
