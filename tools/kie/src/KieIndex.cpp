#include "KieIndex.h"

#include "KieChecksums.h"
#include "KieErrorLog.h"
#include "KieErrorText.h"
#include "KieLock.h"
#include "KieReferenceReasons.h"
#include "KieWords.h"

#include <CommandDispatcher/CommandDispatcher.h>
#include <CommandDispatcher/CommandDispatcherCore.h>
#include <CommandDispatcher/AddAttachmentCommand.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <CommandDispatcher/InternalAddCommand.h>
#include <CommandDispatcher/CommandSpooler.h>
#include <CommandDispatcher/IndexerManager.h>

#include <Converter/ConvertersConfig.h>

#include <FileDocuments/ConversionSetup.h>
#include <FileDocuments/FileDocuments.h>
#include <FileDocuments/FileRights.h>
#include <FileDocuments/IndexFolder.h>

#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskFile/VorskFileExceptions.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace Kie {

namespace {

// A folder kie may make an index in: none there yet, or an empty one (but
// for the lock of another kie making an index there).
bool IsNewOrEmpty(const std::filesystem::path& folder)
{
    std::error_code error;
    if (!std::filesystem::exists(folder, error))
        return !error;
    if (!std::filesystem::is_directory(folder, error))
        return false;
    for (std::filesystem::directory_iterator entry(folder, error); !error && entry != std::filesystem::directory_iterator();
         entry.increment(error))
        if (entry->path().filename() != IndexLock::FILE_NAME)
            return false;
    return !error;
}

// New files of the index get the modes of its sharing: 0600 (0644 shared),
// folders 0700 (0755).
void TakeModesOf(bool shared)
{
    ::umask(shared ? 022 : 077);
}

} // namespace

