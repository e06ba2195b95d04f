/*
 * Manages one journal file: a header of three 32-bit values followed by a body that is either
 * plain or deflate-compressed. Open chooses the direction, GetStream hands out the matching
 * stream, and Close ends the body before it rewrites the header with the final length. Reading and
 * writing share the file object but have their own buffers, with the compressing layer stacked on
 * the file buffer. A reader can save its position, which Close stores in the header; after the
 * next Open for reading, Resume goes on from there.
 */
#include <KeywordIndexEngine/KIETransaction.h>

#include <KeywordIndexEngine/KIEException.h>

#include "JournalDeflateBuffer.h"
#include "KIECrashPoints.h"

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskFile/VorskPath.h>

#include <algorithm>
#include <thread>
#include <limits>

namespace Tolvan {

namespace Detail {

// The compressed reading side, counting the uncompressed bytes delivered
// in 64 bits.
class CountingICompressedBuffer : public VorskCompression::ICompressedBufferT<unsigned int> {
public:
    using ICompressedBufferT::ICompressedBufferT;

    // Moves with each read, returns to 0 in ResetReadState and is set by Resume. It serves as the
    // read position of a compressed journal, whose file position says nothing about uncompressed
    // bytes.
    std::uint64_t m_Delivered = 0;

protected:
    unsigned int vGet(void* destination, unsigned int count) override
    {
        // The count returned is added, not the count asked for, as a read near the end may deliver
        // less.
        const unsigned int got = ICompressedBufferT::vGet(destination, count);
        m_Delivered += got;
        return got;
    }
};

} // namespace Detail

// With 0, a plain journal uses PLAIN_BUFFER_SIZE. The value is read when a journal is constructed,
// so a change does not reach existing ones.
std::uint32_t KIETransaction::TRANSACTIONREADBUFFERSIZE = 0;
std::uint32_t KIETransaction::TRANSACTIONWRITEBUFFERSIZE = 0;
unsigned KIETransaction::COMPRESSIONTHREADS = 4;

namespace {

using Testing::KIECrashPoint;
using Testing::ReachKIECrashPoint;

std::uint32_t JournalBufferSize(std::uint32_t setting, bool compressed)
{
    // The condition groups as (setting != 0 || compressed), so a compressed journal passes even a
    // setting of 0 through to its file buffer.
    return setting != 0 || compressed ? setting : KIETransaction::PLAIN_BUFFER_SIZE;
}

unsigned JournalCompressionThreads()
{
    // The standard allows 0 here when the number is unknown; the configured count is then used as
    // it is. Otherwise it is an upper limit: with the default of 4, 2 processors give 2 threads
    // and 16 give 4.
    const unsigned processors = std::thread::hardware_concurrency();
    return processors == 0 ? KIETransaction::COMPRESSIONTHREADS
                           : std::min(KIETransaction::COMPRESSIONTHREADS, processors);
}

} // namespace

// Both the plain and the compressed buffers are built either way; the flag decides once, here,
// which of them lies under each stream.
KIETransaction::KIETransaction(const std::string& fileName, bool compressed)
    : m_FileName(fileName), m_Compressed(compressed), m_Decompressor(1, 8, 15),
      m_File(fileName, GROW_INCREMENT, VorskFile::CFileBase::NORMAL, true, false),
      m_OutputFileBuffer(&m_File, JournalBufferSize(TRANSACTIONWRITEBUFFERSIZE, compressed)),
      m_OutputCompressed(
          std::make_unique<Detail::JournalDeflateBuffer>(&m_OutputFileBuffer, JournalCompressionThreads())),
      m_WriteStream(compressed ? static_cast<Vorsk::BinaryStreamBuf&>(*m_OutputCompressed) : m_OutputFileBuffer),
      m_InputFileBuffer(&m_File, JournalBufferSize(TRANSACTIONREADBUFFERSIZE, compressed)),
      m_InputCompressed(std::make_unique<Detail::CountingICompressedBuffer>(&m_InputFileBuffer, &m_Decompressor,
                                                                            COMPRESSION_BLOCK_SIZE)),
      m_ReadStream(compressed ? static_cast<Vorsk::BinaryStreamBuf&>(*m_InputCompressed) : m_InputFileBuffer)
{
}

// The header is not rewritten as in Close, so a journal abandoned while being written keeps the
// length of 0 that Open gave it.
KIETransaction::~KIETransaction()
{
    // Abandon a compressed run that was not ended and the bytes a plain
    // journal still buffers: nothing more is written.
    m_OutputCompressed->SetBuffer(&m_OutputFileBuffer);
    m_OutputFileBuffer.Clear();
    if (m_File.IsOpen()) {
        try {
            m_File.Close();
        } catch (const Vorsk::BaseException&) {
            // Nothing can be reported from here; the owner's recovery
            // treats the journal as abandoned.
        }
    }
}

void KIETransaction::WriteHeader()
{
    const std::uint32_t header[3] = {VERSION, m_BodyLength, m_ResumePoint};
    // This moves the file position to the start, so Close must have written out the buffered body
    // before it comes here.
    m_File.Seek(0, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
    m_File.Write(header, sizeof header, 1);
}

// The file buffer is placed behind the header before the decompressor is reset, so that
// decompression begins at the first byte of the body.
void KIETransaction::ResetReadState()
{
    m_InputFileBuffer.Clear();
    m_InputFileBuffer.SeekG(HEADER_SIZE);
    m_InputCompressed->ResetBuffers();
    m_InputCompressed->m_Delivered = 0;
}

void KIETransaction::Open(bool forReading)
{
    m_ReadMode = forReading;
    m_BodyLength = 0;
    m_ResumePoint = 0;
    if (forReading) {
        m_File.Open(VorskFile::CFileBase::MODE_READ);
        // A file too short for a header counts as ended data, and another version is refused
        // before its other fields are used.
        std::uint32_t header[3];
        if (m_File.Read(header, sizeof header, 1, false) != sizeof header)
            throw Vorsk::BinaryStreamGetEOFException();
        if (header[0] != VERSION)
            throw KIEInvalidIndexVersionException(KIE_MESSAGE(KIEMessages::INVALID_INDEX_VERSION,
                                                              static_cast<std::int32_t>(header[0]),
                                                              static_cast<std::int32_t>(VERSION)));
        m_BodyLength = header[1];
        m_ResumePoint = header[2];
        ResetReadState();
    } else {
        m_File.Open(VorskFile::CFileBase::MODE_CREATE);
        // A provisional header with length 0 takes up the space in front of the body; Close fills
        // in the real length.
        WriteHeader();
        m_OutputFileBuffer.Clear();
        m_OutputCompressed->SetBuffer(&m_OutputFileBuffer);
        // Counting restarts with each run, because Close takes the body length from this value.
        m_OutputCompressed->m_Written = 0;
    }
}

void KIETransaction::Close()
{
    if (m_File.IsOpen()) {
        if (m_ReadMode) {
            m_InputCompressed->ResetBuffers();
            m_InputFileBuffer.Clear();
            m_File.Close();
        } else {
            // The compressor must end first, as its last output goes into the file buffer that the
            // next step writes out.
            if (m_Compressed)
                m_OutputCompressed->EndRun();
            // Writes out what the memory buffer holds, without a sync of
            // its own: closing the file makes body and header durable.
            m_OutputFileBuffer.SeekP(0);
            ReachKIECrashPoint(KIECrashPoint::JOURNAL_BODY_FINISHED);
            // The length only serves progress; a body past 4 GiB reports
            // the largest value rather than a wrapped one.
            m_BodyLength = m_Compressed ? static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                              m_OutputCompressed->m_Written, std::numeric_limits<std::uint32_t>::max()))
                                        : 0;
            WriteHeader();
            ReachKIECrashPoint(KIECrashPoint::JOURNAL_HEADER_WRITTEN);
            m_File.Close();
            ReachKIECrashPoint(KIECrashPoint::JOURNAL_CLOSED);
        }
    }
    // A saved position needs a second opening, since the journal was open for reading only. The
    // body length read by Open is still in its member here, so the rewritten header keeps it.
    if (m_ResumePoint != 0) {
        m_File.Open(VorskFile::CFileBase::MODE_READ_WRITE);
        WriteHeader();
        m_File.Close();
    }
    m_ResumePoint = 0;
    m_BodyLength = 0;
}

