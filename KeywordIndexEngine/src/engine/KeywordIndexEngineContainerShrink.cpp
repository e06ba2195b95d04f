// The container's compaction: the thread "ShrinkThread", its cancel, the
// free-space check, the swap of the compacted files and the settling of a
// compaction that a crash interrupted.
//
// Crash safety rests on two names in the index folder. "IndexShrink.inp"
// exists from before the first compacted byte is written until every
// compacted file and folder (the URI store's in "KIECShrink", each slice's
// "Shrink" folder, the documents manager's copies) is on disk; it is then
// renamed to "IndexShrink.inp.done", durably, and the swap begins. Every
// step of the swap can run again, so a start that finds ".done" finishes
// it, and a start that finds ".inp" throws the compacted copies away and
// keeps the live files, which compaction never touched before ".done".

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>
#include <KeywordIndexEngine/KeywordIndexEngineOperation.h>

#include "KIECShrinkState.h"
#include "KIECTransactionState.h"
#include "OperationFailures.h"
#include "SliceShrinkSpace.h"

#include <Platform/ComputerName.h>
#include <Platform/Utf8.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskLogProgressWrappers.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskThread/VorskFunction.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tolvan {

namespace KIECShrinkDetail {

constexpr const char* IN_PROGRESS_NAME = "IndexShrink.inp";
constexpr const char* DONE_NAME = "IndexShrink.inp.done";
constexpr const char* URI_FOLDER_NAME = "KIECShrink";
// Shares of the progress: URI store, slices, documents manager; the swap
// reports SLICES_SWAPPED after the slices.
constexpr double URI_SHARE = 0.2;
constexpr double SLICES_SHARE = 0.6;
constexpr double DOCUMENTS_SHARE = 0.15;
constexpr double SLICES_SWAPPED = 0.85;

void SetProgress(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress, double value)
{
    if (progress)
        progress->SetProgress(value);
}

// Pauses the participants first to last, and resumes those it paused,
// first to last, when it goes.
class CommitWrappersPause {
public:
    explicit CommitWrappersPause(const std::vector<Vorsk::SmartPtr<CommitWrapper>>& wrappers) : m_Wrappers(wrappers)
    {
        for (const auto& wrapper : m_Wrappers) {
            wrapper->Pause();
            ++m_Paused;
        }
    }
    ~CommitWrappersPause()
    {
        for (std::size_t index = 0; index < m_Paused; ++index) {
            try {
                m_Wrappers[index]->Resume();
            } catch (...) {
                // The others are resumed all the same.
            }
        }
    }
    CommitWrappersPause(const CommitWrappersPause&) = delete;
    CommitWrappersPause& operator=(const CommitWrappersPause&) = delete;

private:
    const std::vector<Vorsk::SmartPtr<CommitWrapper>>& m_Wrappers;
    std::size_t m_Paused = 0;
};

// fsync of one file or folder; a failure names it.
void SyncPath(const std::filesystem::path& path, bool folder)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + path.string() + " to flush it");
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throw std::system_error(error, std::generic_category(), "cannot flush " + path.string());
}

// Every file and folder under `folder`, and the folder itself, on disk.
void SyncTree(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_directory())
            SyncPath(entry.path(), true);
        else if (entry.is_regular_file())
            SyncPath(entry.path(), false);
    }
    SyncPath(folder, true);
}

bool IsFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

void RemoveFileIfPresent(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::remove(path, error) && error)
        throw std::system_error(error, "cannot delete " + path);
}

// Case-insensitive in ASCII, as computer names are.
bool SameComputerName(const std::u16string& left, const std::u16string& right)
{
    if (left.size() != right.size())
        return false;
    for (std::size_t index = 0; index < left.size(); ++index) {
        char16_t a = left[index];
        char16_t b = right[index];
        if (a >= u'a' && a <= u'z')
            a = static_cast<char16_t>(a - u'a' + u'A');
        if (b >= u'a' && b <= u'z')
            b = static_cast<char16_t>(b - u'a' + u'A');
        if (a != b)
            return false;
    }
    return true;
}

// The file system of `path`, when it can be asked.
bool DeviceOf(const std::string& path, dev_t& device)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    device = status.st_dev;
    return true;
}

// One NORMAL line in the log.
template <class Text>
void LogLine(Vorsk::LogCallInterface* log, const Text& text)
{
    if (log)
        log->AddEntry(text, Vorsk::LogEntryCallInterface::NORMAL);
}

} // namespace KIECShrinkDetail

void KIECShrinkStateDeleter::operator()(KIECShrinkState* state) const noexcept
{
    delete state;
}

