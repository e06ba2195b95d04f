#pragma once
// The transaction log of a writable document store: every block written
// between two commits goes to the log, never straight into the data file,
// and reads of those blocks are answered from it. Pre-commit completes the
// log into a self-contained transaction (".trm" renamed ".trd"); apply
// copies it into the data file, so that a commit interrupted at any point
// can be applied again; discard drops it.
//
// Log file (".trm" while open, ".trd" once pre-committed), little-endian:
//   header  u32 entry count; u64 data end (the data file's size when the
//           header was written, or after pre-commit the append position);
//           u32 marker 0xF00D
//   entry   u64 data-file offset; u32 n; n data bytes (the block's data
//           without its marker, as stored)
//   (".trd") the free list in its stored form: u32 count, then per block
//           u64 size and u64 offset, in ascending size order
// Entries come in write order; the latest entry of an offset counts.
// Positions in the log are 64-bit: nothing in it limits its size.
//
// The store calls every operation under its locks. Recovery after a crash
// is decided by the ".trd" file alone: present, the transaction is applied;
// absent, it is discarded.

#include <DocumentsManager/DocumentsManagerExport.h>

#include "DocumentsManagerBlockReader.h"

#include <DocumentsManager/DocumentsManagerConfig.h>
#include <VorskFile/VorskCFile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace DocumentsManagerNS {

class DocumentStoreFiles;

class DOCUMENTSMANAGER_EXPORT TransactionLog {
public:
    static constexpr std::uint32_t HEADER_SIZE = 16;
    static constexpr std::uint32_t ENTRY_HEADER_SIZE = 12;
    static constexpr std::uint32_t MARKER = 0xF00D;

    // Keeps the names; opens nothing.
    TransactionLog(const DocumentsManagerConfig& config, DocumentStoreFiles& files);
    ~TransactionLog();
    TransactionLog(const TransactionLog&) = delete;
    TransactionLog& operator=(const TransactionLog&) = delete;

    // Appends an entry of `count` bytes of `data` from its read position
    // for the block at `offset`, opening a new ".trm" (with its header)
    // first when none is open. A buffer that ends early leaves the log as
    // it was and throws the stream's end-of-data error.
    void Write(std::uint64_t offset, Vorsk::BinaryStreamBufT<unsigned int>& data, std::uint32_t count);
    // Removes the last entry; the offset's earlier entry, if any, is the
    // one read again.
    void UndoLastWrite();
    // Whether the log holds a write for the block at `offset`.
    bool Holds(std::uint64_t offset) const { return m_Index.find(offset) != m_Index.end(); }
    // Appends the latest data written for `offset` to `out`, inflated when
    // `compressed`; false when the log has none.
    bool Read(std::uint64_t offset, bool compressed, Vorsk::BinaryStreamBufT<unsigned int>& out);

    // Completes the log with the append position and the free list,
    // flushes it, pre-commits the record tree and renames the log ".trd".
    void PreCommit(std::uint64_t appendPosition);
    // Copies a ".trd" into the data file: checks it whole first (a damaged
    // one throws, id 5, and nothing is written), then writes every entry
    // with its marker, sets the data file's size and the append position to
    // the data end, saves the free list of the ".trd", commits the record
    // tree and deletes the ".trd". Nothing without a ".trd". Applying the
    // same ".trd" again gives the same files. After a failure the ".trd"
    // stays for the next try.
    void Apply();
    // Drops every pending write: deletes both log files, starts an empty
    // ".trm", reloads the free list, sets the append position back to the
    // data file's size and rolls the record tree back.
    void Discard();
    // Apply when a ".trd" exists, otherwise Discard.
    void Recover();
    // Whether a pre-committed transaction waits to be applied (a ".trd"
    // exists: found when the log was made, or written by PreCommit).
    bool IsPreCommitted() const { return m_PreCommitted; }

    // Bytes of the ".trm" and ".trd" files.
    std::uint64_t GetSizeInBytes() const;
    std::uint32_t GetCount() const { return m_Count; }
    const std::string& GetPendingName() const { return m_PendingName; }
    const std::string& GetPreparedName() const { return m_PreparedName; }

private:
    void Open();
    void WriteHeader(std::uint64_t dataEnd);

    std::string m_PendingName;  // ".trm"
    std::string m_PreparedName; // ".trd"
    DocumentStoreFiles& m_Files;
    VorskFile::CFileT<std::uint64_t> m_File;
    BlockReader m_Reader;
    std::unique_ptr<std::uint8_t[]> m_Piece;
    std::uint32_t m_Count = 0;
    // Where the next entry goes.
    std::uint64_t m_End = 0;
    // Data-file offset -> log position of its latest entry's length field.
    std::unordered_map<std::uint64_t, std::uint64_t> m_Index;
    // The last entry, for UndoLastWrite: its position, its offset and the
    // offset's entry before it (NO_ENTRY when none).
    std::uint64_t m_LastPosition = 0;
    std::uint64_t m_LastOffset = 0;
    std::uint64_t m_LastPrevious = NO_ENTRY;
    bool m_CanUndo = false;
    bool m_PreCommitted;

    static constexpr std::uint64_t NO_ENTRY = ~std::uint64_t(0);
};

} // namespace DocumentsManagerNS
