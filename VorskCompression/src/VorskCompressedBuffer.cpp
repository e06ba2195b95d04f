/*
 * Puts a compressor or decompressor behind the stream buffer interface, so that callers write or
 * read plain bytes while the other buffer holds compressed ones. On the way out, Put stages bytes
 * until the input buffer is full, CompressStaged sends them through the compressor to the target,
 * and EndRun closes the stream. On the way in, Get copies from decoded output that Refill renews
 * from the source, up to an optional limit. Both sides keep a run flag that decides when the back
 * end is initialised, and operations that do not fit the direction end in NotImplemented.
 */
#include <VorskCompression/VorskCompressedBuffer.h>

#include <VorskFile/VorskFileExceptions.h>
#include "VorskNotImplemented.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace VorskCompression {

namespace {

using Detail::NotImplemented;

} // namespace

// ---- OCompressedBufferT --------------------------------------------------------

template <class T>
OCompressedBufferT<T>::OCompressedBufferT(Buffer* target, BaseCompression* compressor, std::uint32_t bufferSize)
    : m_Target(target), m_Compressor(compressor), m_Buffers(std::max(bufferSize, MINIMUM_BUFFER_SIZE))
{
}

// Does not end the run: staged bytes reach the target through Flush, Clear or ClearMemory, so one
// of these has to come first.
template <class T>
OCompressedBufferT<T>::~OCompressedBufferT() = default;

// Drops staged bytes and abandons an open run. To keep them, flush before changing the target.
template <class T>
void OCompressedBufferT<T>::SetBuffer(Buffer* target)
{
    m_Target = target;
    m_RunStarted = false;
    m_Buffers.m_InputLength = 0;
    m_Buffers.m_InputPosition = 0;
    m_Buffers.m_OutputLength = 0;
}

template <class T>
Vorsk::BinaryStreamBufT<T>& OCompressedBufferT<T>::Target() const
{
    if (m_Target == nullptr)
        throw std::logic_error("OCompressedBufferT<T> : no target buffer!");
    return *m_Target;
}

template <class T>
void OCompressedBufferT<T>::WriteOutput()
{
    if (m_Buffers.m_OutputLength == 0)
        return;
    Target().Write(m_Buffers.m_OutputData.get(), m_Buffers.m_OutputLength);
    m_Buffers.m_OutputLength = 0;
}

template <class T>
void OCompressedBufferT<T>::CompressStaged()
{
    // Called for its check alone: a missing target throws before the compressor is started or any
    // input is consumed.
    Target();
    if (!m_RunStarted) {
        m_Compressor->CompressInit(m_Buffers);
        m_RunStarted = true;
    }
    // Compress until the staged input is consumed and the back end no
    // longer fills whole output buffers.
    for (;;) {
        m_Compressor->Compress(m_Buffers);
        const bool full = m_Buffers.m_OutputLength == m_Buffers.m_OutputCapacity;
        WriteOutput();
        // Partly consumed input keeps its position and goes round again. Once it is used up, both
        // fields must be zeroed, which makes the room that vPut relies on and keeps the compressor
        // from counting the bytes twice.
        if (m_Buffers.m_InputPosition == m_Buffers.m_InputLength) {
            m_Buffers.m_InputLength = 0;
            m_Buffers.m_InputPosition = 0;
            if (!full)
                break;
        }
    }
}

template <class T>
void OCompressedBufferT<T>::EndRun()
{
    // With no run open and nothing staged there is nothing to close, so a second flush adds no
    // empty stream to the target.
    if (!m_RunStarted && m_Buffers.m_InputLength == 0)
        return;
    if (m_Buffers.m_InputLength != 0)
        CompressStaged();
    WriteOutput();
    bool done;
    do {
        done = m_Compressor->CompressEnd(m_Buffers);
        WriteOutput();
    } while (!done);
    // The next staged bytes begin a new run, so the target then holds several streams one after
    // another.
    m_RunStarted = false;
}

// A null source stages zeros instead. With a capacity of 64 and 50 bytes staged, a put of 100 goes
// in as 14, 64 and 22, with a compression after each of the first two. A full input is compressed
// at once, so there is room at the top of the loop.
template <class T>
T OCompressedBufferT<T>::vPut(const void* source, T count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    T left = count;
    while (left != 0) {
        const std::uint32_t room = m_Buffers.m_InputCapacity - m_Buffers.m_InputLength;
        const std::uint32_t piece = static_cast<std::uint32_t>(std::min<T>(room, left));
        std::uint8_t* const staged = m_Buffers.m_InputData.get() + m_Buffers.m_InputLength;
        if (bytes != nullptr) {
            std::memcpy(staged, bytes, piece);
            bytes += piece;
        } else {
            std::memset(staged, 0, piece);
        }
        m_Buffers.m_InputLength += piece;
        left -= piece;
        if (m_Buffers.m_InputLength == m_Buffers.m_InputCapacity)
            CompressStaged();
    }
    return count;
}

// The position in the compressed target, which does not yet reflect bytes that are still staged.
template <class T>
T OCompressedBufferT<T>::vTellP() const
{
    return Target().TellP();
}

