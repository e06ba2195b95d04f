// Compaction of one slice. Shrink writes a copy of every store into the
// folder "Shrink" under the index files folder, leaving out the deleted
// documents and numbering documents and posting lists densely, while the
// slice goes on answering queries from its live files; ApplyShrink then
// swaps the copy in, or DeleteShrink throws it away.
//
// Shrink, holding WriterLock throughout (no change can reach the slice):
// drains and stops the transactions reader, renumbers the document-id map
// first (it yields the dropped and moved documents every other store
// follows), restarts the slice read-only, copies the stores in a fixed
// order (postings and small terms yield the dropped and moved posting
// lists the lexicon follows), and restarts the slice read-write on its
// live files with a new reader. The copy's "Index.info" is written last,
// through a temporary name, after which every file of the copy and the
// folder are on disk, so a complete "Index.info" in the folder means a
// complete copy. The live id map is then left prepared, refusing changes
// until ApplyShrink commits it or DeleteShrink rolls it back.
//
// Crash safety rests on the container's state files: while a compaction
// is in progress the next start calls DeleteShrink (the live files were
// never written), once it is done ApplyShrink. ApplyShrink moves the files
// one by one with renames that replace their targets, so a second
// ApplyShrink after a crash moves what the first left; the folder goes
// only after the moves are on disk.
//
// Field aliases and per-source ranking settings live only in memory: every
// restart here saves them before Stop and puts them back after Start.

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include "files/KIECrashPoints.h"
#include "OperationFailures.h"
#include "files/SliceConfigReadLock.h"
#include "SliceShrinkSpace.h"

#include <KeywordIndexEngine/FileCollections.h>
#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/FileSmallTerms.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/RankingEngine.h>
#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include <Platform/Utf8.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskLogProgressWrappers.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskPath.h>
#include <VorskThread/VorskThread.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace Tolvan {

namespace SliceShrinkDetail {

constexpr const char* SHRINK_FOLDER = "/Shrink";
constexpr const char* INFO_NAME = "/Index.info";
constexpr const char* INFO_TEMPORARY = "/Index.info.tmp";
// How long one wait for the reader's answer lasts before the conditions are
// tested again.
constexpr std::uint32_t READER_WAIT_MILLISECONDS = 10000;

// The shares of the whole compaction's progress.
constexpr double ID_MAP_DONE = 0.05;
constexpr double SHARE_DOCUMENTS = 0.10;
constexpr double SHARE_POSTINGS = 0.45;
constexpr double SHARE_SMALL_TERMS = 0.05;
constexpr double SHARE_LEXICON = 0.15;
constexpr double SHARE_COLLECTIONS = 0.01;
constexpr double SHARE_SECURITY = 0.01;
constexpr double SHARE_WORD_CORRECTOR = 0.01;
constexpr double SHARE_WILDCARDS = 0.16;

std::atomic<Testing::AvailableSpaceHook> g_AvailableSpaceHook{nullptr};

using Progress = Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>;

// The caller's entry seen as one step: 0 to 1 of the step moves the entry
// from where it stands now by `share`. Null without a caller entry.
Progress StepProgress(const Progress& progress, double share)
{
    if (!progress)
        return Progress();
    return Progress(new Vorsk::LogEntryProgressWrapper(progress, progress->GetProgress(), share));
}

// A step that has nothing to do still takes its share at once.
void FinishStep(const Progress& step)
{
    if (step)
        step->SetProgress(1.0);
}

void ReachStep(Testing::KIECrashPoint point)
{
    Testing::ReachKIECrashPoint(point);
}

std::string WithoutAt(const std::string& name)
{
    return !name.empty() && name.front() == '@' ? name.substr(1) : name;
}

// The regular files directly in `folder`.
std::vector<VorskFile::PathT<char>> FilesIn(const std::string& folder)
{
    std::vector<VorskFile::PathT<char>> listed;
    VorskFile::PathT<char>(folder).GetFileList(listed, "*");
    std::vector<VorskFile::PathT<char>> files;
    for (VorskFile::PathT<char>& path : listed)
        if (path.IsFile())
            files.push_back(std::move(path));
    return files;
}

// Every file of `folder` and the folder's entries on disk.
void SyncFolderContents(const std::string& folder)
{
    for (const VorskFile::PathT<char>& path : FilesIn(folder)) {
        VorskFile::CFileT<std::uint32_t> file(path.FullPath());
        file.Open(VorskFile::CFileBase::MODE_READ_WRITE);
        file.Flush();
        file.Close();
    }
    VorskFile::SyncFolderOf(folder + INFO_NAME);
}

} // namespace SliceShrinkDetail

