#pragma once
// Binary stream buffers that compress what is written to them into another
// buffer (OCompressedBufferT) and decompress what is read from them out of
// another buffer (ICompressedBufferT), through any back end of the
// compressor interface. Neither adds framing: the compressed side holds
// exactly the compressor's output, one complete compressed stream per run.
// Where several streams share one buffer their user keeps the lengths; a
// reader can be limited to a number of compressed bytes.
//
// T is the position type of the buffers: unsigned int, or std::uint64_t
// for the large file buffers. Positions and sizes that these buffers report
// are those of the compressed side; the uncompressed position of a reader
// is the count that SeekG returns.

#include <VorskCompression/VorskCompressionExport.h>
#include <VorskCompression/VorskBaseCompression.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <cstdint>

namespace VorskCompression {

template <class T>
class OCompressedBufferT : public Vorsk::BinaryStreamBufT<T> {
public:
    using Buffer = Vorsk::BinaryStreamBufT<T>;
    using typename Buffer::Direction;
    using typename Buffer::Origin;

    // Neither the target nor the compressor is owned. Run buffers smaller
    // than MINIMUM_BUFFER_SIZE bytes are raised to it.
    OCompressedBufferT(Buffer* target, BaseCompression* compressor, std::uint32_t bufferSize);
    // Does not end a run: a writer flushes first.
    ~OCompressedBufferT() override;

    // Attaches another target; a run not ended is abandoned.
    void SetBuffer(Buffer* target);
    Buffer* GetBuffer() const { return m_Target; }

    // Ends the current run, so that the target holds one complete
    // compressed stream, without flushing the target. Nothing is written
    // when nothing was put since the last run.
    void EndRun();

    static constexpr std::uint32_t MINIMUM_BUFFER_SIZE = 64;

protected:
    // Stages the bytes; each full input buffer is compressed into the target.
    T vPut(const void* source, T count) override;
    T vTellP() const override;
    T vSeekP(T offset, Origin origin, Direction direction) override;
    T vGet(void* destination, T count) override;
    T vTellG() const override;
    T vSeekG(T offset, Origin origin, Direction direction) override;
    // The three end the run first.
    void vFlush() override;
    void vClear() override;
    void vClearMemory() override;
    void vClearEnd() override;
    T vSize() const override;
    bool vEndOfFile() const override;

private:
    Buffer& Target() const;
    void CompressStaged();
    void WriteOutput();

    Buffer* m_Target;
    BaseCompression* m_Compressor;
    BaseCompression::BuffersInfo m_Buffers;
    bool m_RunStarted = false;
};

template <class T>
class ICompressedBufferT : public Vorsk::BinaryStreamBufT<T> {
public:
    using Buffer = Vorsk::BinaryStreamBufT<T>;
    using typename Buffer::Direction;
    using typename Buffer::Origin;

    // Reads at most `limit` compressed bytes from the source (0: no limit).
    // Without a limit the source is read in whole run buffers, possibly
    // past the end of the compressed stream.
    ICompressedBufferT(Buffer* source, T limit, BaseCompression* decompressor, std::uint32_t bufferSize);
    ICompressedBufferT(Buffer* source, BaseCompression* decompressor, std::uint32_t bufferSize);
    ~ICompressedBufferT() override;

    // Attaches a source (with a new limit) and prepares a new read.
    void SetBuffer(Buffer* source, T limit = 0);
    Buffer* GetBuffer() const { return m_Source; }

    // Prepares the read of a new compressed stream from the source's
    // current read position; the decompressor starts again at the next read.
    void ResetBuffers();

protected:
    T vPut(const void* source, T count) override;
    T vTellP() const override;
    T vSeekP(T offset, Origin origin, Direction direction) override;
    // Decodes and hands out up to `count` bytes; short at the end of the
    // compressed stream. Data cut before its end throws
    // CompressionCorruptedStreamException once what precedes the cut is used.
    T vGet(void* destination, T count) override;
    // The source's read position.
    T vTellG() const override;
    // Forward only: from the start (which rewinds the source to 0, where
    // the stream must begin) or from the current position, decoding and
    // dropping bytes. Returns the uncompressed position.
    T vSeekG(T offset, Origin origin, Direction direction) override;
    void vFlush() override;
    void vClear() override;
    void vClearMemory() override;
    void vClearEnd() override;
    T vSize() const override;
    bool vEndOfFile() const override;

private:
    Buffer& Source() const;
    // Hands out (or, with a null destination, drops) up to `count` bytes.
    T Take(std::uint8_t* destination, T count);
    void Refill();
    void ReadInput();

    Buffer* m_Source;
    BaseCompression* m_Decompressor;
    T m_Limit;
    T m_Consumed = 0;
    BaseCompression::BuffersInfo m_Buffers;
    bool m_RunStarted = false;
    // The decompressor met the end of the compressed stream.
    bool m_StreamEnded = false;
    // Nothing more will be decoded.
    bool m_Finished = false;
    std::uint32_t m_OutputPosition = 0;
    T m_Delivered = 0;
};

extern template class VORSKCOMPRESSION_EXPORT OCompressedBufferT<unsigned int>;
extern template class VORSKCOMPRESSION_EXPORT OCompressedBufferT<std::uint64_t>;
extern template class VORSKCOMPRESSION_EXPORT ICompressedBufferT<unsigned int>;
extern template class VORSKCOMPRESSION_EXPORT ICompressedBufferT<std::uint64_t>;

using OCompressedBuffer = OCompressedBufferT<unsigned int>;
using ICompressedBuffer = ICompressedBufferT<unsigned int>;

} // namespace VorskCompression
