#pragma once
// The Lempel-Ziv-Welch back end, in the code stream of the PDF LZWDecode
// filter: codes of 9 bits and up (12 at most with the default table),
// packed most significant bit first; 256 clears the table, 257 ends the
// data, 258 and up are strings of the table. The decoder widens its codes
// one code earlier than the encoder adds the entry that needs the width,
// as that filter does.

#include <VorskCompression/VorskCompressionExport.h>
#include <VorskCompression/VorskBaseCompression.h>

#include <cstdint>
#include <memory>

namespace VorskCompression {

class VORSKCOMPRESSION_EXPORT LZW : public BaseCompression {
public:
    // Number of codes: a power of two from 4096 to 65536.
    enum TableSize : std::uint32_t {
        TABLE_SIZE_4K = 4096,
        TABLE_SIZE_8K = 8192,
        TABLE_SIZE_16K = 16384,
        TABLE_SIZE_32K = 32768,
        TABLE_SIZE_64K = 65536,
    };

    static constexpr std::uint16_t CLEAR_CODE = 256;
    static constexpr std::uint16_t END_CODE = 257;
    static constexpr std::uint16_t FIRST_CODE = 258;

    // Any other table size throws CompressionInvalidTableSizeException.
    explicit LZW(TableSize tableSize = TABLE_SIZE_4K);
    LZW(std::istream& input, std::ostream& output, TableSize tableSize = TABLE_SIZE_4K);
    LZW(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output, TableSize tableSize = TABLE_SIZE_4K);
    ~LZW() override;

protected:
    // Takes the first input byte; none throws CompressionEmptyInputStreamException.
    void vCompressInit(BuffersInfo& buffers) override;
    void vCompress(BuffersInfo& buffers) override;
    // Writes the last string's code, the end code and the padding; needs
    // 5 bytes of output room (false, doing nothing, without them).
    bool vCompressEnd(BuffersInfo& buffers) override;
    void vResetCompress(BuffersInfo& buffers) override;
    // Reads up to the first code; none throws CompressionEmptyInputStreamException.
    void vDecompressInit(BuffersInfo& buffers) override;
    bool vDecompress(BuffersInfo& buffers) override;
    // Hands out the rest of the last string. Data that ends without the
    // end code throws CompressionCorruptedStreamException.
    bool vDecompressEnd(BuffersInfo& buffers) override;
    void vResetDecompress(BuffersInfo& buffers) override;

private:
    class Dictionary;

    void ResetCompressionTable();
    void AddCompressionCode(std::uint16_t prefix, std::uint8_t byte);
    void WriteCompressionCode(BuffersInfo& buffers, std::uint16_t code);
    bool ReadCompressionCode(BuffersInfo& buffers, std::uint16_t& code);
    void ResetDecoderState();
    bool ResetDecompressionTable(BuffersInfo& buffers);
    // Moves pending string bytes to the output; true when none is left.
    bool FlushStack(BuffersInfo& buffers);

    std::uint32_t m_TableSize;
    std::uint16_t m_HighestCode;
    std::uint16_t m_MaximumWidth;

    // Compression.
    std::unique_ptr<Dictionary> m_Dictionary;
    std::uint16_t m_CompressWidth = 9;
    std::uint32_t m_CompressThreshold = 512;
    std::uint32_t m_CompressNextCode = FIRST_CODE;
    std::uint16_t m_CurrentString = 0;
    // Bits not yet written, right-aligned; fewer than 8.
    std::uint32_t m_OutBits = 0;
    std::uint32_t m_OutBitCount = 0;

    // Decompression. Entry k (k >= 258) is (prefix code, last byte).
    std::unique_ptr<std::uint16_t[]> m_Prefix;
    std::unique_ptr<std::uint8_t[]> m_Suffix;
    std::uint16_t m_Width = 9;
    std::uint32_t m_Threshold = 511;
    std::uint32_t m_NextCode = FIRST_CODE;
    std::uint16_t m_PreviousCode = 0;
    // Bits read but not yet used, right-aligned; fewer than a code.
    std::uint32_t m_InBits = 0;
    std::uint32_t m_InBitCount = 0;
    bool m_ResetPending = true;
    bool m_TableReady = false;
    bool m_Ended = false;
    // The string being handed out occupies m_Stack[m_StackTop, m_TableSize).
    std::unique_ptr<std::uint8_t[]> m_Stack;
    std::uint32_t m_StackTop;
    std::uint8_t m_FirstByte = 0;
};

} // namespace VorskCompression