void Testing::SetAvailableSpaceHook(AvailableSpaceHook hook) noexcept
{
    SliceShrinkDetail::g_AvailableSpaceHook.store(hook);
}

std::uint64_t Detail::AvailableSpace(const std::string& folder)
{
    if (const Testing::AvailableSpaceHook hook = SliceShrinkDetail::g_AvailableSpaceHook.load())
        return hook(folder);
    // The space of a path's Directory(): a name inside the folder asks for
    // the folder itself.
    return VorskFile::PathT<char>(folder + SliceShrinkDetail::INFO_NAME).GetAvailableDiskSpace();
}

// ---- Helpers ------------------------------------------------------------------------------------

std::string KeywordIndexEngine::ShrinkFolder() const
{
    return m_Config->ReadLocked([](const KeywordIndexEngineConfig& config) {
        return config.GetIndexFilesPathAsString() + SliceShrinkDetail::SHRINK_FOLDER;
    });
}

void KeywordIndexEngine::SaveRuntimeState(ShrinkRuntimeState& state) const
{
    state = ShrinkRuntimeState();
    if (m_TermLexicon)
        m_TermLexicon->GetCustomFieldAliases(state.Aliases);
    if (m_Ranking)
        state.Sources = m_Ranking->GetConfig().GetSourceInfoMap();
}

void KeywordIndexEngine::RestoreRuntimeState(const ShrinkRuntimeState& state)
{
    // The lexicon puts the "@" back before both names.
    for (const auto& [alias, field] : state.Aliases)
        m_TermLexicon->AddCustomFieldAlias(SliceShrinkDetail::WithoutAt(alias), SliceShrinkDetail::WithoutAt(field));
    m_Ranking->GetConfig().SetSourceInfoMap(state.Sources);
}

void KeywordIndexEngine::RestartForShrink(bool readOnly, const ShrinkRuntimeState& state)
{
    Stop(false);
    Start(readOnly);
    RestoreRuntimeState(state);
}

void KeywordIndexEngine::RebuildWildcards(const std::u16string& target,
                                          const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress) const
{
    if (!m_WildcardLexicon)
        return;
    // The rotations are rebuilt from the copy's own lexicon, opened on a
    // copy of the settings that points at the copy's folder.
    KeywordIndexEngineInternalConfig copy;
    {
        Detail::SliceConfigReadLock lock(*m_Config);
        copy = *m_Config;
    }
    copy.SetIndexFilesPath(target);
    const Vorsk::SmartPtr<FileIndexedDocuments> documents(new FileIndexedDocuments(copy, true));
    const Vorsk::SmartPtr<FileSmallTerms> smallTerms(new FileSmallTerms(copy, true));
    const Vorsk::SmartPtr<FileIndexedTerms> postings(new FileIndexedTerms(copy, true, false));
    const Vorsk::SmartPtr<Lexicon> lexicon(new Lexicon(copy, postings, smallTerms, documents, true));
    const Vorsk::SmartPtr<RotatedLexicon> rotated(new RotatedLexicon(copy, false));
    m_WildcardLexicon->Shrink(rotated, *lexicon, progress.Get(), m_ShrinkCancelled);
}

void KeywordIndexEngine::WaitUntilReaderIdle()
{
    m_ReaderIdleEvent.Reset();
    m_ReaderPauseRequest = true;
    m_ReaderWakeEvent.Set();
    // The reader clears the request when a fresh listing finds nothing;
    // Stop and CancelShrink clear it too, and a Stop that began before the
    // request was set ends the wait by its flag. A reader that has ended
    // never answers, so the wait ends with an error rather than holding
    // WriterLock for ever.
    while (m_ReaderPauseRequest && !m_ShrinkCancelled && !m_Stopping) {
        if (m_ReaderFailed) {
            m_ReaderPauseRequest = false;
            throw KIEException(KIE_MESSAGE(KIEMessages::READER_NOT_RUNNING));
        }
        m_ReaderIdleEvent.Wait(SliceShrinkDetail::READER_WAIT_MILLISECONDS);
    }
}

