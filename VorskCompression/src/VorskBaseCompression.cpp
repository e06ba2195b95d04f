/*
 * Runs a compression back end over a whole source or in single steps, and keeps the byte totals
 * behind the ratio. In a whole run, LoadInputBuffer fills the input half of a BuffersInfo, the
 * virtual hooks turn it into output, and SaveOutputBuffer empties the output half. The step
 * operations wrap the same hooks for callers that hold the buffers and move the data themselves.
 * Either way a run is opened by the init call, fed, and closed by repeating the end call until it
 * returns true.
 */
#include <VorskCompression/VorskBaseCompression.h>

#include <VorskCompression/VorskCompressionExceptions.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstring>
#include <istream>
#include <ostream>

namespace VorskCompression {

// A size of 0 leaves both pointers null. The memory starts uninitialised, so bytes at or beyond
// the current lengths carry no data.
BaseCompression::BuffersInfo::BuffersInfo(std::uint32_t size) : m_InputCapacity(size), m_OutputCapacity(size)
{
    if (size != 0) {
        m_InputData = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        m_OutputData = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    }
}

BaseCompression::BaseCompression(BufferSize bufferSize) : m_BufferSize(bufferSize) {}

BaseCompression::BaseCompression(std::istream& input, std::ostream& output, BufferSize bufferSize)
    : m_BufferSize(bufferSize), m_InputStream(&input), m_OutputStream(&output)
{
}

BaseCompression::BaseCompression(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output,
                                 BufferSize bufferSize)
    : m_BufferSize(bufferSize), m_InputBuffer(&input), m_OutputBuffer(&output)
{
}

BaseCompression::~BaseCompression() = default;

// Gives the share saved: 25 bytes out of 100 yield 0.75, and output that grew to 110 yields -0.1.
// With nothing counted the result is 0.0.
double BaseCompression::GetCompressionRatio() const
{
    if (m_UncompressedSize == 0)
        return 0.0;
    return 1.0 - static_cast<double>(m_CompressedSize) / static_cast<double>(m_UncompressedSize);
}

// ---- Whole runs -------------------------------------------------------------

void BaseCompression::Compress()
{
    BuffersInfo buffers(m_BufferSize);
    if (!LoadInputBuffer(buffers))
        throw CompressionEmptyInputStreamException();
    vCompressInit(buffers);
    m_CompressedSize = 0;
    m_UncompressedSize = 0;

    // Compress every load until the source is dry. (A back end may have
    // consumed the whole first load while initialising.)
    for (;;) {
        while (buffers.m_InputPosition < buffers.m_InputLength) {
            // The output has to be empty before each step, since the whole m_OutputLength is added
            // to the total afterwards.
            SaveOutputBuffer(buffers);
            vCompress(buffers);
            m_CompressedSize += buffers.m_OutputLength;
        }
        m_UncompressedSize += buffers.m_InputPosition;
        if (!LoadInputBuffer(buffers))
            break;
    }

    // Drain what the back end produces without further input.
    SaveOutputBuffer(buffers);
    for (;;) {
        vCompress(buffers);
        m_CompressedSize += buffers.m_OutputLength;
        if (buffers.m_InputPosition == buffers.m_InputLength)
            m_UncompressedSize += buffers.m_InputPosition;
        // A completely filled buffer may mean that more is waiting, so the drain goes on until a
        // step leaves room.
        const bool full = buffers.m_OutputLength == buffers.m_OutputCapacity;
        SaveOutputBuffer(buffers);
        if (!full)
            break;
    }

    bool done;
    do {
        done = vCompressEnd(buffers);
        m_CompressedSize += buffers.m_OutputLength;
        m_UncompressedSize += buffers.m_InputPosition;
        SaveOutputBuffer(buffers);
    } while (!done);
}

void BaseCompression::Decompress()
{
    BuffersInfo buffers(m_BufferSize);
    if (!LoadInputBuffer(buffers))
        throw CompressionEmptyInputStreamException();
    vDecompressInit(buffers);
    m_CompressedSize = buffers.m_InputPosition;
    m_UncompressedSize = buffers.m_OutputLength;

    for (;;) {
        // Input of which nothing was consumed is offered again without a load; LoadInputBuffer
        // would return false for it and end the run too early.
        if (buffers.m_InputPosition > 0 || buffers.m_InputLength == 0) {
            if (!LoadInputBuffer(buffers))
                break;
        }
        SaveOutputBuffer(buffers);
        const bool ended = vDecompress(buffers);
        // A load puts the position back to 0, so this adds just what the current step consumed.
        m_CompressedSize += buffers.m_InputPosition;
        m_UncompressedSize += buffers.m_OutputLength;
        if (ended)
            break;
    }

    SaveOutputBuffer(buffers);
    // The input is used up (or the stream has ended): nothing more is
    // consumed, so no later step may count input again.
    buffers.m_InputLength = 0;
    buffers.m_InputPosition = 0;
    bool done;
    do {
        done = vDecompressEnd(buffers);
        m_UncompressedSize += buffers.m_OutputLength;
        SaveOutputBuffer(buffers);
    } while (!done);
}

// Moves the unconsumed tail to the front and fills the room behind it. With 10 bytes loaded and 6
// consumed, 4 move down and up to capacity minus 4 are read after them. True means there is input
// to work on, which may be the old tail alone.
bool BaseCompression::LoadInputBuffer(BuffersInfo& buffers)
{
    // Nothing was consumed since the last load, so false keeps a caller from looping without
    // progress.
    if (buffers.m_InputPosition == 0 && buffers.m_InputLength != 0)
        return false;
    const std::uint32_t unconsumed = buffers.m_InputLength - buffers.m_InputPosition;
    if (unconsumed != 0 && buffers.m_InputPosition != 0)
        std::memmove(buffers.m_InputData.get(), buffers.m_InputData.get() + buffers.m_InputPosition, unconsumed);
    buffers.m_InputLength = unconsumed;
    buffers.m_InputPosition = 0;

    std::uint8_t* const free = buffers.m_InputData.get() + unconsumed;
    const std::uint32_t room = buffers.m_InputCapacity - unconsumed;
    std::uint32_t count = 0;
    if (room != 0) {
        if (m_InputStream != nullptr) {
            // A short read sets the stream's end and fail bits, so later loads skip it; gcount
            // still tells how many bytes arrived.
            if (m_InputStream->good()) {
                m_InputStream->read(reinterpret_cast<char*>(free), room);
                count = static_cast<std::uint32_t>(m_InputStream->gcount());
            }
        } else if (m_InputBuffer != nullptr) {
            if (!m_InputBuffer->EndOfFile() || m_InputBuffer->HasLookAhead())
                count = m_InputBuffer->Get(free, room);
        }
    }
    buffers.m_InputLength += count;
    return buffers.m_InputLength != 0;
}

void BaseCompression::SaveOutputBuffer(BuffersInfo& buffers)
{
    if (buffers.m_OutputLength == 0)
        return;
    if (m_OutputStream != nullptr) {
        m_OutputStream->write(reinterpret_cast<const char*>(buffers.m_OutputData.get()), buffers.m_OutputLength);
        if (!m_OutputStream->good())
            throw Vorsk::BinaryStreamPutEOFException();
    } else if (m_OutputBuffer != nullptr) {
        m_OutputBuffer->Write(buffers.m_OutputData.get(), buffers.m_OutputLength);
    }
    buffers.m_OutputLength = 0;
}

// ---- Step operations ---------------------------------------------------------

void BaseCompression::CompressInit(BuffersInfo& buffers)
{
    vCompressInit(buffers);
    m_CompressedSize = 0;
    m_UncompressedSize = 0;
}

// The caller has to empty the output between steps, and to zero position and length once the input
// is used up, or the totals take the same bytes again. Input counts when it is wholly consumed:
// for 100 bytes taken as 60 and then 40, the first step adds nothing and the second adds 100.
void BaseCompression::Compress(BuffersInfo& buffers)
{
    vCompress(buffers);
    m_CompressedSize += buffers.m_OutputLength;
    if (buffers.m_InputPosition == buffers.m_InputLength)
        m_UncompressedSize += buffers.m_InputPosition;
}

bool BaseCompression::CompressEnd(BuffersInfo& buffers)
{
    const bool done = vCompressEnd(buffers);
    m_CompressedSize += buffers.m_OutputLength;
    m_UncompressedSize += buffers.m_InputPosition;
    return done;
}

void BaseCompression::ResetCompress(BuffersInfo& buffers)
{
    vResetCompress(buffers);
    m_CompressedSize = 0;
    m_UncompressedSize = 0;
}

void BaseCompression::DecompressInit(BuffersInfo& buffers)
{
    vDecompressInit(buffers);
    m_CompressedSize = buffers.m_InputPosition;
    m_UncompressedSize = buffers.m_OutputLength;
}

bool BaseCompression::Decompress(BuffersInfo& buffers)
{
    const bool ended = vDecompress(buffers);
    m_CompressedSize += buffers.m_InputPosition;
    m_UncompressedSize += buffers.m_OutputLength;
    return ended;
}

bool BaseCompression::DecompressEnd(BuffersInfo& buffers)
{
    return vDecompressEnd(buffers);
}

void BaseCompression::ResetDecompress(BuffersInfo& buffers)
{
    vResetDecompress(buffers);
    m_CompressedSize = 0;
    m_UncompressedSize = 0;
}

// ---- Helpers for back ends -----------------------------------------------------

bool BaseCompression::GetCaracter(BuffersInfo& buffers, std::uint8_t& byte)
{
    if (buffers.m_InputPosition >= buffers.m_InputLength)
        return false;
    byte = buffers.m_InputData[buffers.m_InputPosition++];
    return true;
}

// Does not check for room: a back end has to find OutputRemaining above 0 first, or the write
// lands past the buffer.
void BaseCompression::PutCaracter(BuffersInfo& buffers, std::uint8_t byte)
{
    buffers.m_OutputData[buffers.m_OutputLength++] = byte;
}

std::uint32_t BaseCompression::InputRemaining(const BuffersInfo& buffers)
{
    return buffers.m_InputLength - buffers.m_InputPosition;
}

std::uint32_t BaseCompression::OutputRemaining(const BuffersInfo& buffers)
{
    return buffers.m_OutputCapacity - buffers.m_OutputLength;
}

} // namespace VorskCompression
