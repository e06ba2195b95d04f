#pragma once
// Compressed RTF, the form in which stores keep RTF bodies
// (PR_RTF_COMPRESSED), decoded from its published format:
//
//   16-byte header, little-endian: compressed size (the bytes after this
//   field), raw size, "LZFu" (compressed) or "MELA" (stored), and the
//   CRC-32 of the data after the header (reflected polynomial 0xEDB88320,
//   no initial or final inversion).
//
//   LZFu data: control bytes whose bits, lowest first, say whether the next
//   item is a literal byte (0) or a 2-byte big-endian reference (1): a
//   12-bit offset into a 4096-byte ring dictionary and a 4-bit length
//   (2 to 17 bytes). The dictionary starts with a fixed 207-byte RTF
//   prefix; every byte produced is written at its write position. A
//   reference at the write position ends the data.
//
// The decoder is bounded: it never produces more than the header's raw
// size, refuses at Open a compressed size beyond the data, an unknown
// magic and a wrong CRC, and stops with MAPI_E_CORRUPT_DATA at a reference
// to a part of the dictionary not yet written or cut by the end of data.

#include <PlatformMAPI/PlatformMAPIExport.h>

#include <Platform/ComResult.h>

#include <array>
#include <cstdint>
#include <string>

namespace Platform {

class PLATFORMMAPI_EXPORT CompressedRTFDecoder {
public:
    static constexpr std::uint32_t HEADER_SIZE = 16;
    static constexpr std::uint32_t MAGIC_COMPRESSED = 0x75465A4C;  // "LZFu"
    static constexpr std::uint32_t MAGIC_UNCOMPRESSED = 0x414C454D;  // "MELA"
    static constexpr std::uint32_t DICTIONARY_SIZE = 4096;
    // The dictionary's first bytes.
    static const std::string& Prefix();
    // The format's CRC of `size` bytes.
    static std::uint32_t Crc(const std::uint8_t* bytes, std::size_t size);

    // Takes the whole compressed property. S_OK, or MAPI_E_CORRUPT_DATA for
    // a header or CRC the decoder refuses (the decoder then gives nothing).
    HRESULT Open(std::string compressed);
    // Up to `count` more bytes of RTF into `bytes`: S_OK, S_FALSE once the
    // data ended (fewer than asked), MAPI_E_CORRUPT_DATA on damage.
    HRESULT Read(std::uint8_t* bytes, std::uint32_t count, std::uint32_t& produced);
    std::uint32_t RawSize() const { return m_RawSize; }

private:
    // The next byte of RTF; false at the end or on damage.
    bool Next(std::uint8_t& byte);
    void Emit(std::uint8_t byte);

    std::string m_Data;  // after the header
    std::size_t m_Position = 0;
    std::uint32_t m_RawSize = 0;
    std::uint32_t m_Produced = 0;
    bool m_Compressed = false;
    bool m_Ended = true;
    bool m_Damaged = false;
    std::uint8_t m_Control = 0;
    int m_ControlBits = 0;
    std::array<std::uint8_t, DICTIONARY_SIZE> m_Dictionary{};
    std::uint32_t m_WritePosition = 0;
    // Dictionary bytes written so far (prefix included), up to its size.
    std::uint32_t m_Written = 0;
    std::uint32_t m_CopyOffset = 0;
    std::uint32_t m_CopyLeft = 0;
};

} // namespace Platform