// ---- Shrink ----------------------------------------------------------------------------------------

void KeywordIndexEngine::Shrink(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                                const Vorsk::FastVector<IdChange>& documentIDChanges)
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::Shrink", [&] {
        m_ShrinkCancelled = false;
        CheckState(CHECK_STARTED | CHECK_WRITABLE);

        // The copy is written beside the live files: it needs as much room
        // as they take (equal is enough).
        const std::uint64_t used = GetDiskSpaceUsed();
        const std::uint64_t available = m_Config->ReadLocked([](const KeywordIndexEngineConfig& config) {
            return Detail::AvailableSpace(config.GetIndexFilesPathAsString());
        });
        if (available < used)
            throw VorskFile::FileNotEnoughFreeSpace(
                KIE_MESSAGE(KIEMessages::NO_SPACE_TO_COMPACT, static_cast<std::int32_t>(used >> 20)));

        const std::string folder = ShrinkFolder();
        VorskFile::PathT<char>(folder).CreateDir();
        SliceShrinkDetail::ReachStep(Testing::KIECrashPoint::SLICE_SHRINK_STEP);
        ShrinkUnderWriterLock(folder, progress, documentIDChanges);
    });
    // A cancelled compaction is no failure: its copy goes at once.
    if (m_ShrinkCancelled)
        DeleteShrink();
}