KieIndex::KieIndex(const std::string& folder, Access access, const IndexSettings& fresh, const ConversionOptions& conversions)
    : m_Folder(folder), m_Access(access), m_Log(new ErrorLog()), m_References(new ReferenceReasons())
{
    using Mode = IndexLock::Mode;
    // A folder this user may not enter holds an index or not: it cannot be
    // told, and it cannot be used.
    struct stat status {};
    if (::stat(m_Folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && ::access(m_Folder.c_str(), X_OK) != 0) {
        const int error = errno;
        throw std::runtime_error("cannot open the index in " + folder + ": " + std::generic_category().message(error) +
                                 (error == EACCES ? " (an index is its owner's alone unless made with kie index --shared)"
                                                  : ""));
    }
    if (!IndexSettings::IsIndex(m_Folder)) {
        if (access != Access::CREATE)
            throw std::runtime_error("no index in " + folder + " (build one with: kie index " + folder + " <folder>...)");
        if (!IsNewOrEmpty(m_Folder))
            throw std::runtime_error(folder + " holds no index and is not empty: kie makes an index only in a new or "
                                              "empty folder");
        TakeModesOf(fresh.Shared);
        std::filesystem::create_directories(m_Folder);
        if (::chmod(m_Folder.c_str(), fresh.Shared ? 0755 : 0700) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot set the modes of " + folder);
        m_Lock = std::make_unique<IndexLock>(folder, Mode::WRITE);
        // Another kie may have made it while this one waited for the lock.
        if (!IndexSettings::IsIndex(m_Folder))
            fresh.Write(m_Folder);
    } else {
        m_Lock = std::make_unique<IndexLock>(folder, access == Access::READ ? Mode::READ : Mode::WRITE);
    }
    // The record of the last clean close covers the settings too.
    const bool closedCleanly = IndexChecksums::Exists(m_Folder);
    if (closedCleanly)
        IndexChecksums::Verify(m_Folder);
    m_Settings = IndexSettings::Read(m_Folder);
    TakeModesOf(m_Settings.Shared);
    if (!closedCleanly) {
        // A killed run, or an index just made. The engine settles it; a
        // reader does so as the writer, once the other readers are gone,
        // unless one of them did it meanwhile.
        m_Lock->Change(Mode::WRITE);
        if (!IndexChecksums::Exists(m_Folder))
            Recover();
        if (access == Access::READ)
            m_Lock->Change(Mode::READ);
        IndexChecksums::Verify(m_Folder);
    }
    if (access != Access::READ)
        IndexChecksums::Remove(m_Folder);
    StartEngine(access == Access::READ);
    try {
        CheckStoresAgree();
        if (access != Access::READ)
            StartDispatcher(conversions);
    } catch (...) {
        StopEngine();
        throw;
    }
}

KieIndex::~KieIndex()
{
    try {
        Close();
    } catch (...) {
        // The engine logged it; the next open recovers.
    }
}

void KieIndex::Close()
{
    if (m_Closed)
        return;
    m_Closed = true;
    if (m_Dispatcher) {
        try {
            // Interrupted while it waited: what is whole is kept.
            if (!Commit())
                Abandon();
        } catch (...) {
            StopEngine();
            throw;
        }
    }
    StopEngine();
    if (m_Access != Access::READ)
        IndexChecksums::Write(m_Folder);
}

void KieIndex::Recover()
{
    StartEngine(false);
    StopEngine();
    IndexChecksums::Write(m_Folder);
}

void KieIndex::StartEngine(bool readOnly)
{
    // The index lock keeps every other kie out, so a store file still
    // locked now belongs to a process that has just died: the kernel lets
    // go of a killed process's file locks some tens of milliseconds after
    // its parent has seen it end, and a container this process has just
    // stopped may let go of its files a moment after its stop returned.
    // Such a lock is waited out, for a while.
    constexpr auto SETTLING = std::chrono::seconds(5);
    constexpr auto PAUSE = std::chrono::milliseconds(20);
    const auto deadline = std::chrono::steady_clock::now() + SETTLING;
    try {
        for (;;) {
            try {
                BuildAndStartEngine(readOnly);
                return;
            } catch (const VorskFile::SharingViolationException&) {
                m_Container = nullptr;
                if (std::chrono::steady_clock::now() >= deadline)
                    throw;
            } catch (const VorskFile::FileCannotOpenException&) {
                // The memory-mapped stores report a lock held as a file that
                // cannot be opened: waited out the same way (a failure that
                // lasts is reported once the while is over).
                m_Container = nullptr;
                if (std::chrono::steady_clock::now() >= deadline)
                    throw;
            }
            std::this_thread::sleep_for(PAUSE);
        }
    } catch (...) {
        const std::string reason = CurrentErrorText();
        const bool damaged = CurrentErrorIsDamage();
        m_Container = nullptr;
        if (damaged)
            throw IndexDamaged(m_Folder, "holds a store that cannot be read: " + reason);
        throw std::runtime_error("cannot open the index in " + m_Folder.string() + ": " + reason);
    }
}

void KieIndex::CheckStoresAgree() const
{
    // Every document is in the URI store and in one slice, committed
    // together: counts that differ mean a store lost documents (a file
    // emptied or replaced while the index was not closed cleanly, which
    // the store then takes for a new one).
    const std::uint64_t stored = DocumentCount();
    // A slice still applying committed transactions (a writer just
    // started after a kill) holds fewer documents for now.
    std::uint64_t sliced = 0;
    const Tolvan::KeywordIndexEngineStatistics statistics = Statistics();
    for (const auto& [key, slice] : statistics.GetSlicesStats()) {
        if (slice.GetPendingTransactions() != 0)
            return;
        sliced += slice.GetTotalNumberOfDocuments();
    }
    if (stored < sliced)
        throw IndexDamaged(m_Folder / (std::string(Tolvan::KIECFileURIDocument::FILE_PREFIX) + ".uri"),
                           "lists " + Documents(stored) + " where the slices hold " + std::to_string(sliced));
    if (stored > sliced)
        throw IndexDamaged(m_Folder, "has slices that hold " + Documents(sliced) + " where its URI store lists " +
                                         std::to_string(stored));
}

void KieIndex::BuildAndStartEngine(bool readOnly)
{
    // kie commits itself, batch by batch. Every document keeps its file's
    // rights; a reader who is root reads every document, as root reads
    // every file.
    FileDocuments::IndexFolderOptions options;
    options.DocumentLevelSecurity = !(readOnly && CallerSeesAll());
    options.MaximumResults = m_Settings.MaximumResults;
    m_Container = FileDocuments::OpenIndexFolder(m_Folder, KEY, static_cast<std::uint16_t>(m_Settings.Slices),
                                                 m_Settings.Stemming, readOnly, m_Log, options);
}

void KieIndex::StartDispatcher(const ConversionOptions& conversions)
{
    const std::uint32_t converters = conversions.Threads != 0
                                         ? conversions.Threads
                                         : std::clamp<std::uint32_t>(std::thread::hardware_concurrency(), 1, 16);
    m_Conversion = std::make_unique<FileDocuments::ConversionSetup>();
    // The tools' conversion setup, with this run's budget of one
    // conversion: the converters give it to the module's waits.
    Tolvan::ConvertersConfig config = FileDocuments::ConversionSetup::Config(KEY);
    config.SetConversionDeadline(conversions.Deadline);
    // Nothing is spooled to disk: a killed run's commands are found again
    // by the next one. The documents' entries (the attachments' the
    // dispatcher makes included) go to the reasons of fallbacks.
    auto dispatcher = std::make_unique<Tolvan::CommandDispatcher>(
        m_Conversion->Folder(), m_Container, config, Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_References.Get()),
        m_Log, 4 * converters);
    {
        std::lock_guard lock(m_DispatcherMutex);
        m_Dispatcher = std::move(dispatcher);
    }
    m_Dispatcher->AddConverter(1, u"localhost", "", converters, VorskThread::ThreadPriority::NORMAL);
    m_Conversion->ConvertersMade();
    m_Dispatcher->StartIndexing();
}

void KieIndex::StopEngine()
{
    if (m_Dispatcher) {
        m_Dispatcher->StopIndexing();
        std::lock_guard lock(m_DispatcherMutex);
        m_Dispatcher.reset();
    }
    m_Conversion.reset();
    if (!m_Container)
        return;
    const Vorsk::SmartPtr<Tolvan::KeywordIndexEngineContainer> container = std::move(m_Container);
    if (container->IsStarted())
        container->Stop(false);
}

bool KieIndex::CallerSeesAll()
{
    return ::geteuid() == 0 && Platform::InFirstUserNamespace();
}

void KieIndex::OpenFolders()
{
    if (m_Folders)
        return;
    m_Groups = std::make_unique<Platform::AccountGroups>();
    m_Folders = std::make_unique<Platform::FolderTrail>("/");
}

std::string KieIndex::ReadersStamp(const std::filesystem::path& canonical)
{
    OpenFolders();
    const std::string& path = canonical.native();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    Platform::WalkedFolder::Ptr folder;
    if (m_Folders->Reach(slash == 0 ? std::string("/") : path.substr(0, slash), *m_Groups, folder) != 0 ||
        folder->Searchers().LetsEveryoneThrough())
        return std::string();
    // Below such a folder the file's readers are narrowed by the folders
    // and through group memberships: the stamp is theirs.
    Platform::OwnedDescriptor file;
    struct stat status {};
    Platform::KernelReaders readers;
    if (folder->OpenFile(path.substr(slash + 1), O_PATH, file) != 0 || ::fstat(file.Get(), &status) != 0 ||
        !S_ISREG(status.st_mode) || folder->ReadersOf(file.Get(), status, *m_Groups, readers) != 0)
        return std::string();
    char stamp[24];
    std::snprintf(stamp, sizeof stamp, "-r%016llx", static_cast<unsigned long long>(readers.Fingerprint()));
    return stamp;
}

bool KieIndex::EveryoneReads(const std::filesystem::path& canonical)
{
    OpenFolders();
    const std::string& path = canonical.native();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    Platform::WalkedFolder::Ptr folder;
    if (m_Folders->Reach(slash == 0 ? std::string("/") : path.substr(0, slash), *m_Groups, folder) != 0 ||
        !folder->Searchers().LetsEveryoneThrough())
        return false;
    Platform::OwnedDescriptor file;
    struct stat status {};
    Platform::KernelReaders readers;
    return folder->OpenFile(path.substr(slash + 1), O_PATH, file) == 0 && ::fstat(file.Get(), &status) == 0 &&
           S_ISREG(status.st_mode) && folder->ReadersOf(file.Get(), status, *m_Groups, readers) == 0 &&
           readers.LetsEveryoneThrough();
}

void KieIndex::Add(const std::filesystem::path& canonical, ZorvoConvertersNS::CONVERTER_TYPE_ENUM converter,
                   const std::string& tag)
{
    FileDocuments::SourceSettings source{KEY};
    source.Stemming = static_cast<VorskLanguage::Language::StemmingType>(m_Settings.Stemming);
    // The file is reached from the root by descriptors, each folder of its
    // canonical path opened without following a link (a path that holds
    // one now was changed since the walk), and its rights and content come
    // from the one descriptor opened.
    OpenFolders();
    const std::string& path = canonical.native();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        throw UnreadableFile(path + ": not a file's canonical path");
    const auto refused = [&path](int error, const char* what) {
        return UnreadableFile(path + ": " + what + ": " +
                              (error == ELOOP ? std::string("a symbolic link stands in the place of the walked file or folder")
                                              : std::error_code(error, std::generic_category()).message()));
    };
    Platform::WalkedFolder::Ptr folder;
    if (const int error = m_Folders->Reach(slash == 0 ? std::string("/") : path.substr(0, slash), *m_Groups, folder))
        throw refused(error, "its folder cannot be reached");
    Platform::OwnedDescriptor file;
    if (const int error = folder->OpenFile(path.substr(slash + 1), O_RDONLY, file))
        throw refused(error, "it cannot be opened");
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0)
        throw refused(errno, "it cannot be opened");
    if (!S_ISREG(status.st_mode))
        throw UnreadableFile(path + ": not a regular file");
    ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
    Platform::KernelReaders readers;
    if (const int error = folder->ReadersOf(file.Get(), status, *m_Groups, readers))
        throw refused(error, "its rights cannot be read");
    if (m_Settings.Shared && !readers.LetsEveryoneThrough())
        throw NotShared(path + ": not every account may read it");
    const Tolvan::SecurityAccess rights = FileDocuments::RightsOfReaders(readers);
    Vorsk::SmartPtr<Tolvan::Document> document;
    try {
        document = FileDocuments::ReadOpenFileDocument(canonical, file.Get(), converter, tag, source, &rights);
    } catch (const std::system_error& error) {
        throw UnreadableFile(error.what());
    }
    m_Dispatcher->AddCommand(Tolvan::CommandPtr(
        FileDocuments::MakeAddCommand(document, Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_References.Get()))));
}