template <class T>
T OCompressedBufferT<T>::vSeekP(T, Origin, Direction)
{
    NotImplemented("OCompressedBufferT<T>::SeekP : Not implemented!");
}

template <class T>
T OCompressedBufferT<T>::vGet(void*, T)
{
    NotImplemented("OCompressedBufferT<T>::Get : Not implemented!");
}

template <class T>
T OCompressedBufferT<T>::vTellG() const
{
    NotImplemented("OCompressedBufferT<T>::TellG : Not implemented!");
}

template <class T>
T OCompressedBufferT<T>::vSeekG(T, Origin, Direction)
{
    NotImplemented("OCompressedBufferT<T>::SeekG : Not implemented!");
}

// Closes the compressed stream, not just the stage: bytes put after a flush belong to a new
// stream.
template <class T>
void OCompressedBufferT<T>::vFlush()
{
    EndRun();
    Target().Flush();
}

template <class T>
void OCompressedBufferT<T>::vClear()
{
    // The end of the stream is still written to the target, so this has to come before the target
    // is cleared.
    EndRun();
    Target().Clear();
}

template <class T>
void OCompressedBufferT<T>::vClearMemory()
{
    EndRun();
    Target().ClearMemory();
}

template <class T>
void OCompressedBufferT<T>::vClearEnd()
{
    NotImplemented("OCompressedBufferT<T>::ClearEnd : Not implemented!");
}

template <class T>
T OCompressedBufferT<T>::vSize() const
{
    return Target().Size();
}

template <class T>
bool OCompressedBufferT<T>::vEndOfFile() const
{
    NotImplemented("OCompressedBufferT<T>::EndOfFile : Not implemented!");
}

// ---- ICompressedBufferT --------------------------------------------------------

template <class T>
ICompressedBufferT<T>::ICompressedBufferT(Buffer* source, T limit, BaseCompression* decompressor,
                                          std::uint32_t bufferSize)
    : m_Source(source), m_Decompressor(decompressor), m_Limit(limit),
      m_Buffers(std::max(bufferSize, OCompressedBufferT<T>::MINIMUM_BUFFER_SIZE))
{
}

// A limit of 0 means that the source is read without a limit.
template <class T>
ICompressedBufferT<T>::ICompressedBufferT(Buffer* source, BaseCompression* decompressor, std::uint32_t bufferSize)
    : ICompressedBufferT(source, 0, decompressor, bufferSize)
{
}

template <class T>
ICompressedBufferT<T>::~ICompressedBufferT() = default;

template <class T>
void ICompressedBufferT<T>::SetBuffer(Buffer* source, T limit)
{
    m_Source = source;
    m_Limit = limit;
    ResetBuffers();
}

// Resets this object's own state, but neither the source position nor the decompressor; vSeekG
// handles those itself.
template <class T>
void ICompressedBufferT<T>::ResetBuffers()
{
    m_RunStarted = false;
    m_StreamEnded = false;
    m_Finished = false;
    m_Buffers.m_InputLength = 0;
    m_Buffers.m_InputPosition = 0;
    m_Buffers.m_OutputLength = 0;
    m_OutputPosition = 0;
    m_Consumed = 0;
    m_Delivered = 0;
}

template <class T>
Vorsk::BinaryStreamBufT<T>& ICompressedBufferT<T>::Source() const
{
    if (m_Source == nullptr)
        throw std::logic_error("ICompressedBufferT<T> : no source buffer!");
    return *m_Source;
}

template <class T>
void ICompressedBufferT<T>::ReadInput()
{
    const std::uint32_t unconsumed = m_Buffers.m_InputLength - m_Buffers.m_InputPosition;
    if (unconsumed != 0 && m_Buffers.m_InputPosition != 0)
        std::memmove(m_Buffers.m_InputData.get(), m_Buffers.m_InputData.get() + m_Buffers.m_InputPosition,
                     unconsumed);
    m_Buffers.m_InputLength = unconsumed;
    m_Buffers.m_InputPosition = 0;
    std::uint32_t room = m_Buffers.m_InputCapacity - unconsumed;
    // m_Consumed counts bytes fetched from the source, decoded or not. With a limit of 100, 80
    // fetched and room for 64, 20 are asked for.
    if (m_Limit != 0)
        room = static_cast<std::uint32_t>(std::min<T>(room, m_Limit - m_Consumed));
    if (room == 0)
        return;
    const T read = Source().Get(m_Buffers.m_InputData.get() + unconsumed, room);
    m_Buffers.m_InputLength += static_cast<std::uint32_t>(read);
    m_Consumed += read;
}