void KeywordIndexEngine::ShrinkUnderWriterLock(const std::string& folder,
                                               const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                                               const Vorsk::FastVector<IdChange>& documentIDChanges)
{
    using namespace SliceShrinkDetail;
    constexpr Testing::KIECrashPoint STEP = Testing::KIECrashPoint::SLICE_SHRINK_STEP;
    const std::atomic<bool>& cancel = m_ShrinkCancelled;

    VorskThread::CriticalSectionLock writer(m_WriterLock);
    CheckState(CHECK_STARTED | CHECK_WRITABLE);

    // Every committed transaction reaches the stores before they are
    // copied.
    WaitUntilReaderIdle();
    if (m_Stopping)
        throw KIEIndexNotStarted(std::u16string());
    if (!cancel) {
        m_ReaderStopRequest = true;
        m_ReaderWakeEvent.Set();
        // The last reference waits for the thread to end.
        m_ReaderThread = Vorsk::RefCount<VorskThread::Thread>();
    }
    ReachStep(STEP);

    // The copy's information: the magic and the shingle count here, then
    // each store's section in the order the slice reads them back.
    Vorsk::ByteStreamBuf compressed;
    VorskCompression::ZLib compressor(INFO_COMPRESSION_LEVEL, INFO_MEMORY_LEVEL, INFO_WINDOW_BITS);
    VorskCompression::OCompressedBufferT<unsigned int> info(&compressed, &compressor, INFO_BUFFER_SIZE);
    Vorsk::BinaryStream infoStream(info);
    infoStream << static_cast<std::int32_t>(m_DocumentsWithShingles);

    const std::uint32_t currentDocumentID = m_DocIdIndex->GetCurrentDocId();
    Vorsk::FastVector<std::uint32_t> droppedDocuments;
    Vorsk::FastVector<IdChange> movedDocuments;
    if (!cancel) {
        m_DocIdIndex->Shrink(Platform::WidenUtf8(folder), documentIDChanges, droppedDocuments, movedDocuments,
                             cancel);
        if (progress)
            progress->SetProgress(ID_MAP_DONE);
    }
    ReachStep(STEP);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> documentMap;
    documentMap.reserve(movedDocuments.size());
    for (const IdChange& change : movedDocuments)
        documentMap.emplace_back(change.OldID, change.NewID);

    // Queries go on from the live files, opened read-only, while they are
    // copied.
    ShrinkRuntimeState saved;
    {
        const VorskThread::WriteLockScope state(m_StateLock);
        SaveRuntimeState(saved);
        if (!cancel) {
            m_ShrinkLeftReadOnly = true;
            RestartForShrink(true, saved);
        }
    }
    ReachStep(STEP);

    const std::u16string target = Platform::WidenUtf8(folder);
    Vorsk::FastVector<std::uint32_t> droppedLists;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> movedLists;
    // Each store only while no cancel came; the first ends the chain.
    const std::pair<double, std::function<void(const Progress&)>> stores[] = {
        {SHARE_DOCUMENTS,
         [&](const Progress& step) { m_Documents->Shrink(target, info, droppedDocuments, documentMap, step, cancel); }},
        {SHARE_POSTINGS,
         [&](const Progress& step) {
             m_Postings->Shrink(target, currentDocumentID, droppedDocuments, documentMap, droppedLists, movedLists,
                                step, cancel);
         }},
        {SHARE_SMALL_TERMS,
         [&](const Progress& step) {
             m_SmallTerms->Shrink(target, droppedDocuments, documentMap, droppedLists, movedLists, step, cancel);
         }},
        {SHARE_LEXICON,
         [&](const Progress& step) {
             m_TermLexicon->Shrink(target, info, droppedDocuments, documentMap, droppedLists, movedLists, step,
                                   cancel);
         }},
        {SHARE_COLLECTIONS,
         [&](const Progress& step) { m_Collections->Shrink(target, droppedDocuments, documentMap, step, cancel); }},
        {SHARE_SECURITY,
         [&](const Progress& step) {
             if (m_Security)
                 m_Security->Shrink(target, droppedDocuments, documentMap, step, cancel);
         }},
        // Its files stay as they are; only its total goes into the copy's
        // information.
        {SHARE_WORD_CORRECTOR,
         [&](const Progress&) {
             if (m_WordCorrector)
                 m_WordCorrector->Shrink(target, info, cancel);
         }},
        {SHARE_WILDCARDS, [&](const Progress& step) { RebuildWildcards(target, step); }},
    };
    for (const auto& [share, compact] : stores) {
        if (cancel)
            break;
        const Progress step = StepProgress(progress, share);
        compact(step);
        // A store the slice lacks takes its share at once.
        FinishStep(step);
        ReachStep(STEP);
    }
    info.EndRun();

    // Back to read-write on the live files, with a new reader (whose start
    // clears the cancel flag: a cancel seen so far is kept).
    const VorskThread::WriteLockScope state(m_StateLock);
    const bool cancelled = cancel;
    RestartForShrink(false, saved);
    m_ShrinkLeftReadOnly = false;
    if (cancelled)
        m_ShrinkCancelled = true;
    ReachStep(STEP);
    if (cancel)
        return;

    const std::string temporary = folder + INFO_TEMPORARY;
    {
        VorskFile::CFileT<std::uint32_t> file(temporary);
        file.Open(VorskFile::CFileBase::MODE_CREATE);
        const std::uint8_t magic[4] = {INFO_MAGIC & 0xFF, (INFO_MAGIC >> 8) & 0xFF, (INFO_MAGIC >> 16) & 0xFF,
                                       INFO_MAGIC >> 24};
        file.Write(magic, 1, sizeof(magic));
        const std::string& bytes = compressed.Bytes();
        file.Write(bytes.data(), 1, static_cast<std::uint32_t>(bytes.size()));
        file.Flush();
        file.Close();
    }
    ReachStep(STEP);
    SyncFolderContents(folder);
    VorskFile::DurableRename(temporary, folder + INFO_NAME);
    ReachStep(STEP);
    // The live map refuses changes until ApplyShrink or DeleteShrink.
    m_DocIdIndex->PreCommit();
    ReachStep(STEP);
    if (progress)
        progress->SetProgress(1.0);
}

// ---- ApplyShrink, CancelShrink, DeleteShrink ---------------------------------------------------------

