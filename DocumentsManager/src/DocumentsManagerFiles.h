#pragma once
// The files of one document store and the placement of its blocks:
//   - the record tree ("Info"), one DocumentRecord per copy;
//   - the data file (".dat"): blocks, each a 4-byte marker and the data,
//     in BlockSize bytes at Offset; no header;
//   - the free list (".pel"): the free blocks of the data file, by size
//     and by offset, saved crash-safely at every commit;
//   - the append position: where the next block that reuses no free space
//     starts; the data file's size when the files are opened.
//
// Blocks handed out here are written only through the transaction log;
// the data file changes when a commit applies the log. The owner holds its
// locks around every call (the data file's own lock where noted).

#include <DocumentsManager/DocumentsManagerExport.h>

#include "DocumentsManagerRecord.h"

#include <DocumentsManager/DocumentsManagerConfig.h>
#include <VorskFile/VorskLockingCFileGrow.h>
#include <VorskFile/VorskPersistentEmptyList.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Vorsk {
template <class SizeT>
class BinaryStreamBufT;
}

namespace DocumentsManagerNS {

class BlockReader;

// A block taken for a copy.
struct DOCUMENTSMANAGER_EXPORT Block {
    std::uint64_t Offset = 0;
    std::uint32_t Size = 0;
    // At the append position rather than from the free list.
    bool Appended = false;
};

class DOCUMENTSMANAGER_EXPORT DocumentStoreFiles {
public:
    using DataFile = VorskFile::LockingCFileGrowT<std::uint64_t>;
    using FreeList = VorskFile::PersistentEmptyListT<std::uint64_t>;

    // Opens the files (Open).
    DocumentStoreFiles(const DocumentsManagerConfig& config, bool checkFreeList);
    ~DocumentStoreFiles();
    DocumentStoreFiles(const DocumentStoreFiles&) = delete;
    DocumentStoreFiles& operator=(const DocumentStoreFiles&) = delete;

    // Opens the record tree, loads the free list, creates the data file
    // when missing and opens it for reading; the append position is its
    // size. With `checkFreeList`, a free list that does not fit the data
    // file is damaged (DocumentsManagerException, id 5): nothing is opened
    // then. (Files half swapped with their compacted copies may not fit
    // each other until the swap is finished.)
    void Open(bool checkFreeList);
    // Releases the tree, drops the free list unsaved and closes the data
    // file.
    void Close();
    bool IsOpen() const { return m_Tree != nullptr; }

    const DocumentsManagerConfig& Config() const { return m_Config; }
    // The files while open; closed (after a failed swap of compacted
    // files), the store's id 6 error.
    RecordTree& Tree()
    {
        CheckOpen();
        return *m_Tree;
    }
    DataFile& Data()
    {
        CheckOpen();
        return *m_DataFile;
    }
    FreeList& Free()
    {
        CheckOpen();
        return *m_FreeList;
    }
    // Under the data file's lock.
    std::uint64_t GetAppendPosition() const { return m_AppendPosition; }
    void SetAppendPosition(std::uint64_t position) { m_AppendPosition = position; }

    // ---- Blocks --------------------------------------------------------------------

    // A block for `length` bytes (marker included): the smallest free
    // block that holds them, whole when it wastes at most BLOCK_SLACK
    // bytes, else its first `length` bytes; without one, `length` bytes at
    // the append position (taken under the data file's lock).
    Block TakeBlock(std::uint32_t length);
    // Undoes TakeBlock of the last block taken: an appended block gives its
    // bytes back to the append position, another one goes back to the free
    // list.
    void GiveBack(const Block& block);
    // Returns `size` bytes at `offset` to the free list, merged with the
    // free blocks on either side.
    void ReturnBlock(std::uint64_t offset, std::uint32_t size);
    // Reloads the free list from its file (completing an interrupted save)
    // and checks it against the data file.
    void ReloadFreeList();
    // Closes the data file and opens it again, read-write (true) or for
    // reading only.
    void ReopenData(bool writable);

    enum class ReadResult { READ, BEYOND_END, NO_MARKER };
    // Appends the data of the committed block of `record` to `out` under
    // the data file's lock. Nothing is appended when the block lies beyond
    // the data file's end or does not start with the marker.
    ReadResult ReadBlock(const DocumentRecord& record, BlockReader& reader, Vorsk::BinaryStreamBufT<unsigned int>& out);

    // Bytes of the tree file, the data file and the free-list file.
    std::uint64_t GetSizeInBytes() const;

private:
    void CheckOpen() const
    {
        if (m_Tree == nullptr)
            ThrowClosed();
    }
    [[noreturn]] static void ThrowClosed();
    // DocumentsManagerException id 5 unless every free block lies within
    // the data file.
    void CheckFreeList() const;

    DocumentsManagerConfig m_Config;
    std::unique_ptr<RecordTree> m_Tree;
    std::unique_ptr<DataFile> m_DataFile;
    std::unique_ptr<FreeList> m_FreeList;
    std::uint64_t m_AppendPosition = 0;
};

} // namespace DocumentsManagerNS
