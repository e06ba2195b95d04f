/*
 * Keeps encoded position lists as blocks in one file, a two-byte length followed by the code, and
 * addresses them by 32-bit file offset. New blocks gather in a memory buffer and get their offset
 * at once; Flush then moves them to the file or into a transaction stream. With a transaction the
 * order is BeginTransaction, AppendBlocks, Flush, then CommitBegin, ReplayBlocks and CommitEnd.
 * Reads go through a mapping of the file, or a buffered read where that falls short. The file's
 * critical section guards the file, mapping and buffers; since AppendBlocks calls Flush while
 * holding it, it must admit its owner again.
 */
#include <KeywordIndexEngine/TermPositionFile.h>

#include <KeywordIndexEngine/KIEException.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCompression/VorskBitsReaderWriter.h>
#include <VorskCompression/VorskEliasDeltaCodes.h>

#include "FileReadMapping.h"
#include "IndexFileHelpers.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Tolvan {

using VorskThread::CriticalSectionLock;

TermPositionFile::TermPositionFile(const std::string& path, std::uint32_t number, std::uint32_t growSize,
                                   bool readOnly, bool directWrite)
    : m_Number(number), m_DirectWrite(directWrite), m_File(path, std::max<std::uint32_t>(growSize, 1), VorskFile::CFileBase::RANDOM, true)
{
    Detail::OpenIndexFile(m_File, readOnly);
    m_Mapping = std::make_unique<Detail::FileReadMapping>(path);
    // Direct appends continue at the file's present end; otherwise BeginTransaction sets the base.
    if (directWrite)
        m_Base = m_File.Size();
}

TermPositionFile::~TermPositionFile() = default;

std::uint32_t TermPositionFile::GetSize()
{
    CriticalSectionLock lock(m_File.GetCriticalSection());
    return m_File.Size();
}

std::uint64_t TermPositionFile::GetDiskSpaceUsed()
{
    CriticalSectionLock lock(m_File.GetCriticalSection());
    return m_File.Allocated();
}

// Appends to code without clearing it and writes no length field. The flag and the zero passed to
// the coder must match those in DecodePositions.
void TermPositionFile::EncodePositions(const Positions& positions, std::string& code)
{
    Vorsk::ByteStreamBuf buffer;
    VorskCompression::BitsReaderWriter writer(&buffer);
    VorskCompression::EliasDeltaCodes::Compress(positions, true, writer, 0);
    code += buffer.Bytes();
}

std::uint32_t TermPositionFile::DecodePositions(const void* code, std::uint32_t length, Positions& positions)
{
    return VorskCompression::EliasDeltaCodes::UncompressBytes(code, length, true, positions, 0);
}

void TermPositionFile::LoadPositions(std::uint32_t documentWord, std::uint32_t reference, Positions& positions)
{
    positions.clear();
    // Tested before NO_POSITIONS: here reference holds the code's own four bytes, which could
    // happen to equal that value.
    if ((documentWord & POSITIONS_INLINE) != 0) {
        std::uint8_t code[4];
        std::memcpy(code, &reference, sizeof code);
        DecodePositions(code, sizeof code, positions);
        return;
    }
    if (reference == NO_POSITIONS)
        return;
    // Held until decoding is done, because block points into the shared mapping or read buffer.
    CriticalSectionLock lock(m_File.GetCriticalSection());
    std::uint16_t length = 0;
    const std::uint8_t* block = BlockLocked(reference, length);
    DecodePositions(block + 2, length, positions);
}

// The caller holds the lock and uses the returned pointer only under it. The pointer is to the
// length field, with the code two bytes further on.
const std::uint8_t* TermPositionFile::BlockLocked(std::uint32_t reference, std::uint16_t& length)
{
    const std::uint64_t size = m_File.Size();
    // Blocks the file holds whole come from the mapping; anything else
    // (a reference past the end, a cut block) takes the read path, which
    // reports it.
    if (std::uint64_t{reference} + 2 <= size) {
        std::uint64_t covered = m_Mapping->Covered();
        if (std::uint64_t{reference} + 2 > covered)
            covered = m_Mapping->Cover(size);
        if (std::uint64_t{reference} + 2 <= covered) {
            const std::uint8_t* block = m_Mapping->Bytes() + reference;
            std::memcpy(&length, block, 2);
            const std::uint64_t end = std::uint64_t{reference} + 2 + length;
            // With reference 100 and length 50 the block ends at 152. If 120 bytes are covered and
            // the file has 200, the mapping is extended first; Bytes() is then asked again because
            // block was taken before that.
            if (end <= covered || (end <= size && end <= m_Mapping->Cover(size)))
                return m_Mapping->Bytes() + reference;
        }
    }
    length = ReadBlockLocked(reference);
    return m_ReadBuffer.data();
}

std::uint16_t TermPositionFile::ReadBlockLocked(std::uint32_t reference)
{
    // Most blocks are short: one read takes the length field and, in the
    // common case, the whole code; a longer code costs a second read.
    Detail::SeekToRead(m_File, reference, 2);
    // Relies on the seek above having rejected a reference past the end, as the unsigned
    // subtraction would wrap.
    const std::uint32_t first = std::min<std::uint32_t>(FIRST_READ, m_File.Size() - reference);
    m_ReadBuffer.resize(first);
    m_File.Read(m_ReadBuffer.data(), 1, first, true);
    std::uint16_t length = 0;
    std::memcpy(&length, m_ReadBuffer.data(), 2);
    const std::uint32_t whole = 2u + length;
    // A length of 300 makes 302 bytes in whole; had the first read taken 64, the second fetches
    // the other 238 and places them behind.
    if (whole > first) {
        Detail::SeekToRead(m_File, std::uint64_t{reference} + first, whole - first);
        m_ReadBuffer.resize(whole);
        m_File.Read(m_ReadBuffer.data() + first, 1, whole - first, true);
    }
    return length;
}