KIECShrinkState* KeywordIndexEngineContainer::NewShrinkState()
{
    return new KIECShrinkState();
}

std::string KeywordIndexEngineContainer::ShrinkPath(const char* name) const
{
    KIECLocks::SettingsReadLock settings(m_Config);
    return m_Config.GetIndexFilesPathAsString() + "/" + name;
}

// ---- Requests ---------------------------------------------------------------------------------------

void KeywordIndexEngineContainer::CheckFreeSpaceForShrink() const
{
    using namespace KIECShrinkDetail;
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::CheckFreeSpaceForShrink", [&] {
        KIECLocks::SettingsReadLock settings(m_Config);
        VorskThread::ReadLockScope structure(m_StructureLock);
        const std::string folder = m_Config.GetIndexFilesPathAsString();
        const KIECTransactionState& state = *m_Transaction;
        std::uint64_t needed = m_Config.GetMinimumDiskSpace();
        if (state.LinkGraph)
            needed += state.LinkGraph->GetSizeInBytes();
        {
            VorskThread::ReadLockScope records(state.URIStoreLock);
            if (!m_URIStore.IsNull())
                needed += m_URIStore->GetDiskSpaceUsed();
        }
        if (state.CachedDocuments)
            needed += state.CachedDocuments->GetSizeInBytes();

        dev_t indexDevice{};
        const bool indexDeviceKnown = DeviceOf(folder, indexDevice);
        const std::u16string here = Platform::ComputerName();
        for (KeywordIndexEngineCallInterface* slice : m_AllSlices) {
            if (!slice->HasEnoughFreeSpaceToShrink())
                throw VorskFile::FileNotEnoughFreeSpace(
                    KIE_MESSAGE(KIEMessages::NO_SPACE_ON_TO_COMPACT, slice->GetHostName(),
                                static_cast<std::int32_t>(slice->GetDiskSpaceUsed() >> 20)));
            // Only a copy written to this very file system takes room that
            // the container's own copies need too.
            dev_t sliceDevice{};
            if (indexDeviceKnown && SameComputerName(slice->GetHostName(), here) &&
                DeviceOf(Platform::NarrowToUtf8(slice->GetIndexFilesPath()), sliceDevice) &&
                sliceDevice == indexDevice)
                needed += slice->GetDiskSpaceUsed();
        }
        if (Detail::AvailableSpace(folder) < needed)
            throw VorskFile::FileNotEnoughFreeSpace(
                KIE_MESSAGE(KIEMessages::NO_SPACE_TO_COMPACT, static_cast<std::int32_t>(needed >> 20)));
    });
}

void KeywordIndexEngineContainer::Shrink()
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::Shrink", [&] {
        KIECShrinkState& shrink = *m_Shrink;
        VorskThread::CriticalSectionLock lock(shrink.ShrinkLock);
        if (m_Shrinking)
            return;
        // The thread would need a writable, open index: refused here, so
        // that no thread fails on it.
        if (!IsStarted())
            throw KIEIndexNotStarted();
        if (m_ReadOnly)
            throw KIEIndexReadOnly();
        shrink.Cancelled = false;
        m_Shrinking = true;
        try {
            shrink.Worker = Vorsk::RefCount<VorskThread::Thread>(new VorskThread::Thread(
                "ShrinkThread", VorskThread::MakeFunction(this, &KeywordIndexEngineContainer::ShrinkThread)));
            shrink.Worker->Run();
        } catch (...) {
            m_Shrinking = false;
            throw;
        }
    });
}

void KeywordIndexEngineContainer::CancelShrink()
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::CancelShrink", [&] {
        KIECShrinkState& shrink = *m_Shrink;
        VorskThread::CriticalSectionLock lock(shrink.ShrinkLock);
        Vorsk::RefCount<VorskThread::Thread> worker;
        {
            VorskThread::ReadLockScope structure(m_StructureLock);
            if (!m_Shrinking)
                return;
            shrink.Cancelled = true;
            for (const auto& [physicalID, index] : m_PhysicalIndexes)
                ForEachSlice(index, [](KeywordIndexEngineCallInterface& slice) { slice.CancelShrink(); });
            worker = std::move(shrink.Worker);
            shrink.Worker = {};
            // The thread's own steps take the structure lock: it is let go
            // before the wait.
        }
        if (!worker.IsNull())
            worker->Join(0);
    });
}

std::int32_t KeywordIndexEngineContainer::ShrinkCompletionPct() const
{
    KIECShrinkState& shrink = *m_Shrink;
    VorskThread::CriticalSectionLock lock(shrink.ProgressLock);
    if (!m_Shrinking || !shrink.Progress)
        return -1;
    return static_cast<std::int32_t>(shrink.Progress->GetProgress() * 100);
}