bool KieIndex::Compact(const std::atomic<bool>* stop)
{
    if (!Commit())
        return false;
    m_Container->Shrink();
    while (m_Container->IsShrinking()) {
        if (stop != nullptr && stop->load()) {
            m_Container->CancelShrink();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Commit();
}

bool KieIndex::Has(const std::u16string& uri)
{
    return m_Dispatcher && !m_Abandoned ? m_Dispatcher->DocumentIsIndexed(KEY, uri, true)
                                        : m_Container->DocumentIsIndexed(uri, KEY);
}

bool KieIndex::Delete(const std::u16string& uri)
{
    if (!Has(uri))
        return false;
    m_Dispatcher->AddCommand(
        Tolvan::CommandPtr(new Tolvan::RemoveDocumentCommand(KEY, uri, true, Tolvan::LogEntryPtr())));
    return true;
}

bool KieIndex::Drain()
{
    Tolvan::CommandDispatcherCore& core = m_Dispatcher->GetCore();
    const auto checkRunning = [&] {
        m_Conversion->CheckRunning();
        // A full index or disk ends the indexing thread (the engine's error
        // is logged); the commands would wait for ever.
        if (!core.GetIndexerManager().IsIndexing())
            throw std::runtime_error("indexing stopped: the index or the disk is full");
    };
    // Woken the moment the last command leaves the spool; the limit only
    // bounds how late a stopped module or indexing thread, or StopWaiting,
    // is noticed.
    while (!core.GetSpooler().WaitForNoPending(100)) {
        if (m_StopWaiting)
            return false;
        checkRunning();
    }
    checkRunning();
    return true;
}

bool KieIndex::Commit()
{
    if (m_Dispatcher && !m_Abandoned && !Drain())
        return false;
    m_Container->Flush();
    return true;
}

void KieIndex::StopWaiting()
{
    m_StopWaiting = true;
    std::lock_guard lock(m_DispatcherMutex);
    // The source's adds no longer wait for a conversion place.
    if (m_Dispatcher)
        m_Dispatcher->StopSource(KEY);
}

std::set<std::u16string> KieIndex::Abandon()
{
    std::set<std::u16string> dropped;
    if (!m_Dispatcher || m_Abandoned)
        return dropped;
    m_Abandoned = true;
    Tolvan::CommandDispatcherCore& core = m_Dispatcher->GetCore();
    // Nothing is applied from now on; what waits is what is dropped.
    core.GetIndexerManager().Stop();
    std::set<std::u16string> whole;
    std::set<std::u16string> members;
    for (const Tolvan::CommandPtr& command : core.GetSpooler().GetContents().pending) {
        switch (command->GetType()) {
        case Tolvan::Command::INTERNAL_ADD:
            members.insert(static_cast<const Tolvan::InternalAddCommand&>(*command).GetParentURI());
            break;
        case Tolvan::Command::ADD_ATTACHMENT:
            members.insert(static_cast<const Tolvan::AddAttachmentCommand&>(*command).GetParentURI());
            break;
        default:
            whole.insert(command->GetURI());
            break;
        }
    }
    // Their conversions stop; what remains (removals) is never applied.
    m_Dispatcher->RemovePendingCommands(KEY);
    dropped = whole;
    for (const std::u16string& parent : members) {
        if (whole.contains(parent))
            continue;
        // Its document went in without all its members: it goes, and the
        // next run indexes the file again whole.
        m_Container->DeleteURIs(parent, KEY, false);
        dropped.insert(parent);
    }
    m_Container->Flush();
    return dropped;
}

std::string KieIndex::ConversionFolder() const
{
    return m_Conversion ? m_Conversion->Folder() : std::string();
}

void KieIndex::ListIndexed(const std::u16string& prefix,
                           const std::function<void(const std::u16string&, const std::string&)>& found) const
{
    constexpr std::uint32_t PAGE = 1000;
    std::u16string start = prefix;
    while (true) {
        std::u16string next;
        Vorsk::RefCountVector<Tolvan::Document, Tolvan::DocumentConstPtr> documents;
        m_Container->GetDocuments(start, KEY, PAGE, false, next, documents);
        for (const Tolvan::DocumentConstPtr& document : documents) {
            if (!document->URI().starts_with(prefix))
                return;
            found(document->URI(), document->ETag());
        }
        if (next.empty() || !next.starts_with(prefix))
            return;
        start = next;
    }
}

std::pair<std::uint64_t, std::uint64_t> KieIndex::Waiting() const
{
    std::pair<std::uint64_t, std::uint64_t> waiting{0, 0};
    if (!m_Dispatcher)
        return waiting;
    for (const auto& [key, count] : m_Dispatcher->GetPendingDocumentsStatistics()) {
        waiting.first += count.waitingForConversion;
        waiting.second += count.waitingForIndexing;
    }
    return waiting;
}

std::map<std::u16string, std::u16string> KieIndex::TakeIndexedByReference()
{
    std::map<std::u16string, std::u16string> reasons = m_References->Take();
    // Kept only where the index holds the document as a reference: the
    // reference pass itself may have failed (the document is then not
    // indexed), or the document been dropped with an interrupted run.
    for (auto reason = reasons.begin(); reason != reasons.end();) {
        std::u16string next;
        Vorsk::RefCountVector<Tolvan::Document, Tolvan::DocumentConstPtr> documents;
        m_Container->GetDocuments(reason->first, KEY, 1, true, next, documents);
        const bool reference =
            !documents.empty() && documents[0]->URI() == reason->first && documents[0]->IsReference();
        reason = reference ? std::next(reason) : reasons.erase(reason);
    }
    return reasons;
}

std::uint32_t KieIndex::DocumentCount() const
{
    return m_Container->GetNumberOfDocumentsInIndex();
}

QueryAnswer KieIndex::Query(const QueryRequest& request) const
{
    QueryRequest asked = request;
    // Inside a user namespace other than the first, the ids this process
    // sees of itself are the namespace's: it is taken for an account that
    // holds only what every account holds.
    if (asked.Identities.empty() && !CallerSeesAll())
        asked.Identities = Platform::InFirstUserNamespace() ? FileDocuments::CallerIdentities()
                                                            : FileDocuments::EveryAccountIdentities();
    return FileDocuments::QueryIndexFolder(*m_Container, KEY, asked);
}

Tolvan::KeywordIndexEngineStatistics KieIndex::Statistics() const
{
    Tolvan::KeywordIndexEngineStatistics statistics;
    m_Container->GetStatistics(statistics, false);
    return statistics;
}

} // namespace Kie