// The position is counted in uncompressed bytes for a compressed journal and is a file offset,
// header included, for a plain one. It reaches the disk only with Close. A position beyond 32 bits
// returns false and leaves an earlier saved point as it was.
bool KIETransaction::SaveStateForResume()
{
    const std::uint64_t point = m_Compressed ? m_InputCompressed->m_Delivered : m_InputFileBuffer.TellG();
    if (point > std::numeric_limits<std::uint32_t>::max())
        return false;
    m_ResumePoint = static_cast<std::uint32_t>(point);
    return true;
}

void KIETransaction::Resume()
{
    // 0 stands for no saved point; reading then simply goes on from where Open placed it.
    if (m_ResumePoint == 0)
        return;
    const std::uint32_t point = m_ResumePoint;
    const std::uint32_t bodyLength = m_BodyLength;
    // The point is cleared on disk before reading goes on, so it serves once: unless a new one is
    // saved, the next Open starts at the beginning of the body.
    m_ResumePoint = 0;
    m_File.Close();
    m_File.Open(VorskFile::CFileBase::MODE_READ_WRITE);
    WriteHeader();
    m_File.Close();
    m_File.Open(VorskFile::CFileBase::MODE_READ);
    m_BodyLength = bodyLength;
    ResetReadState();
    // A compressed body has to be skipped from its start. The count is set to what the seek
    // returns, so progress goes on from there: with the point at 5000 in a body of 20000,
    // GetBytesLeft gives 15000.
    if (m_Compressed)
        m_InputCompressed->m_Delivered = m_InputCompressed->SeekG(point, Vorsk::BinaryStreamBuf::CURRENT);
    else
        m_InputFileBuffer.SeekG(point);
}