// ---- The thread ----------------------------------------------------------------------------------------

void* KeywordIndexEngineContainer::ShrinkThread(void*)
{
    using namespace KIECShrinkDetail;
    KIECShrinkState& shrink = *m_Shrink;
    KIECTransactionState& state = *m_Transaction;
    try {
        // Released in reverse: CommitLock, StateLock, the participants'
        // Unlock, then their Resume.
        CommitWrappersPause paused(state.CommitWrappers);
        KIECLocks::CommitWrappersLock locked(state.CommitWrappers);
        VorskThread::WriteLockScope stateLock(m_StateLock);
        VorskThread::WriteLockScope commitLock(state.CommitLock);
        {
            Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> progress(
                new Vorsk::LogEntry(m_Log, KIE_MESSAGE(KIEMessages::COMPACTING), Vorsk::LogEntryCallInterface::NORMAL));
            progress->SetProgress(0);
            {
                VorskThread::CriticalSectionLock lock(shrink.ProgressLock);
                shrink.Progress = progress;
            }
            struct ProgressDrop {
                KIECShrinkState& shrink;
                ~ProgressDrop()
                {
                    VorskThread::CriticalSectionLock lock(shrink.ProgressLock);
                    shrink.Progress = nullptr;
                }
            } drop{shrink};
            Vorsk::LogEntryCloser closer(progress);

            // A cancelled compaction leaves the URI store without its
            // transaction log (its Shrink discards it): the next addition
            // needs a new one.
            const auto throwAway = [&] {
                DeleteShrink();
                VorskThread::ReadLockScope records(state.URIStoreLock);
                if (!IsFile(ShrinkPath(KIECFileURIDocument::FILE_PREFIX) + ".trn"))
                    m_URIStore->BeginTransaction();
            };
            try {
                if (!PrepareShrink(progress))
                    throwAway();
            } catch (const VorskFile::FileNotEnoughFreeSpace&) {
                throwAway();
                OperationFailures::LogCurrentException(m_Log.Get(), u"");
                shrink.Cancelled = true;
            }
        }
        m_Shrinking = false;
        LogLine(m_Log.Get(), shrink.Cancelled ? KIE_MESSAGE(KIEMessages::COMPACTION_CANCELED)
                                              : KIE_MESSAGE(KIEMessages::COMPACTION_COMPLETED));
        EnableCommit();
    } catch (...) {
        // Shrinking stays set and commits stay disabled: the state files
        // left behind are settled at the next start.
        OperationFailures::LogCurrentException(m_Log.Get(), u" : KeywordIndexEngineContainer::ShrinkThread");
        throw;
    }
    return nullptr;
}

