#pragma once
// The zlib back ends of the compression interface: ZLib writes and reads
// the zlib format (two-byte header, deflate data, Adler-32 trailer) and
// ZIPZLib raw deflate data as stored in ZIP entries. Every compression step
// ends with a sync flush, so the output of a step ends on a byte boundary.
// The stores of the system use level 1, memory level 8 and window bits 15.

#include <VorskCompression/VorskCompressionExport.h>
#include <VorskCompression/VorskBaseCompression.h>

struct z_stream_s;

namespace VorskCompression {

class VORSKCOMPRESSION_EXPORT ZLib : public BaseCompression {
public:
    // For step-wise use, with 16 KiB run buffers. The values go to zlib
    // unchecked; zlib refuses a bad one when a run starts.
    ZLib(int level = 1, int memoryLevel = 8, int windowBits = 15);
    // For whole runs, with 64 KiB run buffers. A level outside 1 to 9 throws
    // CompressionInvalidCompressionLevelException.
    ZLib(std::istream& input, std::ostream& output, int level = 1, int memoryLevel = 8, int windowBits = 15);
    ZLib(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output, int level = 1, int memoryLevel = 8,
         int windowBits = 15);
    ~ZLib() override;

protected:
    void vCompressInit(BuffersInfo& buffers) override;
    void vCompress(BuffersInfo& buffers) override;
    bool vCompressEnd(BuffersInfo& buffers) override;
    void vResetCompress(BuffersInfo& buffers) override;
    void vDecompressInit(BuffersInfo& buffers) override;
    bool vDecompress(BuffersInfo& buffers) override;
    bool vDecompressEnd(BuffersInfo& buffers) override;
    void vResetDecompress(BuffersInfo& buffers) override;

    // Starts a compression or decompression run with the given window bits
    // (negative: raw deflate).
    void StartCompression(BuffersInfo& buffers, int windowBits);
    void StartDecompression(BuffersInfo& buffers, int windowBits);

    int GetWindowBits() const { return m_WindowBits; }

private:
    int m_Level;
    int m_MemoryLevel;
    int m_WindowBits;
    bool m_EndOfStream = false;
    z_stream_s* m_Deflate = nullptr;
    z_stream_s* m_Inflate = nullptr;
};

// Raw deflate: no zlib header or trailer (window bits -15).
class VORSKCOMPRESSION_EXPORT ZIPZLib : public ZLib {
public:
    explicit ZIPZLib(int level = 1);
    // For whole runs, with 64 KiB run buffers; level 1 to 9.
    ZIPZLib(std::istream& input, std::ostream& output, int level = 1);
    ZIPZLib(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output, int level = 1);

protected:
    void vCompressInit(BuffersInfo& buffers) override;
    void vDecompressInit(BuffersInfo& buffers) override;
};

} // namespace VorskCompression
