// The instance's part in the index container's two-phase commit: the
// configuration files on disk change only inside the container's commit,
// so that after a crash the index and the configuration describe the same
// state.
//
// States of the files, as seen from outside:
//
//   state            current file        last file           config.trn  precommit.flg
//   steady           last commit         copy of current     absent      absent
//   changes pending  last commit         copy of current     present     absent
//   saving           being rewritten     previous            present     present
//   pre-committed    new configuration   previous            present     absent
//   committed        new configuration   copy of current     absent      absent
//
// A change request moves steady to changes pending; a container commit
// runs PreCommit and Commit and ends steady. The container's recovery at
// start calls Commit when its own marker says every participant had
// pre-committed, else Rollback, which brings saving and pre-committed back
// to changes pending: the configuration that the transaction file's
// records start from is then in both files again.
//
// Every file that a step creates, replaces or removes is on the disk (the
// file and its folder flushed) before the next step begins, so the states
// above hold after a power cut as well.

#include <KytoInstance/Instance.h>

#include "InstanceConfigFiles.h"
#include "InstanceConfigTransactionSteps.h"

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskPath.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace Tolvan {

namespace InstanceConfigTransaction {

namespace {

std::atomic<void (*)(Step)> g_StepObserver{nullptr};

void Done(Step step)
{
    if (const auto observer = g_StepObserver.load())
        observer(step);
}

using Path = VorskFile::PathT<char>;

// Replaces `destination` by a copy of `source` in one step, the copy on
// the disk before it takes the name and the name on the disk after.
void CopyDurably(const std::string& source, const std::string& destination)
{
    Path(source).Copy(destination, true);
    VorskFile::SyncFolderOf(destination);
}

// Removes a file (a missing one is no error) and makes the removal durable.
void DeleteDurably(const std::string& path, bool force)
{
    Path(path).Delete(force);
    VorskFile::SyncFolderOf(path);
}

// An empty file, the owner's alone, on the disk with its name.
void CreateMarker(const std::string& path)
{
    VorskFile::CFileT<unsigned int> marker(path);
    marker.Open(VorskFile::CFileBase::MODE_CREATE_NEW);
    marker.Flush();
    marker.Close();
    VorskFile::SyncFolderOf(path);
}

// Whether two files hold the same bytes.
bool SameContent(const std::string& first, const std::string& second)
{
    VorskFile::CFileT<std::uint64_t> one(first, VorskFile::CFileBase::SEQUENTIAL);
    VorskFile::CFileT<std::uint64_t> other(second, VorskFile::CFileBase::SEQUENTIAL);
    one.Open(VorskFile::CFileBase::MODE_READ);
    other.Open(VorskFile::CFileBase::MODE_READ);
    if (one.Size() != other.Size())
        return false;
    constexpr std::uint32_t PIECE = 64 * 1024;
    const std::unique_ptr<char[]> left(new char[PIECE]);
    const std::unique_ptr<char[]> right(new char[PIECE]);
    for (;;) {
        const std::uint32_t read = one.Read(left.get(), 1, PIECE, false);
        if (other.Read(right.get(), 1, PIECE, false) != read || std::memcmp(left.get(), right.get(), read) != 0)
            return false;
        if (read == 0)
            return true;
    }
}

} // namespace

void SetStepObserver(void (*observer)(Step step))
{
    g_StepObserver = observer;
}

} // namespace InstanceConfigTransaction

namespace ICT = InstanceConfigTransaction;

void Instance::Pause() const {}

void Instance::Resume() const {}

// The committing thread holds the lock for reading from Lock to Unlock: no
// reload of the configuration overlaps a commit, and a change request,
// which takes it for writing, waits for the commit to end.
void Instance::Lock() const
{
    m_ConfigLock.ReadLock();
}

void Instance::Unlock() const
{
    m_ConfigLock.ReadUnlock();
}

// The documents of the transaction play no part.
void Instance::PreCommit(const ProcessedDocumentSet&)
{
    // Without changes since the last save, the files stay as they are, even
    // when they differ.
    if (!InstanceConfigFiles::IsFile(InstanceConfigFiles::TransactionFile(m_CurrentConfigFile)))
        return;
    const std::string marker = InstanceConfigFiles::PreCommitMarker(m_CurrentConfigFile);
    // A marker left by a save that failed earlier in this process means the
    // current file may be half written, while the last file still holds the
    // previous configuration: it is kept, and so is the marker.
    const bool interrupted = InstanceConfigFiles::IsFile(marker);
    // The last file becomes a copy of the current one; a missing last file
    // is made. After the first-time setup there is no current file yet, and
    // the last file is already the previous configuration.
    if (!interrupted && InstanceConfigFiles::IsFile(m_CurrentConfigFile))
        ICT::CopyDurably(m_CurrentConfigFile, m_LastConfigFile);
    ICT::Done(ICT::PRECOMMIT_LAST_KEPT);
    if (!interrupted)
        ICT::CreateMarker(marker);
    ICT::Done(ICT::PRECOMMIT_MARKER_CREATED);
    // The save flushes the file; a new file's name needs its folder flushed.
    m_Config->Save(m_CurrentConfigFile);
    VorskFile::SyncFolderOf(m_CurrentConfigFile);
    ICT::Done(ICT::PRECOMMIT_SAVED);
    // Should the removal fail, the marker left behind makes the next
    // Rollback restore the previous configuration.
    ICT::DeleteDurably(marker, false);
    ICT::Done(ICT::PRECOMMIT_MARKER_DELETED);
}

void Instance::Commit() const
{
    const std::string transaction = InstanceConfigFiles::TransactionFile(m_CurrentConfigFile);
    if (!InstanceConfigFiles::IsFile(transaction))
        return;
    // The copy replaces the last file by a rename: there is a last file at
    // every moment, the old one or the new one.
    const std::string copy = m_LastConfigFile + InstanceConfigFiles::LAST_COPY_SUFFIX;
    InstanceConfigTransaction::Path(m_CurrentConfigFile).Copy(copy, true);
    ICT::Done(ICT::COMMIT_COPIED);
    VorskFile::DurableRename(copy, m_LastConfigFile);
    ICT::Done(ICT::COMMIT_LAST_REPLACED);
    ICT::DeleteDurably(transaction, false);
    ICT::Done(ICT::COMMIT_TRANSACTION_DELETED);
}

void Instance::Rollback() const
{
    const std::string marker = InstanceConfigFiles::PreCommitMarker(m_CurrentConfigFile);
    const bool interrupted = InstanceConfigFiles::IsFile(marker);
    // Without the marker the current file is whole. It is the configuration
    // of the last commit unless a pre-commit saved a new one that the
    // container then did not commit: changes are pending and the two files
    // differ. Changes pending with equal files change nothing here.
    if (!interrupted) {
        if (!InstanceConfigFiles::IsFile(InstanceConfigFiles::TransactionFile(m_CurrentConfigFile)) ||
            !InstanceConfigFiles::IsFile(m_CurrentConfigFile) || !InstanceConfigFiles::IsFile(m_LastConfigFile) ||
            ICT::SameContent(m_CurrentConfigFile, m_LastConfigFile))
            return;
    }
    ICT::CopyDurably(m_LastConfigFile, m_CurrentConfigFile);
    ICT::Done(ICT::ROLLBACK_RESTORED);
    // The recovery copy of an interrupted save would be read in place of
    // the restored file by the next load.
    ICT::DeleteDurably(VorskConfig::XMLConfigFile::RecoveryName(m_CurrentConfigFile), true);
    ICT::Done(ICT::ROLLBACK_COPY_DELETED);
    if (interrupted)
        ICT::DeleteDurably(marker, false);
    ICT::Done(ICT::ROLLBACK_MARKER_DELETED);
}

} // namespace Tolvan
