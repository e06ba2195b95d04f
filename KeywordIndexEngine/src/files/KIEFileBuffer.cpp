/*
 * Gathers small records into larger blocks taken from a free list, so that many records reach the
 * data file or the journal as one write. KIEFileBuffer picks one of several write buffers for each
 * record; that buffer owns at most one block and stages the bytes in memory. The caller learns the
 * record's final file offset at once, but the bytes arrive there only through a flush, either
 * straight into the output file or as a journal record. A flush must therefore come before the
 * offsets are relied on, while a reset throws the staged bytes away.
 */
#include <KeywordIndexEngine/KIEFileBuffer.h>

#include <KeywordIndexEngine/KIEException.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskCFileGrow.h>
#include <VorskFile/VorskEmptyList.h>

#include <algorithm>

namespace Tolvan {

// ---- WriteBuffer -------------------------------------------------------------

KIEFileBuffer::WriteBuffer::WriteBuffer(std::uint32_t operationCode, std::uint32_t minimumSlack, FreeList& freeList,
                                        std::uint32_t stagingChunk)
    : m_OperationCode(operationCode), m_MinimumSlack(minimumSlack), m_FreeList(freeList),
      m_StagingChunk(std::max<std::uint32_t>(stagingChunk, 1))
{
}

std::uint64_t KIEFileBuffer::WriteBuffer::GetFreeSpace() const
{
    // A buffer without a block reports 0, so the chooser in KIEFileBuffer::Write sees it as full
    // and can reuse it.
    if (m_BlockStart == NO_BLOCK)
        return 0;
    return m_BlockEnd - m_BlockStart - m_Staged.size();
}

// Both reserve and offset are results: reserve may come back larger than it went in, and the
// caller must record that value as the record's true extent.
void KIEFileBuffer::WriteBuffer::Write(const void* source, std::uint32_t size, std::uint32_t& reserve,
                                       std::uint64_t& offset, Vorsk::BinaryStream* transaction)
{
    if (reserve < size)
        reserve = size;
    if (m_BlockStart == NO_BLOCK || GetFreeSpace() < reserve || m_Staged.size() >= MAX_STAGED) {
        // The old block has to be flushed before its bounds are overwritten below, or its staged
        // bytes and unused tail would be lost. The memory is kept, as staging goes on right away.
        Flush(transaction, false);
        std::uint64_t blockSize = reserve;
        std::uint64_t blockStart = 0;
        if (blockSize == 0 || !m_FreeList.Allocate(blockSize, blockStart, NO_BLOCK))
            throw KIENoSpaceLeft(KIE_MESSAGE(KIEMessages::NO_SPACE_LEFT));
        // The bounds are set only after the allocation has succeeded, so a full store leaves this
        // buffer without a block rather than with a wrong one.
        m_BlockStart = blockStart;
        m_BlockEnd = blockStart + blockSize;
    }
    const std::uint64_t room = GetFreeSpace();
    // With 100 bytes of room, a reserve of 90 and a minimum slack of 16, the leftover is 10, so
    // the reserve becomes 100. The subtraction cannot wrap for a block that was kept, as the room
    // was checked against the reserve above.
    if (room - reserve < m_MinimumSlack) {
        // The leftover is too small to be worth a record of its own: the
        // record takes it as slack. Its size still fits 32 bits, as the
        // leftover is below the slack.
        reserve = static_cast<std::uint32_t>(room);
    }
    offset = m_BlockStart + m_Staged.size();
    const std::size_t needed = m_Staged.size() + reserve;
    // Capacity grows in whole chunks: with a chunk of 4096, a need of 5000 bytes reserves 8192,
    // which spares a reallocation for each small record.
    if (needed > m_Staged.capacity())
        m_Staged.reserve((needed + m_StagingChunk - 1) / m_StagingChunk * m_StagingChunk);
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    m_Staged.insert(m_Staged.end(), bytes, bytes + size);
    // The slack's content is not significant; it is written as zeros.
    m_Staged.resize(needed, 0);
}

// The transaction may be null only if an output file is set or nothing is staged.
void KIEFileBuffer::WriteBuffer::Flush(Vorsk::BinaryStream* transaction, bool releaseMemory)
{
    if (m_BlockStart != NO_BLOCK) {
        const std::uint64_t staged = m_Staged.size();
        if (staged != 0) {
            // An output file takes precedence over the journal. Its bytes go out in pieces because
            // the length of one write is a 32-bit value.
            if (m_OutputFile != nullptr) {
                m_OutputFile->Seek(m_BlockStart, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
                for (std::uint64_t done = 0; done < staged;) {
                    const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(COPY_PIECE, staged - done));
                    m_OutputFile->Write(m_Staged.data() + done, 1, piece);
                    done += piece;
                }
            } else {
                // The journal record is the operation code, the target offset, the byte count and
                // then the bytes, so that a replay knows where to put them.
                const auto count = static_cast<std::uint32_t>(staged);
                *transaction << m_OperationCode << m_BlockStart << count;
                transaction->Write(m_Staged.data(), count);
            }
        }
        // Only the unused end goes back to the free list: a block from 1000 to 1500 with 300 bytes
        // staged frees 200 bytes at 1300.
        const std::uint64_t tailStart = m_BlockStart + staged;
        if (m_BlockEnd > tailStart)
            m_FreeList.Free(m_BlockEnd - tailStart, tailStart);
    }
    m_BlockStart = NO_BLOCK;
    m_BlockEnd = NO_BLOCK;
    m_Staged.clear();
    if (releaseMemory)
        m_Staged.shrink_to_fit();
}

// Unlike Flush, this neither writes the staged bytes nor gives the block back to the free list.
void KIEFileBuffer::WriteBuffer::Reset()
{
    m_BlockStart = NO_BLOCK;
    m_BlockEnd = NO_BLOCK;
    m_Staged.clear();
    m_Staged.shrink_to_fit();
}

// ---- KIEFileBuffer -----------------------------------------------------------

KIEFileBuffer::KIEFileBuffer(std::uint32_t operationCode, std::uint32_t minimumSlack, FreeList& freeList,
                             std::uint32_t maximumBuffers)
    : m_OperationCode(operationCode), m_MinimumSlack(minimumSlack), m_FreeList(freeList),
      m_MaximumBuffers(std::max<std::uint32_t>(maximumBuffers, 1))
{
    m_Buffers.reserve(m_MaximumBuffers);
}

KIEFileBuffer::~KIEFileBuffer() = default;

void KIEFileBuffer::SetOutputFile(OutputFile* file)
{
    // Remembered here as well, because buffers created later by Write must get the same target.
    m_OutputFile = file;
    for (auto& buffer : m_Buffers)
        buffer->SetOutputFile(file);
}

void KIEFileBuffer::Write(const void* source, std::uint32_t size, std::uint32_t& reserve, std::uint64_t& offset,
                          Vorsk::BinaryStream* transaction)
{
    if (reserve < size)
        reserve = size;
    // The first buffer with enough room wins. The fullest one is tracked on the way as the
    // candidate for flushing, since replacing its block gives up the least space.
    WriteBuffer* chosen = nullptr;
    WriteBuffer* leastRoom = nullptr;
    for (auto& buffer : m_Buffers) {
        const std::uint64_t room = buffer->GetFreeSpace();
        if (room >= reserve) {
            chosen = buffer.get();
            break;
        }
        if (leastRoom == nullptr || room < leastRoom->GetFreeSpace())
            leastRoom = buffer.get();
    }
    if (chosen == nullptr) {
        // A further buffer is opened only while the limit allows it and no existing one is nearly
        // full. With no buffers yet, leastRoom is null, but the limit is at least 1, so the first
        // one is created and chosen is never null.
        if (m_Buffers.size() >= m_MaximumBuffers || (leastRoom != nullptr && leastRoom->GetFreeSpace() < NEARLY_FULL)) {
            chosen = leastRoom;
        } else {
            m_Buffers.push_back(std::make_unique<WriteBuffer>(m_OperationCode, m_MinimumSlack, m_FreeList));
            m_Buffers.back()->SetOutputFile(m_OutputFile);
            chosen = m_Buffers.back().get();
        }
    }
    chosen->Write(source, size, reserve, offset, transaction);
}

void KIEFileBuffer::Flush(Vorsk::BinaryStream* transaction)
{
    // The buffers give up their memory but stay in the list, ready to take new blocks.
    for (auto& buffer : m_Buffers)
        buffer->Flush(transaction, true);
}

void KIEFileBuffer::Reset()
{
    for (auto& buffer : m_Buffers)
        buffer->Reset();
}

} // namespace Tolvan
