#pragma once
// One of the four position files of a slice's term postings
// ("Terms.0.tps" .. "Terms.3.tps"; a term's file is its id modulo 4).
//
// The word positions of a term in one document are a position code: the
// ascending positions as an Elias delta coded gap list with base 0 (count
// + 1, then each gap + 1, padded to a byte), at most 65535 bytes. A code of
// up to four bytes lives in the entry's position reference itself; a
// longer one is stored here as a position block, a u16 length followed by
// the code, at the offset the reference holds.
//
// Blocks are only appended. During a transaction they are staged in memory
// at offsets counted from the base (the file's size when the transaction
// began) and leave as one record of the store's journal
//
//     u32 0, u32 file number, u32 base, u32 byte count n, the n bytes
//
// which the commit replay copies into the file; a direct-write store (a
// compaction target) writes them straight into the file. Offsets are 32
// bits: a block that would reach past 4 GiB is refused with KIENoSpaceLeft,
// so the transaction rolls back instead of wrapping into another term's
// positions.
//
// The file's critical section covers loading, appending and flushing, so
// query threads load positions while the writer appends; staged blocks are
// invisible to readers until replayed.
//
// Loads read the blocks through a read-only mapping of the file (no read
// call per block). The mapping reaches only bytes the file holds: it grows
// to the file's size when a load needs bytes past its reach, and the
// commit's cut (CommitBegin) pulls its reach back before the file shrinks,
// both under the critical section that every load holds while it decodes.
// A block the mapping cannot show is read with read calls as before, with
// their errors.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskVector.h>
#include <VorskFile/VorskLockingCFileGrow.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tolvan {

namespace Detail {
class FileReadMapping;
}

class KEYWORDINDEXENGINE_EXPORT TermPositionFile {
public:
    static constexpr std::uint32_t NO_POSITIONS = 0xFFFFFFFF;
    // Bit 24 of an entry's document word: the reference holds the code.
    static constexpr std::uint32_t POSITIONS_INLINE = 0x01000000;
    static constexpr std::uint32_t MAX_STAGED = 524287;
    static constexpr std::uint32_t STAGING_CHUNK = 524288;
    static constexpr std::uint32_t COPY_PIECE = 32768;
    static constexpr std::uint32_t OPERATION_BLOCKS = 0;
    // The bytes a block load reads at once (length field and code).
    static constexpr std::uint32_t FIRST_READ = 258;

    using Positions = Vorsk::FastVector<std::uint32_t>;

    // Opens (or, unless read-only, creates) the file. A read-only store
    // creates a missing file empty, then opens it for reading. A
    // direct-write store places its first blocks at the file's end.
    TermPositionFile(const std::string& path, std::uint32_t number, std::uint32_t growSize, bool readOnly,
                     bool directWrite = false);
    ~TermPositionFile();
    TermPositionFile(const TermPositionFile&) = delete;
    TermPositionFile& operator=(const TermPositionFile&) = delete;

    std::uint32_t GetNumber() const { return m_Number; }

    // Replaces `positions` by the positions of an entry: decoded from the
    // reference's four bytes when bit 24 of `documentWord` is set, else
    // from the block at `reference`. Only the code's own bytes are read; a
    // damaged code raises the compression library's corruption error, a
    // block past the file's end the file's read error.
    void LoadPositions(std::uint32_t documentWord, std::uint32_t reference, Positions& positions);
    // Copies the whole block at `reference` (length field and code) into
    // `block`.
    void ReadBlock(std::uint32_t reference, std::vector<std::uint8_t>& block);

    // Stages `size` bytes of whole blocks and returns the offset the first
    // will have (the next ones follow it). When staged bytes plus these
    // would pass MAX_STAGED, the staged bytes are flushed first.
    std::uint32_t AppendBlocks(const void* source, std::uint32_t size, Vorsk::BinaryStream* transaction,
                               bool directWrite);
    // Moves the staged bytes out: into the file for a direct-write store,
    // else as one journal record. The base then grows by their count.
    void Flush(Vorsk::BinaryStream* transaction, bool directWrite);

    // Transaction steps of the store: logs the file's size (u32) and makes
    // it the base.
    void BeginTransaction(Vorsk::BinaryStream& transaction);
    // Before a replay: cuts the file back to the logged size, drops the
    // staged bytes.
    void CommitBegin(std::uint32_t size);
    // Replays one block record whose code and file number were read:
    // copies its bytes from the journal into the file.
    void ReplayBlocks(Vorsk::BinaryStream& transaction);
    // After a replay: the file to the disk, when the replay changed it
    // (always for a direct-write store).
    void CommitEnd();
    // Drops the staged bytes and their memory.
    void ReleaseStaging();

    std::uint32_t GetBase() const { return m_Base; }
    // Where the next staged blocks will lie (BeginTransaction sets it).
    void SetBase(std::uint32_t base) { m_Base = base; }
    std::uint32_t GetStagedSize() const { return static_cast<std::uint32_t>(m_Staged.size()); }
    std::uint32_t GetSize();
    std::uint64_t GetDiskSpaceUsed();

    // Position codes (see above). Encode appends the code of ascending
    // positions to `code`; Decode appends the positions of the code held in
    // exactly those bytes and returns their count.
    static void EncodePositions(const Positions& positions, std::string& code);
    static std::uint32_t DecodePositions(const void* code, std::uint32_t length, Positions& positions);

private:
    // Under the file's lock: the block at `reference` (length field
    // first), in the mapping or read into m_ReadBuffer; valid while the
    // lock is held. `length` gets the code's length.
    const std::uint8_t* BlockLocked(std::uint32_t reference, std::uint16_t& length);
    // The block through read calls, into m_ReadBuffer.
    std::uint16_t ReadBlockLocked(std::uint32_t reference);

    std::uint32_t m_Number;
    bool m_DirectWrite;
    // The replay changed the file since its last flush.
    bool m_Dirty = false;
    std::uint32_t m_Base = 0;
    VorskFile::LockingCFileGrowT<unsigned int> m_File;
    std::vector<std::uint8_t> m_Staged;
    std::vector<std::uint8_t> m_ReadBuffer;
    std::unique_ptr<Detail::FileReadMapping> m_Mapping;
};

} // namespace Tolvan