// Overwrites the decoded output, so all of it must have been handed out before. Decodes until the
// output is full or the stream is finished; when it fills during DecompressEnd, the next call
// carries on there.
template <class T>
void ICompressedBufferT<T>::Refill()
{
    m_Buffers.m_OutputLength = 0;
    m_OutputPosition = 0;
    while (m_Buffers.m_OutputLength < m_Buffers.m_OutputCapacity) {
        // Input that the back end has not touched is offered again as it is, without another read.
        if (m_Buffers.m_InputPosition > 0 || m_Buffers.m_InputLength == 0)
            ReadInput();
        const bool dry = m_Buffers.m_InputLength == 0;
        if (!m_RunStarted) {
            // A source without a byte holds no stream at all: nothing to read.
            if (dry) {
                m_Finished = true;
                return;
            }
            m_Decompressor->DecompressInit(m_Buffers);
            m_RunStarted = true;
            continue;
        }
        if (dry || m_StreamEnded) {
            // Hands out what the back end holds; throws when the data was
            // cut before the end of the stream.
            if (m_Decompressor->DecompressEnd(m_Buffers)) {
                m_RunStarted = false;
                m_Finished = true;
                return;
            }
            continue;
        }
        m_StreamEnded = m_Decompressor->Decompress(m_Buffers);
    }
}

// Hands out up to count bytes, refilling as needed, and returns fewer when the stream is finished.
// A null destination decodes and discards, which is how seeking forward works; discarded bytes
// count as delivered too.
template <class T>
T ICompressedBufferT<T>::Take(std::uint8_t* destination, T count)
{
    T handed = 0;
    while (handed < count) {
        if (m_OutputPosition == m_Buffers.m_OutputLength) {
            // Refill must not run again after the end: with m_RunStarted cleared, it would open a
            // new run on any input left over.
            if (m_Finished)
                break;
            Refill();
            if (m_OutputPosition == m_Buffers.m_OutputLength)
                break;
        }
        const std::uint32_t piece =
            static_cast<std::uint32_t>(std::min<T>(m_Buffers.m_OutputLength - m_OutputPosition, count - handed));
        if (destination != nullptr)
            std::memcpy(destination + handed, m_Buffers.m_OutputData.get() + m_OutputPosition, piece);
        m_OutputPosition += piece;
        handed += piece;
        m_Delivered += piece;
    }
    return handed;
}

template <class T>
T ICompressedBufferT<T>::vGet(void* destination, T count)
{
    return Take(static_cast<std::uint8_t*>(destination), count);
}

// Moves forward by decoding and discarding. BEGIN rewinds the source to its own position 0 and
// decodes again from there, so the compressed stream has to start at that point, and the cost
// grows with the offset. The result is the decoded position reached, which is short of the request
// if the stream ends first; an offset of 0 from CURRENT merely reports it.
template <class T>
T ICompressedBufferT<T>::vSeekG(T offset, Origin origin, Direction direction)
{
    if (direction == Buffer::BACKWARD || origin == Buffer::END)
        throw VorskFile::SeekOutOfRangeException();
    if (origin == Buffer::BEGIN) {
        Source().SeekG(0, Buffer::BEGIN);
        ResetBuffers();
        m_Decompressor->ResetDecompress(m_Buffers);
        Take(nullptr, offset);
    } else if (origin == Buffer::CURRENT) {
        Take(nullptr, offset);
    }
    return m_Delivered;
}

// The position in the compressed source, unlike the decoded position that vSeekG returns. It
// includes input fetched but not yet decoded.
template <class T>
T ICompressedBufferT<T>::vTellG() const
{
    return Source().TellG();
}

template <class T>
T ICompressedBufferT<T>::vPut(const void*, T)
{
    NotImplemented("ICompressedBufferT<T>::Put : Not implemented!");
}

template <class T>
T ICompressedBufferT<T>::vTellP() const
{
    NotImplemented("ICompressedBufferT<T>::TellP : Not implemented!");
}

template <class T>
T ICompressedBufferT<T>::vSeekP(T, Origin, Direction)
{
    NotImplemented("ICompressedBufferT<T>::SeekP : Not implemented!");
}

template <class T>
void ICompressedBufferT<T>::vFlush()
{
    Source().Flush();
}

template <class T>
void ICompressedBufferT<T>::vClear()
{
    NotImplemented("ICompressedBufferT<T>::Clear : Not implemented!");
}

template <class T>
void ICompressedBufferT<T>::vClearMemory()
{
    NotImplemented("ICompressedBufferT<T>::ClearMemory : Not implemented!");
}

template <class T>
void ICompressedBufferT<T>::vClearEnd()
{
    NotImplemented("ICompressedBufferT<T>::ClearEnd : Not implemented!");
}

template <class T>
T ICompressedBufferT<T>::vSize() const
{
    return Source().Size();
}

// Turns true after Refill has met the end, not when the last byte is delivered. If the data
// exactly fills the output buffer, this stays false until a further Get returns 0.
template <class T>
bool ICompressedBufferT<T>::vEndOfFile() const
{
    return m_Finished && m_OutputPosition == m_Buffers.m_OutputLength;
}

// The template bodies live in this source file, so other sources can link just to these instances;
// another size type needs its own pair of lines.
template class OCompressedBufferT<unsigned int>;
template class OCompressedBufferT<std::uint64_t>;
template class ICompressedBufferT<unsigned int>;
template class ICompressedBufferT<std::uint64_t>;

} // namespace VorskCompression
