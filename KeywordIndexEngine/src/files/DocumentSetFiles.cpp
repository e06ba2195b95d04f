/*
 * Carries out the file and journal steps that stores of document sets have in common, as free
 * functions that keep no state. During a commit CopyIntoBlock moves journal bytes into the data
 * file, and SaveFreeListIfChanged then persists the list that EndRecordFreeList prepared before
 * it. The remaining helpers serve opening, space accounting and compaction, where AppendRenumbered
 * closes the gaps left by removed documents. Callers coordinate these steps; only the block copy
 * takes a file lock itself.
 */
#include "DocumentSetFiles.h"

#include "DocumentSetBlocks.h"

#include <KeywordIndexEngine/KIETransaction.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <algorithm>
#include <system_error>

namespace Tolvan::DocumentSets {

namespace {

constexpr std::uint32_t SET_FILES_COPY_PIECE = 32768;

} // namespace

std::string StoreBaseName(const KeywordIndexEngineInternalConfig& config, const std::string& name)
{
    // The lock is released by hand on both paths, since reading the path as a string may throw.
    config.ReadLock();
    std::string folder;
    try {
        folder = config.GetIndexFilesPathAsString();
    } catch (...) {
        config.ReadUnlock();
        throw;
    }
    config.ReadUnlock();
    return folder + "/" + name;
}

KeywordIndexEngineInternalConfig ConfigForFolder(const KeywordIndexEngineInternalConfig& config,
                                                 const std::u16string& folder)
{
    KeywordIndexEngineInternalConfig copy;
    config.ReadLock();
    try {
        copy = config;
    } catch (...) {
        config.ReadUnlock();
        throw;
    }
    config.ReadUnlock();
    // Changes only the private copy, so it needs no lock and the shared configuration keeps its
    // folder.
    copy.SetIndexFilesPath(folder);
    return copy;
}

std::uint64_t FileSizeOrZero(const std::string& path)
{
    std::error_code error;
    // The error_code overload does not throw; a missing file and a file that cannot be queried
    // both count as 0.
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

std::uint64_t FreeListAndJournalSpace(const std::string& freeListFile, const std::string& journalFile)
{
    return FileSizeOrZero(freeListFile) + FileSizeOrZero(freeListFile + ".new") +
           FileSizeOrZero(freeListFile + ".tmp") + FileSizeOrZero(journalFile);
}

void CheckInsideBlock(std::uint32_t offset, std::uint32_t size, std::uint32_t from, std::uint64_t count,
                      const std::string& fileName)
{
    // Summed in 64 bits, because offset plus size of a damaged record could wrap in 32 bits and
    // look valid.
    const std::uint64_t blockEnd = std::uint64_t(offset) + size;
    // With offset 1000 and size 1024 the block ends at 2024: 524 bytes from 1500 just fit, 525 are
    // refused.
    if (blockEnd > 0xFFFFFFFFULL || from < offset || from + count > blockEnd)
        ThrowDamaged(fileName, "data lies outside its block");
}

void CopyIntoBlock(KIETransaction& journal, VorskFile::LockingCFileGrowT<std::uint32_t>& data,
                   std::uint32_t blockOffset, std::uint32_t blockSize, std::uint32_t writePosition,
                   std::uint32_t count)
{
    // Both checks come before the first write, so a bad record does not leave a partly written
    // block.
    CheckInsideBlock(blockOffset, blockSize, writePosition, count, journal.GetFileName());
    journal.CheckBytesLeft(count);
    Vorsk::BinaryStream& stream = journal.GetStream();
    // The buffer is no larger than the data needs. A count of 70000 goes over in pieces of 32768,
    // 32768 and 4464 bytes.
    std::vector<std::uint8_t> piece(std::min(count, SET_FILES_COPY_PIECE));
    FileLock lock(data);
    data.Seek(writePosition, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
    for (std::uint32_t left = count; left != 0;) {
        const std::uint32_t now = std::min(left, SET_FILES_COPY_PIECE);
        stream.Read(piece.data(), now);
        data.Write(piece.data(), 1, now);
        left -= now;
    }
    // Cannot wrap, since the block check above refused an end beyond 32 bits.
    const std::uint32_t blockEnd = blockOffset + blockSize;
    if (data.Size() < blockEnd) {
        const std::uint8_t zero = 0;
        data.Seek(blockEnd - 1, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
        data.Write(&zero, 1, 1);
    }
}

VorskFile::EmptyListT<std::uint32_t> EndRecordFreeList(const VorskFile::EmptyListT<std::uint32_t>& list,
                                                      const FreedBlocks& freed)
{
    // Works on a copy: the blocks given up are still the ones the committed index points to, so
    // the live list must not hand them out within the same transaction.
    VorskFile::EmptyListT<std::uint32_t> end = list;
    for (const auto& [size, offset] : freed)
        end.Free(size, offset);
    return end;
}

void SaveFreeListIfChanged(VorskFile::PersistentEmptyListT<std::uint32_t>& list,
                           VorskFile::EmptyListT<std::uint32_t>& saved)
{
    // A transaction that only appended to blocks leaves the list as its
    // file holds it: rewriting it would cost three syncs for nothing.
    if (list.BySize() == saved.BySize())
        return;
    // Saved before `saved` follows, so if saving throws, the two still differ and the next call
    // tries again.
    list.Save();
    saved = list;
}

void CopyStoreFiles(const std::string& baseName, const std::string& prefix, const std::string& targetFolder)
{
    // Only the folder's own files are visited, not those in subfolders. A copy that fails throws,
    // and files copied before it stay in the target.
    const std::filesystem::path source = std::filesystem::path(baseName).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(source)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.compare(0, prefix.size(), prefix) == 0)
            std::filesystem::copy_file(entry.path(), std::filesystem::path(targetFolder) / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
}

void AppendRenumbered(const Vorsk::BitVector& bits, const Vorsk::FastVector<std::uint32_t>& removed,
                      Vorsk::FastVector<std::uint32_t>& out)
{
    // Both sequences ascend, so one pass is enough and `below` only moves forward, counting the
    // removed ids under the current one. With bits 1, 3, 5, 8 and removed 3, 4, id 1 stays 1, 3 is
    // dropped, 5 becomes 3 and 8 becomes 6. The output ascends too, as the id lists require.
    std::size_t below = 0;
    for (auto at = bits.findFirstSetBit(bits.begin(), bits.end()); at != bits.end();
         at = bits.findFirstSetBit(at + 1, bits.end())) {
        const std::uint32_t id = at.Pos();
        while (below < removed.size() && removed[below] < id)
            ++below;
        if (below < removed.size() && removed[below] == id)
            continue;
        out.push_back(id - static_cast<std::uint32_t>(below));
    }
}

void ReportProgress(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress, double fraction)
{
    if (!progress.IsNull())
        progress->SetProgress(fraction);
}

} // namespace Tolvan::DocumentSets
