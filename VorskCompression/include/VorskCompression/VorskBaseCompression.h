#pragma once
// The one compressor interface. Every back end (zlib, raw deflate, LZW)
// implements the eight step operations; callers drive them either as a
// whole run from a source to a sink (Compress, Decompress) or step by step
// over a pair of run buffers that they own (CompressInit .. ResetDecompress),
// which is how the compressed stream buffers work.
//
// The step contract: before a call the caller places input in the input
// data and sets its length and position; a call consumes input from the
// position and appends output after the output length until the input is
// used up or the output is full (or the direction ends); after a call the
// caller writes out the output and sets its length to 0. Under this
// contract the two byte counters count every byte once.

#include <VorskCompression/VorskCompressionExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <iosfwd>
#include <memory>

namespace VorskCompression {

class VORSKCOMPRESSION_EXPORT BaseCompression {
public:
    // Byte size of each of the two run buffers.
    enum BufferSize : std::uint32_t {
        BUFFER_SIZE_16K = 16384,
        BUFFER_SIZE_64K = 65536,
    };

    // The two buffers of one run. Invariants: input position <= input
    // length <= input capacity; output length <= output capacity.
    struct BuffersInfo {
        // Both buffers get `size` bytes; 0 leaves them unallocated.
        explicit BuffersInfo(std::uint32_t size = 0);
        BuffersInfo(const BuffersInfo&) = delete;
        BuffersInfo& operator=(const BuffersInfo&) = delete;

        std::unique_ptr<std::uint8_t[]> m_InputData;
        std::uint32_t m_InputCapacity;
        std::uint32_t m_InputLength = 0;
        std::uint32_t m_InputPosition = 0;
        std::unique_ptr<std::uint8_t[]> m_OutputData;
        std::uint32_t m_OutputLength = 0;
        std::uint32_t m_OutputCapacity;
    };

    // For step-wise use: no source, no sink.
    explicit BaseCompression(BufferSize bufferSize = BUFFER_SIZE_16K);
    // A whole run reads `input` and writes `output`; neither is owned.
    BaseCompression(std::istream& input, std::ostream& output, BufferSize bufferSize);
    BaseCompression(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output, BufferSize bufferSize);
    BaseCompression(const BaseCompression&) = delete;
    BaseCompression& operator=(const BaseCompression&) = delete;
    virtual ~BaseCompression();

    // Whole runs: everything the source yields goes compressed (or
    // decompressed) to the sink. A source without a byte throws
    // CompressionEmptyInputStreamException before anything is written; a
    // sink that takes fewer bytes than given throws
    // Vorsk::BinaryStreamPutEOFException. Decompression stops at the end of
    // the compressed data; bytes after it are neither written nor counted.
    void Compress();
    void Decompress();

    // Step operations: each runs the back end's step, then updates the
    // counters so that they describe the current run.
    void CompressInit(BuffersInfo& buffers);
    void Compress(BuffersInfo& buffers);
    // True once the compressed stream is complete; otherwise write out the
    // output and call again.
    bool CompressEnd(BuffersInfo& buffers);
    void ResetCompress(BuffersInfo& buffers);
    void DecompressInit(BuffersInfo& buffers);
    // True when the end of the compressed stream was reached.
    bool Decompress(BuffersInfo& buffers);
    // Called when the input has ended: hands out what the back end still
    // holds; true when done. Data that ends before its end mark throws
    // CompressionCorruptedStreamException.
    bool DecompressEnd(BuffersInfo& buffers);
    void ResetDecompress(BuffersInfo& buffers);

    std::uint32_t GetCompressedSize() const { return m_CompressedSize; }
    std::uint32_t GetUncompressedSize() const { return m_UncompressedSize; }
    // 1 - compressed / uncompressed; 0 when nothing was uncompressed.
    double GetCompressionRatio() const;
    BufferSize GetBufferSize() const { return m_BufferSize; }

protected:
    virtual void vCompressInit(BuffersInfo& buffers) = 0;
    virtual void vCompress(BuffersInfo& buffers) = 0;
    virtual bool vCompressEnd(BuffersInfo& buffers) = 0;
    virtual void vResetCompress(BuffersInfo& buffers) = 0;
    virtual void vDecompressInit(BuffersInfo& buffers) = 0;
    virtual bool vDecompress(BuffersInfo& buffers) = 0;
    virtual bool vDecompressEnd(BuffersInfo& buffers) = 0;
    virtual void vResetDecompress(BuffersInfo& buffers) = 0;

    // Takes the next input byte; false when the input is used up.
    static bool GetCaracter(BuffersInfo& buffers, std::uint8_t& byte);
    // Appends one output byte; the caller has made sure there is room.
    static void PutCaracter(BuffersInfo& buffers, std::uint8_t byte);
    static std::uint32_t InputRemaining(const BuffersInfo& buffers);
    static std::uint32_t OutputRemaining(const BuffersInfo& buffers);

    // Whole runs: moves the unconsumed input to the front and fills the
    // rest from the source. False when no input is held afterwards, and
    // also, without reading, when nothing was consumed since the last load.
    bool LoadInputBuffer(BuffersInfo& buffers);
    // Whole runs: writes the pending output to the sink and empties it.
    void SaveOutputBuffer(BuffersInfo& buffers);

private:
    BufferSize m_BufferSize;
    std::uint32_t m_CompressedSize = 0;
    std::uint32_t m_UncompressedSize = 0;
    std::istream* m_InputStream = nullptr;
    std::ostream* m_OutputStream = nullptr;
    Vorsk::BinaryStreamBuf* m_InputBuffer = nullptr;
    Vorsk::BinaryStreamBuf* m_OutputBuffer = nullptr;
};

} // namespace VorskCompression