void KIETransaction::Clear()
{
    // The file is closed before it is deleted; Close also resets the resume point and the length.
    if (m_File.IsOpen())
        Close();
    ClearMemory();
    if (Exists())
        m_File.Delete();
}

void KIETransaction::ClearMemory()
{
    m_InputFileBuffer.ClearMemory();
    m_OutputFileBuffer.ClearMemory();
}

bool KIETransaction::Exists() const
{
    return VorskFile::PathT<char>(m_FileName).IsFile();
}

std::uint32_t KIETransaction::GetDiskSpaceUsed() const
{
    if (!Exists())
        return 0;
    // While open, the allocated size counts, which can exceed the data because the file grows in
    // steps. When closed, the size on disk is used, and a file of 5 GiB reports 4294967295.
    if (m_File.IsOpen())
        return m_File.Allocated();
    const VorskFile::PathT<char> path(m_FileName);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(path.Size(), std::numeric_limits<std::uint32_t>::max()));
}

Vorsk::BinaryStream& KIETransaction::GetStream()
{
    return m_ReadMode ? m_ReadStream : m_WriteStream;
}

// The result is a fraction from 0 to 1, not a percentage: 300 of 1200 bytes give 0.25. Plain
// journals store no length, so their file position is set against the file size.
double KIETransaction::GetBytesReadPct() const
{
    if (m_Compressed) {
        if (m_BodyLength == 0)
            return 0;
        // The cap matters for a body past 4 GiB, whose stored length is smaller than the bytes
        // delivered.
        return std::min(1.0, static_cast<double>(m_InputCompressed->m_Delivered) / m_BodyLength);
    }
    const std::uint32_t size = m_File.Size();
    return size == 0 ? 0 : std::min(1.0, static_cast<double>(m_InputFileBuffer.TellG()) / size);
}

std::uint64_t KIETransaction::GetBytesLeft() const
{
    if (m_Compressed) {
        const std::uint64_t read = m_InputCompressed->m_Delivered;
        // The comparison keeps the unsigned subtraction from wrapping once the position has passed
        // the stored length.
        return m_BodyLength > read ? m_BodyLength - read : 0;
    }
    const std::uint32_t size = m_File.Size();
    const std::uint32_t position = m_InputFileBuffer.TellG();
    return size > position ? size - position : 0;
}

void KIETransaction::CheckBytesLeft(std::uint64_t bytes) const
{
    // Lets a reader refuse a length found in the data before acting on it: with 120 bytes left,
    // 120 passes and 121 throws.
    if (bytes > GetBytesLeft())
        throw Vorsk::BinaryStreamGetEOFException();
}

} // namespace Tolvan
