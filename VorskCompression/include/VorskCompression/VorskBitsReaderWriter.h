#pragma once
// Bit strings over a binary stream buffer, staged through 1024 bytes.
//
// Bits fill each byte from the most significant (0x80) to the least
// significant; a value of n bits is written and read most significant bit
// first. The bytes are the plain concatenation of the bits, so a bit string
// reads back with any split into reads.
//
// A list of bits is framed by WriteInit .. WriteEnd (which pads the last
// byte with zero bits) or ReadInit .. ReadEnd (which gives the stream back
// the staged bytes that the list did not use, by seeking its read position
// back). Between the init and the end nobody else may use the stream.

#include <VorskCompression/VorskCompressionExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>

namespace VorskCompression {

class VORSKCOMPRESSION_EXPORT BitsReaderWriter {
public:
    explicit BitsReaderWriter(Vorsk::BinaryStreamBuf* buffer);
    BitsReaderWriter(const BitsReaderWriter&) = delete;
    BitsReaderWriter& operator=(const BitsReaderWriter&) = delete;

    void SetBuffer(Vorsk::BinaryStreamBuf* buffer) { m_Buffer = buffer; }
    Vorsk::BinaryStreamBuf* GetBuffer() { return m_Buffer; }
    const Vorsk::BinaryStreamBuf* GetBuffer() const { return m_Buffer; }

    void WriteInit();
    // Writes the low `count` bits of `value` (0 to 32).
    void WriteBits(std::uint32_t value, std::uint32_t count);
    void WriteZeros(std::uint32_t count);
    // Writes out every staged byte, the last one padded with zero bits. A
    // stream that takes fewer bytes throws Vorsk::BinaryStreamPutEOFException.
    void WriteEnd();

    void ReadInit();
    // Reads `count` bits (0 to 32). A stream that runs dry throws
    // CompressionEmptyInputStreamException.
    std::uint32_t ReadBits(std::uint32_t count);
    // Counts the zero bits up to the next 1 bit, which stays unread.
    std::uint32_t FindFirstSetBit();
    void ReadEnd();

    // Bits staged but not yet read: a lower bound of what a list may hold.
    std::uint64_t StagedBits() const;

    static constexpr std::uint32_t BUFFER_SIZE = 1024;

private:
    // Writes the whole staging buffer out and starts it again.
    void WriteCharacters();
    // Refills the staging buffer; throws when the stream yields nothing.
    void ReadCharacters();
    // Makes the current byte one with unread bits.
    void NextReadByte();
    void NextWriteByte();

    Vorsk::BinaryStreamBuf* m_Buffer;
    std::uint8_t m_Bytes[BUFFER_SIZE];
    // Reading: one past the last valid byte. Writing: one past the buffer.
    std::uint8_t* m_End;
    std::uint8_t* m_Current;
    // Bits of the current byte already used, 0 to 8.
    std::uint32_t m_BitPosition = 0;
};

} // namespace VorskCompression