void KeywordIndexEngine::ApplyShrink()
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::ApplyShrink", [&] {
        constexpr Testing::KIECrashPoint STEP = Testing::KIECrashPoint::SLICE_APPLY_SHRINK_STEP;
        const VorskThread::WriteLockScope state(m_StateLock);
        const std::string indexFolder =
            m_Config->ReadLocked([](const KeywordIndexEngineConfig& config) { return config.GetIndexFilesPathAsString(); });
        const std::string folder = indexFolder + SliceShrinkDetail::SHRINK_FOLDER;
        if (!VorskFile::PathT<char>(folder).IsDirectory()) {
            m_ShrinkCancelled = false;
            return;
        }

        // The live map's prepared commit is settled before its file is
        // replaced; a stopped slice opens it for this.
        if (m_DocIdIndex) {
            m_DocIdIndex->Commit();
        } else {
            Vorsk::SmartPtr<FileDocIdIndexId> idMap;
            {
                Detail::SliceConfigReadLock lock(*m_Config);
                idMap = new FileDocIdIndexId(*m_Config, false);
            }
            idMap->Commit();
        }
        SliceShrinkDetail::ReachStep(STEP);

        const bool started = IsStarted();
        const bool readOnly = m_ReadOnly;
        ShrinkRuntimeState saved;
        if (started)
            SaveRuntimeState(saved);
        Stop(false);
        SliceShrinkDetail::ReachStep(STEP);

        for (const VorskFile::PathT<char>& file : SliceShrinkDetail::FilesIn(folder)) {
            // One rename replaces the live file, and is on disk before the
            // next: a crash leaves each file old or new, never missing.
            VorskFile::DurableRename(file.FullPath(), indexFolder + "/" + file.FileName());
            SliceShrinkDetail::ReachStep(STEP);
        }
        VorskFile::PathT<char>(folder).RecursiveDelete(true);
        VorskFile::SyncFolderOf(folder);
        SliceShrinkDetail::ReachStep(STEP);

        if (started) {
            DoRecovery(true);
            Start(readOnly);
            RestoreRuntimeState(saved);
        }
        m_ShrinkLeftReadOnly = false;
        m_ShrinkCancelled = false;
    });
}

void KeywordIndexEngine::CancelShrink()
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::CancelShrink", [&] {
        m_ShrinkCancelled = true;
        // A Shrink waiting for the reader wakes at once.
        m_ReaderPauseRequest = false;
        m_ReaderIdleEvent.Set();
    });
}

void KeywordIndexEngine::DeleteShrink()
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::DeleteShrink", [&] {
        constexpr Testing::KIECrashPoint STEP = Testing::KIECrashPoint::SLICE_DELETE_SHRINK_STEP;
        const std::string folder = ShrinkFolder();
        if (VorskFile::PathT<char>(folder).IsDirectory()) {
            // "Index.info" first: a copy without it is never taken for a
            // complete one.
            const std::string info = folder + SliceShrinkDetail::INFO_NAME;
            if (VorskFile::PathT<char>(info).IsFile()) {
                VorskFile::PathT<char>(info).Delete(false);
                VorskFile::SyncFolderOf(info);
                SliceShrinkDetail::ReachStep(STEP);
            }
            for (const VorskFile::PathT<char>& file : SliceShrinkDetail::FilesIn(folder)) {
                VorskFile::PathT<char>(file.FullPath()).Delete(false);
                SliceShrinkDetail::ReachStep(STEP);
            }
            VorskFile::PathT<char>(folder).RecursiveDelete(false);
            VorskFile::SyncFolderOf(folder);
        }

        VorskThread::CriticalSectionLock writer(m_WriterLock);
        if (m_DocIdIndex) {
            // Undoes the prepared commit Shrink left.
            m_DocIdIndex->Rollback();
            SliceShrinkDetail::ReachStep(STEP);
        }
        if (m_ShrinkLeftReadOnly && IsStarted()) {
            // A Shrink failed while the slice served read-only: back to
            // read-write with a new reader.
            const VorskThread::WriteLockScope state(m_StateLock);
            ShrinkRuntimeState saved;
            SaveRuntimeState(saved);
            RestartForShrink(false, saved);
        } else if (IsStarted() && !m_ReadOnly && m_ReaderThread.IsNull()) {
            // A Shrink stopped the reader and did not restart the slice.
            ReadInfoFile(false);
            StartTransactionsReader();
        }
        m_ShrinkLeftReadOnly = false;
        m_ShrinkCancelled = false;
    });
}

// ---- Free space ---------------------------------------------------------------------------------------

bool KeywordIndexEngine::HasEnoughFreeSpaceToShrink() const
{
    return OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::HasEnoughFreeSpaceToShrink", [&] {
        const std::uint64_t used = GetDiskSpaceUsed();
        const std::uint64_t available = m_Config->ReadLocked([](const KeywordIndexEngineConfig& config) {
            return Detail::AvailableSpace(config.GetIndexFilesPathAsString());
        });
        return used < available;
    });
}

} // namespace Tolvan