// Copies the block out with its length field, the form in which blocks lie in the file, so the
// result outlives the lock.
void TermPositionFile::ReadBlock(std::uint32_t reference, std::vector<std::uint8_t>& block)
{
    CriticalSectionLock lock(m_File.GetCriticalSection());
    std::uint16_t length = 0;
    const std::uint8_t* bytes = BlockLocked(reference, length);
    block.assign(bytes, bytes + 2 + length);
}

// The source must already carry its length fields. The returned offset is final, but the blocks
// can be loaded only once they have reached the file.
std::uint32_t TermPositionFile::AppendBlocks(const void* source, std::uint32_t size, Vorsk::BinaryStream* transaction,
                                             bool directWrite)
{
    CriticalSectionLock lock(m_File.GetCriticalSection());
    // Flushing moves m_Base on by exactly the bytes it empties, so offsets run on without a gap. A
    // source larger than MAX_STAGED is still staged whole.
    if (!m_Staged.empty() && m_Staged.size() + size > MAX_STAGED)
        Flush(transaction, directWrite);
    const std::uint64_t offset = std::uint64_t{m_Base} + m_Staged.size();
    // Offsets are 32-bit: the blocks must end within them.
    if (offset + size > 0xFFFFFFFFu)
        throw KIENoSpaceLeft(KIE_MESSAGE(KIEMessages::NO_SPACE_LEFT));
    // Rounds up to whole chunks: were a chunk 100 bytes, a need of 250 would reserve 300.
    if (m_Staged.capacity() < m_Staged.size() + size)
        m_Staged.reserve((m_Staged.size() + size + STAGING_CHUNK - 1) / STAGING_CHUNK * STAGING_CHUNK);
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    m_Staged.insert(m_Staged.end(), bytes, bytes + size);
    return static_cast<std::uint32_t>(offset);
}

// The transaction may be null only for direct writes or when nothing is staged. A record holds the
// operation, file number, offset, size and then the bytes; ReplayBlocks starts reading at the
// offset, so its caller must have consumed the first two.
void TermPositionFile::Flush(Vorsk::BinaryStream* transaction, bool directWrite)
{
    CriticalSectionLock lock(m_File.GetCriticalSection());
    if (m_Staged.empty())
        return;
    const auto staged = static_cast<std::uint32_t>(m_Staged.size());
    if (directWrite) {
        m_File.Seek(m_Base, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
        for (std::uint32_t done = 0; done < staged;) {
            const std::uint32_t piece = std::min(COPY_PIECE, staged - done);
            m_File.Write(m_Staged.data() + done, 1, piece);
            done += piece;
        }
    } else {
        *transaction << OPERATION_BLOCKS << m_Number << m_Base << staged;
        transaction->Write(m_Staged.data(), staged);
    }
    // Advances in both modes, so during a transaction it runs ahead of the file's real size.
    m_Base += staged;
    m_Staged.clear();
}

// Records the size that CommitBegin needs to restore, and drops blocks left over from before.
void TermPositionFile::BeginTransaction(Vorsk::BinaryStream& transaction)
{
    CriticalSectionLock lock(m_File.GetCriticalSection());
    const std::uint32_t size = m_File.Size();
    transaction << size;
    m_Base = size;
    m_Staged.clear();
}

// Restores the starting size before the replay. As blocks are replayed at recorded offsets, a
// replay begun again gives the same bytes. Blocks still staged are discarded, so Flush must come
// before.
void TermPositionFile::CommitBegin(std::uint32_t size)
{
    CriticalSectionLock lock(m_File.GetCriticalSection());
    if (m_File.Size() != size) {
        // No load may reach into what the cut takes away.
        m_Mapping->Truncate(size);
        m_File.Resize(size);
        m_Dirty = true;
    }
    m_Staged.clear();
    m_Staged.shrink_to_fit();
}

void TermPositionFile::ReplayBlocks(Vorsk::BinaryStream& transaction)
{
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    transaction >> offset >> length;
    // Summed in 64 bits, so a damaged record cannot wrap round to a small end offset.
    if (std::uint64_t{offset} + length > 0xFFFFFFFFu)
        throw Vorsk::BinaryStreamException();
    CriticalSectionLock lock(m_File.GetCriticalSection());
    Detail::CopyIntoFile(transaction, m_File, offset, length);
    m_Dirty = true;
}

void TermPositionFile::CommitEnd()
{
    CriticalSectionLock lock(m_File.GetCriticalSection());
    // A file the replay left alone needs no trip to the disk.
    if (m_Dirty || m_DirectWrite)
        m_File.Flush();
    m_Dirty = false;
}

// Clearing alone would keep the capacity. m_Base stays, so the offsets of dropped blocks are
// handed out again.
void TermPositionFile::ReleaseStaging()
{
    CriticalSectionLock lock(m_File.GetCriticalSection());
    m_Staged.clear();
    m_Staged.shrink_to_fit();
}

} // namespace Tolvan