bool KeywordIndexEngineContainer::PrepareShrink(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress)
{
    using namespace KIECShrinkDetail;
    KIECTransactionState& state = *m_Transaction;
    const std::atomic<bool>& cancelled = m_Shrink->Cancelled;

    Flush();
    {
        VorskThread::ReadLockScope commit(state.CommitLock);
        state.CommitEnableCount.store(0);
    }
    CheckFreeSpaceForShrink();
    if (cancelled)
        return false;

    const std::string inProgress = ShrinkPath(IN_PROGRESS_NAME);
    {
        const int fd = ::open(inProgress.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::system_error(errno, std::generic_category(), "cannot create " + inProgress);
        ::close(fd);
        VorskFile::SyncFolderOf(inProgress);
    }
    const std::string uriFolder = ShrinkPath(URI_FOLDER_NAME);
    std::filesystem::remove_all(uriFolder);
    std::filesystem::create_directory(uriFolder);
    if (cancelled)
        return false;

    KIECFileURIDocument::IdPairs pairs;
    m_URIStore->Shrink(uriFolder, pairs, cancelled, progress, URI_SHARE);
    if (cancelled)
        return false;

    Vorsk::FastVector<IdChange> changes;
    changes.reserve(pairs.size());
    for (const KIECFileURIDocument::DocumentIDChange& pair : pairs)
        changes.push_back(IdChange{pair.OldID, pair.NewID});
    {
        VorskThread::ReadLockScope structure(m_StructureLock);
        if (!m_AllSlices.empty()) {
            Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> span(
                new Vorsk::LogEntryProgressWrapper(progress, progress->GetProgress(), SLICES_SHARE));
            Vorsk::SmartPtr<Vorsk::LogEntryAverageProgressWrapper> average(
                new Vorsk::LogEntryAverageProgressWrapper(span, static_cast<std::uint32_t>(m_AllSlices.size())));
            RunOperationOnSlices(state.OperationPool,
                                 Vorsk::RefCount<KeywordIndexEngineOperation>(new KIEShrinkOperation(average, 0, &changes)),
                                 m_AllSlices);
        }
    }
    if (cancelled)
        return false;

    {
        Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> span(
            new Vorsk::LogEntryProgressWrapper(progress, progress->GetProgress(), DOCUMENTS_SHARE));
        state.CachedDocuments->Shrink(span, cancelled);
    }
    if (cancelled)
        return false;

    // Prepared. Each slice flushed its own folder; the URI store's copy is
    // flushed here, so that ".done" never names a copy a power cut could
    // still take away.
    SyncTree(uriFolder);
    VorskFile::DurableRename(inProgress, ShrinkPath(DONE_NAME));
    {
        VorskThread::WriteLockScope records(state.URIStoreLock);
        m_URIStore = nullptr;
        ApplyShrink();
        KIECLocks::SettingsReadLock settings(m_Config);
        m_URIStore = new KIECFileURIDocument(m_Config, m_ReadOnly);
        m_URIStore->RecoveryDone();
        m_URIStore->BeginTransaction();
    }
    UpdateFixedResults(true);
    return true;
}

// ---- Swap, discard, recovery ------------------------------------------------------------------------

void KeywordIndexEngineContainer::ApplyShrink()
{
    using namespace KIECShrinkDetail;
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> progress;
    {
        VorskThread::CriticalSectionLock lock(m_Shrink->ProgressLock);
        progress = m_Shrink->Progress;
    }
    {
        VorskThread::ReadLockScope structure(m_StructureLock);
        RunOperationOnSlices(m_Transaction->OperationPool,
                             Vorsk::RefCount<KeywordIndexEngineOperation>(new KIEApplyShrinkOperation()), m_AllSlices);
    }
    SetProgress(progress, SLICES_SWAPPED);

    std::string folder;
    {
        KIECLocks::SettingsReadLock settings(m_Config);
        folder = m_Config.GetIndexFilesPathAsString();
    }
    const std::filesystem::path uriFolder = folder + "/" + URI_FOLDER_NAME;
    if (std::filesystem::is_directory(uriFolder)) {
        // A rename replaces the live file in one step; what a crash leaves
        // in the folder is moved by the next run.
        bool moved = false;
        for (const auto& entry : std::filesystem::directory_iterator(uriFolder)) {
            if (!entry.is_regular_file())
                continue;
            const std::filesystem::path target = std::filesystem::path(folder) / entry.path().filename();
            std::filesystem::rename(entry.path(), target);
            moved = true;
        }
        if (moved)
            SyncPath(folder, true);
        std::filesystem::remove_all(uriFolder);
    }
    if (m_Transaction->CachedDocuments)
        m_Transaction->CachedDocuments->ApplyShrink();
    SetProgress(progress, 1.0);
    const std::string done = folder + "/" + DONE_NAME;
    RemoveFileIfPresent(done);
    VorskFile::SyncFolderOf(done);
}

void KeywordIndexEngineContainer::DeleteShrink()
{
    using namespace KIECShrinkDetail;
    {
        VorskThread::ReadLockScope structure(m_StructureLock);
        for (const auto& [physicalID, index] : m_PhysicalIndexes)
            ForEachSlice(index, [](KeywordIndexEngineCallInterface& slice) { slice.DeleteShrink(); });
    }
    std::filesystem::remove_all(ShrinkPath(URI_FOLDER_NAME));
    if (m_Transaction->CachedDocuments)
        m_Transaction->CachedDocuments->CancelShrink();
    const std::string inProgress = ShrinkPath(IN_PROGRESS_NAME);
    RemoveFileIfPresent(inProgress);
    RemoveFileIfPresent(ShrinkPath(DONE_NAME));
    VorskFile::SyncFolderOf(inProgress);
}

void KeywordIndexEngineContainer::RecoverShrink()
{
    using namespace KIECShrinkDetail;
    if (IsFile(ShrinkPath(IN_PROGRESS_NAME))) {
        Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry(
            m_Log, KIE_MESSAGE(KIEMessages::COMPACTION_RETURNING), Vorsk::LogEntryCallInterface::NORMAL));
        Vorsk::LogEntryCloser closer(entry);
        DeleteShrink();
    } else if (IsFile(ShrinkPath(DONE_NAME))) {
        Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry(
            m_Log, KIE_MESSAGE(KIEMessages::COMPACTION_RETRIEVING), Vorsk::LogEntryCallInterface::NORMAL));
        Vorsk::LogEntryCloser closer(entry);
        ApplyShrink();
    }
}

} // namespace Tolvan
