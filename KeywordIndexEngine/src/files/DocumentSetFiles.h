#pragma once
// The file steps that the stores of document sets (the document-id lists
// and the security lists) share: their names, opening, the replay of a
// journal's bytes into a block, the free list of a commit, the copy of a
// store's files and the dense renumbering of compaction.

#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskLockingCFileGrow.h>
#include <VorskFile/VorskPersistentEmptyList.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Vorsk {
class BitVector;
class LogEntryCallInterface;
} // namespace Vorsk

namespace Tolvan {
class KIETransaction;
}

namespace Tolvan::DocumentSets {

using FreedBlocks = std::vector<std::pair<std::uint32_t, std::uint32_t>>; // (size, offset)

// Holds a locking file's critical section for a scope.
template <class File>
class FileLock {
public:
    explicit FileLock(File& file) : m_File(file) { m_File.Enter(); }
    ~FileLock() { m_File.Leave(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    File& m_File;
};

// The configuration's index files folder, "/" and `name`.
std::string StoreBaseName(const KeywordIndexEngineInternalConfig& config, const std::string& name);

// A private copy of the configuration whose index files folder is `folder`.
KeywordIndexEngineInternalConfig ConfigForFolder(const KeywordIndexEngineInternalConfig& config,
                                                 const std::u16string& folder);

// Opens a store file: read-only stores create a missing file empty first,
// then open it for reading; others open it read-write, creating it. The
// position goes to the end.
template <class File>
void OpenStoreFile(File& file, bool readOnly)
{
    if (readOnly) {
        if (!std::filesystem::exists(file.GetFileName())) {
            file.Open(VorskFile::CFileBase::MODE_CREATE);
            file.Close();
        }
        file.Open(VorskFile::CFileBase::MODE_READ);
    } else {
        file.Open(VorskFile::CFileBase::MODE_READ_WRITE);
    }
    file.Seek(0, VorskFile::CFileBase::FROM_END, VorskFile::CFileBase::FORWARD);
}

// The size of a file, 0 when it is missing.
std::uint64_t FileSizeOrZero(const std::string& path);
// The bytes of the free list's file with its ".new" and ".tmp" companions
// and of the journal.
std::uint64_t FreeListAndJournalSpace(const std::string& freeListFile, const std::string& journalFile);

// Refuses (KIEIndexFileDamaged naming `fileName`) a block that does not
// fit the 32-bit data file or a written range [from, from + count) that
// leaves the block [offset, offset + size).
void CheckInsideBlock(std::uint32_t offset, std::uint32_t size, std::uint32_t from, std::uint64_t count,
                      const std::string& fileName);

// Replays `count` bytes of the journal into the data file at `writePosition`
// (checked against the block and the journal's bytes left first), in
// pieces, then writes one zero byte at the block's last byte when the file
// ends before it, so that the whole block exists. The data lock is held.
void CopyIntoBlock(KIETransaction& journal, VorskFile::LockingCFileGrowT<std::uint32_t>& data,
                   std::uint32_t blockOffset, std::uint32_t blockSize, std::uint32_t writePosition,
                   std::uint32_t count);

// The free list a pre-commit records: the in-memory one with the blocks the
// transaction gave up returned to it.
VorskFile::EmptyListT<std::uint32_t> EndRecordFreeList(const VorskFile::EmptyListT<std::uint32_t>& list,
                                                      const FreedBlocks& freed);

// Saves the free list crash-safely unless it equals what its file holds
// (`saved`), which then follows it.
void SaveFreeListIfChanged(VorskFile::PersistentEmptyListT<std::uint32_t>& list,
                           VorskFile::EmptyListT<std::uint32_t>& saved);

// Copies every regular file of `baseName`'s folder whose name starts with
// `prefix` into `targetFolder`, overwriting.
void CopyStoreFiles(const std::string& baseName, const std::string& prefix, const std::string& targetFolder);

// Appends the set bits of `bits`, less the `removed` ids (ascending) and
// renumbered densely (an id less the removed ids below it), to `out`.
void AppendRenumbered(const Vorsk::BitVector& bits, const Vorsk::FastVector<std::uint32_t>& removed,
                      Vorsk::FastVector<std::uint32_t>& out);

void ReportProgress(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress, double fraction);

} // namespace Tolvan::DocumentSets
